#pragma once

#include "standalone/JackMidiInput.h"
#include "standalone/StandaloneTempo.h"
#include "standalone/StandaloneWindow.h"

#include <atomic>

namespace dravik
{
/** The standalone program: the plug-in played straight through JACK or ALSA, with its
    window and its settings (device, input guard, the plug-in's state with its MIDI pedal, the
    tempo) kept in ~/.config/Dravik Orrel.settings between runs. The MIDI inputs chosen in the
    settings, and on JACK its own MIDI port, reach the plug-in as a host's MIDI does.
*/
class StandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    /** SIGTERM (a desktop logging out, a service manager) and SIGINT (Ctrl+C) quit as the
        close button does: the settings are saved and the audio device is closed. */
    static void installQuitSignals();
    void timerCallback() override;

    juce::ApplicationProperties appProperties;
    StandaloneTempo tempo; // outlives the holder, whose plug-in reads it

    // A MIDI clock on the MIDI inputs chosen in the settings sets the tempo.
    struct ClockListener : public juce::MidiInputCallback
    {
        explicit ClockListener (StandaloneTempo& t)
            : tempo (t)
        {
        }

        void handleIncomingMidiMessage (juce::MidiInput* input, const juce::MidiMessage& message) override
        {
            if (message.isMidiClock())
                tempo.clockTick (message.getTimeStamp(), input);
        }

        StandaloneTempo& tempo;
    } clockListener { tempo };
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    std::unique_ptr<JackMidiInput> jackMidi;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace dravik
