#include "editor/ZelmarAudioProcessorEditor.h"

#include "editor/WindowZoom.h"
#include "look/Palette.h"
#include "dsp/VoicingModes.h"
#include "plugin/ModeMemory.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"

#include <optional>

namespace
{
constexpr int windowSize = dravik::WindowZoom::designedSide;
constexpr int timerIntervalMs = 33;

// When the window first shows, after a zoom and after a menu closes, the window is painted
// whole on this many timer ticks. A host embeds and resizes its own window some time after
// the editor's size is set, and the expose events that follow can reach the plug-in late
// (they wait in the display connection's queue until other traffic comes), which would
// leave the part of the window the host uncovered, or the place a menu covered, unpainted.
constexpr int wholeRepaintTicks = 30;

// Inside the meter's outline, behind the accent bar: darker than the window so that an
// empty pedal still reads as a meter.
const juce::Colour meterBackground { 0xff0e0820 };

// Frequency captions outside "Manual" fade to this alpha, since the voicing then sets the range.
constexpr float inactiveCaptionAlpha = 0.4f;

const std::array<const char*, 7> electronicsIds { dravik::ids::elecIron,     dravik::ids::elecSag,
                                                  dravik::ids::elecPresence, dravik::ids::elecDepth,
                                                  dravik::ids::elecAir,      dravik::ids::elecGlow,
                                                  dravik::ids::hush };

const std::array<const char*, 7> electronicsCaptions { "Iron", "Sag", "Presence", "Depth", "Air", "Glow", "Shush" };

using dravik::modeMemorySlots;

juce::Identifier memoryKey (int modeIndex, const char* keySuffix)
{
    return dravik::modeMemoryKey (modeIndex, keySuffix);
}
} // namespace

//==============================================================================
ZelmarAudioProcessorEditor::Canvas::Canvas (ZelmarAudioProcessorEditor& e)
    : editor (e)
{
    setOpaque (true);
}

void ZelmarAudioProcessorEditor::Canvas::paint (juce::Graphics& g)
{
    editor.paintCanvas (g);
}

void ZelmarAudioProcessorEditor::Canvas::resized()
{
    editor.layOutCanvas();
}

void ZelmarAudioProcessorEditor::Canvas::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        editor.showZoomMenu();
}

