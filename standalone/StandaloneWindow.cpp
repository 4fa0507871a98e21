/*
 * Shows the program's bar above the plug-in's editor and keeps both in step with the audio device,
 * the input guard and the tempo. The inner content component does the work, and the outer window
 * only frames it and passes the close button on as a quit request. Device changes and mute changes
 * both end in showStatus, which rebuilds the status line and lays the bar out again. The tempo has
 * no such notification, so a timer compares what is shown with the shared tempo object, which the
 * box and the Tap button also set.
 */
#include "standalone/StandaloneWindow.h"

#include "look/Palette.h"
#include "standalone/AudioDeviceDefaults.h"

#include <iostream>

namespace dravik
{
namespace
{
    // The bar holds two rows: 64 less a margin of 4 above and below leaves 56, which is 28 for the
    // controls and 28 for the status.
    constexpr int barHeight = 64;
    constexpr int rowHeight = 28;
    constexpr int margin = 4;
} // namespace

//==============================================================================
class StandaloneWindow::Content : public juce::Component,
                                  private juce::ChangeListener,
                                  private juce::Value::Listener,
                                  private juce::Timer
{
public:
    Content (juce::StandalonePluginHolder& holderToUse, bool jackWantedAtStart, StandaloneTempo& tempoToUse)
        : holder (holderToUse)
        , tempo (tempoToUse)
        , jackWanted (jackWantedAtStart)
        , editor (holder.processor->createEditorIfNeeded())
    {
        setLookAndFeel (&barLookAndFeel);

        addAndMakeVisible (settingsButton);
        settingsButton.onClick = [this] { holder.showAudioSettingsDialog(); };

        unmuteButton.onClick = [this] { holder.getMuteInputValue().setValue (false); };
        addChildComponent (unmuteButton);
        // Shares the holder's own value instead of copying it, so a change made elsewhere, such as
        // in the settings dialog, reaches valueChanged too.
        muteValue.referTo (holder.getMuteInputValue());
        muteValue.addListener (this);

        statusLabel.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (statusLabel);

        setUpTempo();

        if (editor != nullptr)
            addAndMakeVisible (*editor);

        // The device was opened before this listener existed, so the first status is fetched
        // directly instead of waiting for a change.
        holder.deviceManager.addChangeListener (this);
        showStatus();

        // A processor without an editor still gets a window, with a 560 by 560 area under the bar.
        const auto editorBounds = editor != nullptr ? editor->getBounds() : juce::Rectangle<int> (560, 560);
        setSize (editorBounds.getWidth(), editorBounds.getHeight() + barHeight);
    }

    ~Content() override
    {
        holder.deviceManager.removeChangeListener (this);

        // The processor keeps track of its active editor and must be told before that editor is
        // deleted.
        if (editor != nullptr)
        {
            holder.processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }

        // The look and feel is a member and dies before the Component base, so the base must let
        // go of it here.
        setLookAndFeel (nullptr);
    }

    juce::String getStatus() const { return status; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::panelBackground);
        g.setColour (Palette::outline);
        g.drawHorizontalLine (barHeight - 1, 0.0f, (float) getWidth());
    }

    // Also called by showStatus, because the status line gives up 110 pixels when the unmute
    // button is visible. The tempo label takes what the controls leave: in a 560 wide window the
    // row has 544, the fixed parts use 298, and 246 remain.
    void resized() override
    {
        auto bar = getLocalBounds().removeFromTop (barHeight).reduced (margin * 2, margin);
        auto controls = bar.removeFromTop (rowHeight);

        settingsButton.setBounds (controls.removeFromLeft (170).reduced (0, 2));
        controls.removeFromLeft (margin * 3);
        tempoBox.setBounds (controls.removeFromLeft (56).reduced (0, 3));
        controls.removeFromLeft (margin);
        tapButton.setBounds (controls.removeFromLeft (48).reduced (0, 2));
        controls.removeFromLeft (margin * 2);
        tempoLabel.setBounds (controls);

        auto statusRow = bar;
        if (unmuteButton.isVisible())
            unmuteButton.setBounds (statusRow.removeFromRight (110).reduced (0, 3));
        statusLabel.setBounds (statusRow);

        // Only the position is set, since the editor decides its own size; childBoundsChanged
        // passes that size outwards.
        if (editor != nullptr)
            editor->setTopLeftPosition (0, barHeight);
    }

