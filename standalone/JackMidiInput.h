#pragma once

#include "standalone/JackMidiQueue.h"
#include "standalone/StandaloneTempo.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace dravik
{
/** The standalone's MIDI input on JACK, which JUCE's JACK device does not open: while the audio
    device is JACK, a client of its own ("Dravik Orrel MIDI") with one port, "midi_in", that any
    JACK MIDI source can be connected to. What arrives there reaches the plug-in as what the
    ALSA MIDI inputs bring does, through a queue that JACK's thread neither locks nor allocates
    for (JackMidiQueue), emptied on the audio device's thread after each period into the player's
    collector, each message at its frame in the next period; a MIDI clock there sets the tempo; so does JACK's transport
    while it rolls with a tempo. JACK's library is opened at run time, as JUCE's JACK device
    opens it, so the program still starts on a machine without it.
*/
class JackMidiInput : private juce::ChangeListener, private juce::AudioIODeviceCallback
{
public:
    static constexpr const char* clientName = "Dravik Orrel MIDI";
    static constexpr const char* portName = "midi_in";

    JackMidiInput (juce::AudioDeviceManager&, juce::MidiMessageCollector&, StandaloneTempo&);
    ~JackMidiInput() override;

private:
    struct Client;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // On the audio device's thread, after the player's period: what the port brought, for the next.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                           int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}

    std::atomic<double> sampleRate { 0.0 };

    juce::AudioDeviceManager& deviceManager;
    juce::MidiMessageCollector& collector;
    JackMidiQueue queue;
    StandaloneTempo& tempo;
    std::unique_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE (JackMidiInput)
};
} // namespace dravik