//==============================================================================
ZelmarAudioProcessorEditor::ZelmarAudioProcessorEditor (ZelmarAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
{
    auto& parameters = audioProcessor.parameters;

    setLookAndFeel (&editorLookAndFeel);
    addAndMakeVisible (canvas);

    modeBox.addItemList (dravik::voicingChoices(), 1);
    canvas.addAndMakeVisible (modeBox);
    modeAttachment = std::make_unique<ComboBoxAttachment> (parameters, dravik::ids::mode, modeBox);

    modeLabel.setText ("Mode", juce::dontSendNotification);
    canvas.addAndMakeVisible (modeLabel);

    pedalSlider.setSliderStyle (juce::Slider::LinearVertical);
    pedalSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
    canvas.addAndMakeVisible (pedalSlider);
    pedalAttachment = std::make_unique<SliderAttachment> (parameters, dravik::ids::position, pedalSlider);
    pedalLabel.setText ("Pedal", juce::dontSendNotification);
    pedalLabel.setJustificationType (juce::Justification::centred);
    canvas.addAndMakeVisible (pedalLabel);

    outputSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    outputSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 16);
    canvas.addAndMakeVisible (outputSlider);
    outputAttachment = std::make_unique<SliderAttachment> (parameters, dravik::ids::output, outputSlider);
    outputLabel.setText ("Output", juce::dontSendNotification);
    outputLabel.setJustificationType (juce::Justification::centred);
    canvas.addAndMakeVisible (outputLabel);

    for (size_t i = 0; i < electronicsKnobs.size(); ++i)
    {
        auto& knob = electronicsKnobs[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 15);
        canvas.addAndMakeVisible (knob);
        electronicsAttachments[i] = std::make_unique<SliderAttachment> (parameters, electronicsIds[i], knob);

        auto& label = electronicsLabels[i];
        label.setText (electronicsCaptions[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        canvas.addAndMakeVisible (label);
    }

    electronicsHeader.setText ("ELECTRONICS", juce::dontSendNotification);
    electronicsHeader.setJustificationType (juce::Justification::centredLeft);
    electronicsHeader.setColour (juce::Label::textColourId, dravik::Palette::accent);
    canvas.addAndMakeVisible (electronicsHeader);

    setUpTravelAndRangeRow (pedalLowSlider, pedalLowAttachment, pedalLowLabel, dravik::ids::pedalLow, "Pedal Low");
    setUpTravelAndRangeRow (pedalHighSlider, pedalHighAttachment, pedalHighLabel, dravik::ids::pedalHigh, "Pedal High");
    setUpTravelAndRangeRow (lowFreqSlider, lowFreqAttachment, lowFreqLabel, dravik::ids::wahLow, "Low Freq");
    setUpTravelAndRangeRow (highFreqSlider, highFreqAttachment, highFreqLabel, dravik::ids::wahHigh, "High Freq");

    canvas.addAndMakeVisible (setLowButton);
    canvas.addAndMakeVisible (setHighButton);
    canvas.addAndMakeVisible (invertToggle);
    invertAttachment = std::make_unique<ButtonAttachment> (parameters, dravik::ids::invert, invertToggle);

    // The synchronous notification lets the travel slider's attachment tell the host
    // at once, inside the attachment's own gesture.
    setLowButton.onClick = [this] { pedalLowSlider.setValue (pedalSlider.getValue(), juce::sendNotificationSync); };
    setHighButton.onClick = [this] { pedalHighSlider.setValue (pedalSlider.getValue(), juce::sendNotificationSync); };

    // Every control answers to its member's name when looked up by component ID.
    modeBox.setComponentID ("modeBox");
    modeLabel.setComponentID ("modeLabel");
    pedalSlider.setComponentID ("pedalSlider");
    outputSlider.setComponentID ("outputSlider");
    pedalLowSlider.setComponentID ("pedalLowSlider");
    pedalHighSlider.setComponentID ("pedalHighSlider");
    lowFreqSlider.setComponentID ("lowFreqSlider");
    highFreqSlider.setComponentID ("highFreqSlider");
    pedalLabel.setComponentID ("pedalLabel");
    outputLabel.setComponentID ("outputLabel");
    pedalLowLabel.setComponentID ("pedalLowLabel");
    pedalHighLabel.setComponentID ("pedalHighLabel");
    lowFreqLabel.setComponentID ("lowFreqLabel");
    highFreqLabel.setComponentID ("highFreqLabel");
    setLowButton.setComponentID ("setLowButton");
    setHighButton.setComponentID ("setHighButton");
    invertToggle.setComponentID ("invertToggle");
    electronicsHeader.setComponentID ("electronicsHeader");

    canvas.addAndMakeVisible (driverPanel);
    driverPanel.setComponentID ("driverPanel");

    canvas.addAndMakeVisible (engagePanel);
    engagePanel.setComponentID ("engagePanel");

    canvas.addAndMakeVisible (presetBar);
    presetBar.setComponentID ("presetBar");

    for (size_t i = 0; i < electronicsKnobs.size(); ++i)
    {
        electronicsKnobs[i].setComponentID ("electronicsKnobs[" + juce::String (i) + "]");
        electronicsLabels[i].setComponentID ("electronicsLabels[" + juce::String (i) + "]");
    }

    // A window of a restored project opens at the project's zoom, a new one at the user's
    // default, which the project then keeps.
    canvas.setSize (windowSize, windowSize);
    const auto projectZoom = audioProcessor.getWindowZoom();
    setZoom (dravik::WindowZoom::isOffered (projectZoom)
                 ? projectZoom
                 : dravik::WindowZoom::loadDefault (dravik::WindowZoom::settingsFile()));
    startTimer (timerIntervalMs);
}

ZelmarAudioProcessorEditor::~ZelmarAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void ZelmarAudioProcessorEditor::setUpTravelAndRangeRow (juce::Slider& slider,
                                                         std::unique_ptr<SliderAttachment>& attachment,
                                                         juce::Label& label, const char* parameterId,
                                                         const char* caption)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 18);
    canvas.addAndMakeVisible (slider);
    attachment = std::make_unique<SliderAttachment> (audioProcessor.parameters, parameterId, slider);
    label.setText (caption, juce::dontSendNotification);
    canvas.addAndMakeVisible (label);
}

