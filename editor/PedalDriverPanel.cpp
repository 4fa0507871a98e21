/*
 * Ties the pedal source and the settings of its drivers to plugin parameters, and the MIDI pedal
 * to its list and Learn button. The constructor adds the controls of both drivers hidden and ends
 * with refresh, which reveals those the source parameter asks for. Each Control holds both a
 * slider and a combo box, of which the set-up method puts one to use; layout and visibility then
 * reach it through control().
 */
#include "editor/PedalDriverPanel.h"

#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"

PedalDriverPanel::PedalDriverPanel (ZelmarAudioProcessor& p)
    : audioProcessor (p)
{
    namespace ids = dravik::ids;

    sourceLabel.setText ("Source", juce::dontSendNotification);
    addAndMakeVisible (sourceLabel);
    sourceBox.addItemList (dravik::pedalSourceChoices(), 1);
    addAndMakeVisible (sourceBox);
    sourceAttachment = std::make_unique<ComboBoxAttachment> (audioProcessor.parameters, ids::pedalSource, sourceBox);

    setUpSlider (sensitivity, ids::envSensitivity, "Sensitivity", "sensitivitySlider");
    setUpSlider (attack, ids::envAttack, "Attack", "attackSlider");
    setUpSlider (release, ids::envRelease, "Release", "releaseSlider");
    setUpChoice (direction, ids::envDirection, "Direction", dravik::envelopeDirectionChoices(), "directionBox");
    setUpSlider (rate, ids::lfoRate, "Rate", "rateSlider");
    setUpChoice (sync, ids::lfoSync, "Sync", dravik::lfoSyncChoices(), "syncBox");
    setUpChoice (shape, ids::lfoShape, "Shape", dravik::lfoShapeChoices(), "shapeBox");

    setUpMidiPedal();

    sourceLabel.setComponentID ("sourceLabel");
    sourceBox.setComponentID ("sourceBox");

    refresh();
}

// A closed window can no longer show that it is learning: the next stray controller would
// silently replace the musician's choice.
PedalDriverPanel::~PedalDriverPanel()
{
    audioProcessor.getMidiPedal().setLearning (false);
}

void PedalDriverPanel::setUpSlider (Control& c, const char* parameterId, const char* caption, const char* componentId)
{
    c.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    c.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 18);
    c.slider.setComponentID (componentId);
    addChildComponent (c.slider);
    // The attachment takes the slider's range from the parameter and sets its starting value, so
    // neither is set here.
    c.sliderAttachment = std::make_unique<SliderAttachment> (audioProcessor.parameters, parameterId, c.slider);

    c.caption.setText (caption, juce::dontSendNotification);
    addChildComponent (c.caption);
}

// Marks the Control as a choice, so that control() returns the box from here on; a slider Control
// keeps the default false. The choices go in before the attachment is made, as it picks an item by
// the parameter's value.
void PedalDriverPanel::setUpChoice (Control& c, const char* parameterId, const char* caption,
                                    const juce::StringArray& choices, const char* componentId)
{
    c.isChoice = true;
    c.box.addItemList (choices, 1);
    c.box.setComponentID (componentId);
    addChildComponent (c.box);
    c.boxAttachment = std::make_unique<ComboBoxAttachment> (audioProcessor.parameters, parameterId, c.box);

    c.caption.setText (caption, juce::dontSendNotification);
    addChildComponent (c.caption);
}

void PedalDriverPanel::setUpMidiPedal()
{
    midiPedalLabel.setText ("MIDI Pedal", juce::dontSendNotification);
    midiPedalLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (midiPedalLabel);

    // Handing over the footswitch as the other one lets arming Learn here end the footswitch's
    // Learn; EngagePanel passes the same two the other way round.
    midiPedalBox.follow (audioProcessor.getMidiPedal(), audioProcessor.getFootswitch(), learnButton);
    addAndMakeVisible (midiPedalBox);
    addAndMakeVisible (learnButton);

    midiPedalLabel.setComponentID ("midiPedalLabel");
    midiPedalBox.setComponentID ("midiPedalBox");
    learnButton.setComponentID ("learnButton");
}

//==============================================================================
void PedalDriverPanel::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (24);

    sourceLabel.setBounds (top.removeFromLeft (52));
    sourceBox.setBounds (top.removeFromLeft (120));

    learnButton.setBounds (top.removeFromRight (64));
    top.removeFromRight (6);
    midiPedalBox.setBounds (top.removeFromRight (150));
    top.removeFromRight (4);
    midiPedalLabel.setBounds (top.removeFromRight (80));

    area.removeFromTop (4);
    cellsRow = area;

    // Both groups start at the left of the same row, as layOutCells takes the rectangle by value;
    // refresh shows one group at most.
    layOutCells ({ &sensitivity, &attack, &release, &direction }, cellsRow);
    layOutCells ({ &rate, &sync, &shape }, cellsRow);
}

// Four equal cells across the strip, each a caption over its control.
void PedalDriverPanel::layOutCells (std::initializer_list<Control*> controls, juce::Rectangle<int> row)
{
    // Whole-number division drops the remainder: a row 403 wide gives cells of 100 and leaves 3
    // pixels at the right. The three LFO controls leave the fourth cell empty.
    const int cellWidth = row.getWidth() / 4;

    for (auto* c : controls)
    {
        auto cell = row.removeFromLeft (cellWidth).reduced (2, 0);
        c->caption.setBounds (cell.removeFromTop (14));
        c->control().setBounds (c->isChoice ? cell.removeFromTop (22).reduced (0, 1) : cell.removeFromTop (22));
    }
}

//==============================================================================
void PedalDriverPanel::refresh()
{
    using Source = ZelmarAudioProcessor::PedalSource;
    const auto source = (int) audioProcessor.parameters.getRawParameterValue (dravik::ids::pedalSource)->load();

    // The initial -1 makes the first call set everything; after that, visibility is touched only
    // when the source changes. A source that is neither envelope nor LFO hides both groups.
    if (source != shownSource)
    {
        shownSource = source;

        for (auto* c : { &sensitivity, &attack, &release, &direction })
        {
            c->caption.setVisible (source == (int) Source::envelope);
            c->control().setVisible (source == (int) Source::envelope);
        }

        for (auto* c : { &rate, &sync, &shape })
        {
            c->caption.setVisible (source == (int) Source::lfo);
            c->control().setVisible (source == (int) Source::lfo);
        }
    }

    // A synced LFO takes its rate from the song, so "Rate" has nothing to say then.
    rate.slider.setEnabled (audioProcessor.parameters.getRawParameterValue (dravik::ids::lfoSync)->load() < 0.5f);

    // Runs on every call, as the MIDI pedal can learn a controller whatever the source is.
    midiPedalBox.refresh();
}