    // The plug-in's window changes size with its zoom; the bar keeps its height above it
    // and the program's window follows.
    void childBoundsChanged (juce::Component* child) override
    {
        if (editor != nullptr && child == editor.get())
            setSize (editor->getWidth(), editor->getHeight() + barHeight);
    }

private:
    void setUpTempo()
    {
        // Limits typing to five characters, enough for 999.9, but lets through text such as
        // "1.2.3" or "5", which StandaloneTempo::type then refuses.
        tempoBox.setInputRestrictions (5, "0123456789.");
        tempoBox.setJustification (juce::Justification::centred);
        tempoBox.setTooltip ("Tempo (20 to 999 BPM)");
        tempoBox.onReturnKey = [this] { takeTypedTempo(); };
        tempoBox.onFocusLost = [this] { takeTypedTempo(); };
        tempoBox.setComponentID ("tempoBox");
        addAndMakeVisible (tempoBox);

        tapButton.onClick = [this]
        {
            // Only the distance between taps counts, so any steady clock in seconds will do: taps
            // 0.5 s apart give 60 / 0.5 = 120 BPM. The first tap sets nothing.
            tempo.tap (juce::Time::getMillisecondCounterHiRes() * 0.001);
            showTempo();
        };
        tapButton.setComponentID ("tapButton");
        addAndMakeVisible (tapButton);

        tempoLabel.setComponentID ("tempoLabel");
        addAndMakeVisible (tempoLabel);
        showTempo();

        // A clock or JACK's transport sets the tempo from elsewhere.
        startTimerHz (5);
    }

    void timerCallback() override
    {
        // The description names the source as well as the tempo, so a change of either refreshes
        // the display. While the box has the focus nothing is refreshed, which would overwrite
        // half-typed text; a later tick catches up.
        if (tempoLabel.getText() != tempo.describe() && ! tempoBox.hasKeyboardFocus (false))
            showTempo();
    }

    // A tempo out of range or no number leaves the tempo as it was, and the box shows it again.
    // Leaving the box as it was shown types nothing: the box rounds, and a clock or JACK whose
    // tempo it shows stays in charge.
    void takeTypedTempo()
    {
        // With a clock at 127.6 the box shows 128, and leaving it untouched must not type 128.
        // Likewise, Return after typing 97.6 turns the box into 98, and the focus loss that
        // follows keeps 97.6.
        if (tempoBox.getText() != shownTempo)
            tempo.type (tempoBox.getText());

        showTempo();
    }

    void showTempo()
    {
        // Remembered exactly as put in the box, since takeTypedTempo compares against it to tell
        // an edit from an untouched box.
        shownTempo = juce::String (juce::roundToInt (tempo.getBpm()));
        tempoBox.setText (shownTempo, juce::dontSendNotification);
        tempoLabel.setText (tempo.describe(), juce::dontSendNotification);
    }

    // jackWanted only ever goes from true to false, and a change that leaves no device open does
    // not clear it.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // A change after the window opened is the player's own choice of device.
        if (holder.deviceManager.getCurrentAudioDevice() != nullptr)
            jackWanted = false;

        showStatus();
    }

    void valueChanged (juce::Value&) override { showStatus(); }

    void showStatus()
    {
        // The mute setting matters only where the holder sees a possible feedback loop; otherwise
        // the button and the warning stay away even if the value is true.
        const auto muted = holder.getProcessorHasPotentialFeedbackLoop() && (bool) muteValue.getValue();
        auto line = AudioDeviceDefaults::describe (holder.deviceManager, jackWanted);

        if (muted)
            line = "Input muted to avoid a feedback loop. " + line;

        // Visibility has to be set before resized, which reads it to share out the row.
        unmuteButton.setVisible (muted);
        statusLabel.setText (line, juce::dontSendNotification);
        statusLabel.setTooltip (line);
        resized();

        // Several events lead here without changing the line, so it is printed only when it
        // differs from the last one.
        if (line != status)
        {
            status = line;
            std::cout << "Dravik Orrel: " << status << std::endl;
        }
    }

    juce::StandalonePluginHolder& holder;
    StandaloneTempo& tempo;
    bool jackWanted;

    // Declared before the controls that draw with it, so it is destroyed after them.
    LookAndFeel barLookAndFeel;
    juce::TextButton settingsButton { "Audio/MIDI Settings..." };
    juce::TextButton unmuteButton { "Unmute Input" };
    juce::Label statusLabel;
    juce::TextEditor tempoBox;
    juce::String shownTempo; // what showTempo put in the box
    juce::TextButton tapButton { "Tap" };
    juce::Label tempoLabel;
    juce::Value muteValue;
    juce::String status;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (juce::StandalonePluginHolder& holder, bool jackWanted, StandaloneTempo& tempo)
    : DocumentWindow (juce::CharPointer_UTF8 (JucePlugin_Name), Palette::windowBackground,
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , content (std::make_unique<Content> (holder, jackWanted, tempo))
{
    setUsingNativeTitleBar (true);
    // The unique_ptr keeps ownership. Passing true makes the window take the content's size now
    // and follow it later, as when the editor zooms.
    setContentNonOwned (content.get(), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
}

StandaloneWindow::~StandaloneWindow()
{
    // Detaches the content while it still exists; the member is deleted after this body, before
    // the base window.
    clearContentComponent();
}

void StandaloneWindow::closeButtonPressed()
{
    // Takes the same route as a quit signal, so open dialogs are closed first. The window itself
    // is deleted later, in shutdown.
    juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}

juce::String StandaloneWindow::getDeviceStatus() const
{
    // Includes the muted-input warning while that is shown.
    return content->getStatus();
}
} // namespace dravik