//==============================================================================
void ZelmarAudioProcessorEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (dravik::WindowZoom::clampHostScale (newScale));
}

void ZelmarAudioProcessorEditor::setZoom (int percent)
{
    if (! dravik::WindowZoom::isOffered (percent))
        return;

    zoomPercent = percent;
    audioProcessor.setWindowZoom (percent);

    // The editor's own bounds change, rather than a transform on it, so that every
    // format's wrapper sees a resize and asks the host for the new size.
    const auto side = dravik::WindowZoom::sideFor (percent);

    if (getWidth() != 0 && getWidth() != side)
        ticksToRepaintWhole = wholeRepaintTicks;

    setSize (side, side);
}

void ZelmarAudioProcessorEditor::showZoomMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom");

    for (const auto percent : dravik::WindowZoom::percents)
        menu.addItem (percent, juce::String (percent) + " %", true, percent == zoomPercent);

    // Shown from the scaled canvas, the menu takes the window's zoom and host scale.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&canvas).withMousePosition();
    menu.showMenuAsync (options,
                        [safeThis = juce::Component::SafePointer<ZelmarAudioProcessorEditor> (this)] (int chosen)
                        {
                            if (safeThis == nullptr)
                                return;

                            safeThis->ticksToRepaintWhole = wholeRepaintTicks;

                            if (chosen == 0)
                                return;

                            safeThis->setZoom (chosen);

                            // Only the player's own choice becomes the default for new windows; a
                            // folder that cannot be written leaves the choice with this project.
                            dravik::WindowZoom::storeDefault (dravik::WindowZoom::settingsFile(), chosen);
                        });
}

//==============================================================================
void ZelmarAudioProcessorEditor::resized()
{
    // The designed layout, drawn as vectors through one scale: sharp at every zoom.
    canvas.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) windowSize,
                                                       (float) getHeight() / (float) windowSize));
}

void ZelmarAudioProcessorEditor::paintCanvas (juce::Graphics& g)
{
    g.fillAll (dravik::Palette::windowBackground);

    g.setColour (dravik::Palette::accent);
    g.setFont (22.0f);
    g.drawFittedText ("Dravik Orrel", canvas.getLocalBounds().removeFromTop (30), juce::Justification::centred, 1);

    if (! meterBounds.isEmpty())
        paintPedalMeter (g);

    if (! lampBounds.isEmpty())
        paintEngageLamp (g);
}

// Lit while the wah plays; dark while it lets the sound through (engaging, or the host's bypass
// as far as the plug-in hears of it).
void ZelmarAudioProcessorEditor::paintEngageLamp (juce::Graphics& g) const
{
    const auto lamp = lampBounds.toFloat().reduced (1.0f);
    g.setColour (displayedEngaged ? dravik::Palette::accent : meterBackground);
    g.fillEllipse (lamp);
    g.setColour (dravik::Palette::violet);
    g.drawEllipse (lamp, 1.0f);
}

void ZelmarAudioProcessorEditor::paintPedalMeter (juce::Graphics& g) const
{
    g.setColour (meterBackground);
    g.fillRect (meterBounds);

    const auto level = juce::jlimit (0.0f, 1.0f, displayedPedal);
    const auto x = (float) meterBounds.getX();
    const auto y = (float) meterBounds.getY();
    const auto w = (float) meterBounds.getWidth();
    const auto h = (float) meterBounds.getHeight();
    const auto top = (h - h * level) + y;

    g.setColour (dravik::Palette::accent);
    g.fillRect (juce::Rectangle<float> (x, top, w, juce::jmax (0.0f, (y + h) - top)));

    // Drawn last so the outline stays crisp over both fills.
    g.setColour (dravik::Palette::violet);
    g.drawRect (meterBounds.toFloat(), 1.0f);
}

