#include "standalone/StandaloneWindow.h"

#include "look/Palette.h"
#include "standalone/AudioDeviceDefaults.h"

#include <iostream>

namespace dravik
{
namespace
{
    constexpr int barHeight = 64;
    constexpr int rowHeight = 28;
    constexpr int margin = 4;
} // namespace

//==============================================================================
class StandaloneWindow::Content : public juce::Component, private juce::ChangeListener, private juce::Value::Listener
{
public:
    Content (juce::StandalonePluginHolder& holderToUse, bool jackWantedAtStart)
        : holder (holderToUse)
        , jackWanted (jackWantedAtStart)
        , editor (holder.processor->createEditorIfNeeded())
    {
        setLookAndFeel (&barLookAndFeel);

        addAndMakeVisible (settingsButton);
        settingsButton.onClick = [this] { holder.showAudioSettingsDialog(); };

        unmuteButton.onClick = [this] { holder.getMuteInputValue().setValue (false); };
        addChildComponent (unmuteButton);
        muteValue.referTo (holder.getMuteInputValue());
        muteValue.addListener (this);

        statusLabel.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (statusLabel);

        if (editor != nullptr)
            addAndMakeVisible (*editor);

        holder.deviceManager.addChangeListener (this);
        showStatus();

        const auto editorBounds = editor != nullptr ? editor->getBounds() : juce::Rectangle<int> (560, 560);
        setSize (editorBounds.getWidth(), editorBounds.getHeight() + barHeight);
    }

    ~Content() override
    {
        holder.deviceManager.removeChangeListener (this);

        if (editor != nullptr)
        {
            holder.processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }

        setLookAndFeel (nullptr);
    }

    juce::String getStatus() const { return status; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::panelBackground);
        g.setColour (Palette::outline);
        g.drawHorizontalLine (barHeight - 1, 0.0f, (float) getWidth());
    }

    void resized() override
    {
        auto bar = getLocalBounds().removeFromTop (barHeight).reduced (margin * 2, margin);
        auto controls = bar.removeFromTop (rowHeight);

        settingsButton.setBounds (controls.removeFromLeft (170).reduced (0, 2));

        auto statusRow = bar;
        if (unmuteButton.isVisible())
            unmuteButton.setBounds (statusRow.removeFromRight (110).reduced (0, 3));
        statusLabel.setBounds (statusRow);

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
        const auto muted = holder.getProcessorHasPotentialFeedbackLoop() && (bool) muteValue.getValue();
        auto line = AudioDeviceDefaults::describe (holder.deviceManager, jackWanted);

        if (muted)
            line = "Input muted to avoid a feedback loop. " + line;

        unmuteButton.setVisible (muted);
        statusLabel.setText (line, juce::dontSendNotification);
        statusLabel.setTooltip (line);
        resized();

        if (line != status)
        {
            status = line;
            std::cout << "Dravik Orrel: " << status << std::endl;
        }
    }

    juce::StandalonePluginHolder& holder;
    bool jackWanted;

    LookAndFeel barLookAndFeel;
    juce::TextButton settingsButton { "Audio/MIDI Settings..." };
    juce::TextButton unmuteButton { "Unmute Input" };
    juce::Label statusLabel;
    juce::Value muteValue;
    juce::String status;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (juce::StandalonePluginHolder& holder, bool jackWanted)
    : DocumentWindow (juce::CharPointer_UTF8 (JucePlugin_Name), Palette::windowBackground,
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , content (std::make_unique<Content> (holder, jackWanted))
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (content.get(), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
}

StandaloneWindow::~StandaloneWindow()
{
    clearContentComponent();
}

void StandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}

juce::String StandaloneWindow::getDeviceStatus() const
{
    return content->getStatus();
}
} // namespace dravik
