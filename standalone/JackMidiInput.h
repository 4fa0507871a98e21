#pragma once

#include "standalone/StandaloneTempo.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace dravik
{
/** The standalone's MIDI input on JACK, which JUCE's JACK device does not open: while the audio
    device is JACK, a client of its own ("Dravik Orrel MIDI") with one port, "midi_in", that any
    JACK MIDI source can be connected to. What arrives there reaches the plug-in as what the
    ALSA MIDI inputs bring does, and a MIDI clock there sets the tempo; so does JACK's transport
    while it rolls with a tempo. JACK's library is opened at run time, as JUCE's JACK device
    opens it, so the program still starts on a machine without it.
*/
class JackMidiInput : private juce::ChangeListener
{
public:
    static constexpr const char* clientName = "Dravik Orrel MIDI";
    static constexpr const char* portName = "midi_in";

    JackMidiInput (juce::AudioDeviceManager&, juce::MidiMessageCollector&, StandaloneTempo&);
    ~JackMidiInput() override;

private:
    struct Client;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioDeviceManager& deviceManager;
    juce::MidiMessageCollector& collector;
    StandaloneTempo& tempo;
    std::unique_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE (JackMidiInput)
};
} // namespace dravik