void ZelmarAudioProcessorEditor::layOutCanvas()
{
    auto area = canvas.getLocalBounds().reduced (12);
    area.removeFromTop (26); // the title band, painted rather than laid out

    auto modeRow = area.removeFromTop (26);
    modeLabel.setBounds (modeRow.removeFromLeft (52));
    modeBox.setBounds (modeRow.removeFromLeft (160));
    presetBar.setBounds (modeRow.withTrimmedLeft (16));
    area.removeFromTop (10);

    layOutMainBlock (area.removeFromTop (238));
    area.removeFromTop (10);

    const auto layOutTravelRow = [&area] (juce::Label& label, juce::Slider& slider, juce::Button& button)
    {
        auto row = area.removeFromTop (26);
        label.setBounds (row.removeFromLeft (80));
        button.setBounds (row.removeFromRight (84));
        slider.setBounds (row.reduced (4, 0));
        area.removeFromTop (6);
    };

    layOutTravelRow (pedalHighLabel, pedalHighSlider, setHighButton);
    layOutTravelRow (pedalLowLabel, pedalLowSlider, setLowButton);

    invertToggle.setBounds (area.removeFromTop (26).removeFromLeft (120));
    area.removeFromTop (6);

    const auto layOutRangeRow = [&area] (juce::Label& label, juce::Slider& slider)
    {
        auto row = area.removeFromTop (26);
        label.setBounds (row.removeFromLeft (80));
        slider.setBounds (row.reduced (4, 0));
        area.removeFromTop (6);
    };

    layOutRangeRow (lowFreqLabel, lowFreqSlider);
    layOutRangeRow (highFreqLabel, highFreqSlider);

    driverPanel.setBounds (area.withTrimmedTop (-4));
}

void ZelmarAudioProcessorEditor::layOutMainBlock (juce::Rectangle<int> block)
{
    auto column = block.removeFromLeft (150);

    auto outputGroup = column.removeFromTop (94);
    outputLabel.setBounds (outputGroup.removeFromTop (16));
    outputSlider.setBounds (outputGroup.withSizeKeepingCentre (78, outputGroup.getHeight()));
    column.removeFromTop (6);

    auto pedalRow = column.removeFromTop (16);
    pedalLabel.setBounds (pedalRow);
    lampBounds = pedalRow.removeFromRight (20).withSizeKeepingCentre (12, 12);
    meterBounds = column.removeFromRight (20).reduced (0, 2);
    column.removeFromRight (10);
    pedalSlider.setBounds (column);

    block.removeFromLeft (16);
    layOutElectronicsPanel (block);
}

void ZelmarAudioProcessorEditor::layOutElectronicsPanel (juce::Rectangle<int> panel)
{
    electronicsHeader.setBounds (panel.removeFromTop (18));
    panel.removeFromTop (2);

    // Two rows of four equal columns: "Air", "Glow" and "Shush" line up under the first three.
    const auto rowHeight = juce::jmax (1, panel.getHeight() / 2);
    juce::Rectangle<int> row;
    int columnWidth = 1;

    for (size_t i = 0; i < electronicsKnobs.size(); ++i)
    {
        if (i == 0 || i == 4)
        {
            row = panel.removeFromTop (rowHeight);
            columnWidth = juce::jmax (1, row.getWidth() / 4);
        }

        auto cell = row.removeFromLeft (columnWidth);
        electronicsLabels[i].setBounds (cell.removeFromTop (14));
        electronicsKnobs[i].setBounds (cell.reduced (3, 1));
    }

    // Engaging takes the cell left under "Depth".
    engagePanel.setBounds (row.reduced (3, 1));
}

//==============================================================================
void ZelmarAudioProcessorEditor::timerCallback()
{
    const auto mode = (int) audioProcessor.parameters.getRawParameterValue (dravik::ids::mode)->load();

    // A state restored while the window is open brings its own settings and its own
    // memory: neither may be overwritten from the memory of the tree it replaced, so
    // the window only takes note of the restored mode.
    const bool stateWasReplaced = [this]
    {
        const juce::ScopedLock lock (audioProcessor.stateLock);
        const bool replaced = memoryTree.isValid() && memoryTree != audioProcessor.parameters.state;
        memoryTree = audioProcessor.parameters.state;
        return replaced;
    }();

    if (stateWasReplaced)
    {
        setZoom (audioProcessor.getWindowZoom());
        lastModeIndex = mode;
        showFrequencyRangeFor (mode);
    }
    else if (mode != lastModeIndex)
    {
        if (lastModeIndex >= 0)
            storeModeMemory (lastModeIndex);

        recallModeMemory (mode);
        lastModeIndex = mode;
        showFrequencyRangeFor (mode);
    }

    driverPanel.refresh();
    engagePanel.refresh();

    if (const auto engaged = audioProcessor.isEngaged(); engaged != displayedEngaged)
    {
        displayedEngaged = engaged;
        canvas.repaint (lampBounds);
    }

    if (const auto showing = isShowing(); showing != wasShowing)
    {
        wasShowing = showing;
        ticksToRepaintWhole = showing ? wholeRepaintTicks : 0;
    }

    if (ticksToRepaintWhole > 0)
    {
        --ticksToRepaintWhole;
        repaint();
    }

    // Everything but the meter repaints itself when its value changes; the meter is
    // repainted alone, and only when what it shows has moved.
    const auto pedal = audioProcessor.effectivePosition.load();

    if (! juce::exactlyEqual (pedal, displayedPedal))
    {
        displayedPedal = pedal;
        canvas.repaint (meterBounds);
    }
}

void ZelmarAudioProcessorEditor::storeModeMemory (int modeIndex)
{
    auto& parameters = audioProcessor.parameters;
    const juce::ScopedLock lock (audioProcessor.stateLock);

    for (const auto& slot : modeMemorySlots)
        parameters.state.setProperty (memoryKey (modeIndex, slot.keySuffix),
                                      (double) parameters.getRawParameterValue (slot.parameterId)->load(), nullptr);
}

void ZelmarAudioProcessorEditor::recallModeMemory (int modeIndex)
{
    auto& parameters = audioProcessor.parameters;

    // The remembered values are read under the lock and applied after it, so that no
    // host callback runs while a saving thread waits.
    std::array<std::optional<float>, modeMemorySlots.size()> remembered;
    {
        const juce::ScopedLock lock (audioProcessor.stateLock);

        for (size_t i = 0; i < modeMemorySlots.size(); ++i)
        {
            const auto key = memoryKey (modeIndex, modeMemorySlots[i].keySuffix);

            // A memory entry that is no number (a damaged or foreign save) is not recalled.
            if (const auto value = (float) (double) parameters.state[key];
                parameters.state.hasProperty (key) && std::isfinite (value))
                remembered[i] = value;
        }
    }

    for (size_t i = 0; i < modeMemorySlots.size(); ++i)
        if (auto* parameter = parameters.getParameter (modeMemorySlots[i].parameterId); parameter && remembered[i])
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (*remembered[i]));
}

void ZelmarAudioProcessorEditor::showFrequencyRangeFor (int modeIndex)
{
    const auto manual = modeIndex == dravik::manualModeIndex;
    const auto captionColour =
        manual ? dravik::Palette::textPrimary : dravik::Palette::textPrimary.withAlpha (inactiveCaptionAlpha);

    for (auto* slider : { &lowFreqSlider, &highFreqSlider })
        slider->setEnabled (manual);

    for (auto* label : { &lowFreqLabel, &highFreqLabel })
        label->setColour (juce::Label::textColourId, captionColour);
}

//==============================================================================
// The processor declares its window but is built without it: the window's code lives here,
// so a binary that never shows a window links none of it.
juce::AudioProcessorEditor* ZelmarAudioProcessor::createEditor()
{
    return new ZelmarAudioProcessorEditor (*this);
}
