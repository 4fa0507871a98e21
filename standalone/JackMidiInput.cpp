#include "standalone/JackMidiInput.h"

#include "standalone/JackLibrary.h"

namespace dravik
{
/** The open client: from its port to the collector on JACK's process thread. */
struct JackMidiInput::Client
{
    JackLibrary library;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    juce::MidiMessageCollector& collector;
    StandaloneTempo& tempo;

    Client (juce::MidiMessageCollector& c, StandaloneTempo& t)
        : collector (c)
        , tempo (t)
    {
        if (! library.isComplete())
            return;

        client = library.clientOpen (clientName, JackNoStartServer, nullptr);

        if (client == nullptr)
            return;

        port = library.portRegister (client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

        if (port == nullptr || library.setProcessCallback (client, process, this) != 0 ||
            library.activate (client) != 0)
        {
            library.clientClose (client);
            client = nullptr;
        }
    }

    ~Client()
    {
        if (client != nullptr)
            library.clientClose (client);
    }

    // Channel messages only, whole, reach the plug-in: a system exclusive message would have to
    // be copied onto the heap, and a stray byte is no message. A clock tick sets the tempo, timed
    // by the frame it arrived at.
    static int process (jack_nframes_t numFrames, void* self)
    {
        auto& input = *static_cast<Client*> (self);
        auto* buffer = input.library.portGetBuffer (input.port, numFrames);
        const auto count = input.library.midiEventCount (buffer);
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        const auto rate = (double) input.library.sampleRate (input.client);
        const auto firstFrame = input.library.lastFrameTime (input.client);

        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;

            if (input.library.midiEventGet (&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
                continue;

            const auto status = event.buffer[0];

            if (status == 0xf8 && event.size == 1 && rate > 0.0)
            {
                input.tempo.clockTick ((double) (firstFrame + event.time) / rate, &input);
                continue;
            }

            if (status < 0x80 || status >= 0xf0 ||
                juce::MidiMessage::getMessageLengthFromFirstByte (status) != (int) event.size)
                continue;

            input.collector.addMessageToQueue (juce::MidiMessage (event.buffer, (int) event.size, now));
        }

        jack_position_t position;

        if (input.library.transportQuery (input.client, &position) == JackTransportRolling &&
            (position.valid & JackPositionBBT) != 0)
            input.tempo.followTransport (position.beats_per_minute, position.beat_type);
        else
            input.tempo.transportHalted();

        return 0;
    }

    JUCE_DECLARE_NON_COPYABLE (Client)
};

JackMidiInput::JackMidiInput (juce::AudioDeviceManager& manager, juce::MidiMessageCollector& messages,
                              StandaloneTempo& tempoToSet)
    : deviceManager (manager)
    , collector (messages)
    , tempo (tempoToSet)
{
    deviceManager.addChangeListener (this);
    changeListenerCallback (&deviceManager);
}

JackMidiInput::~JackMidiInput()
{
    deviceManager.removeChangeListener (this);
    client = nullptr;
}

// Open while a JACK device plays (the collector then knows its rate), closed otherwise.
void JackMidiInput::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool wanted = device != nullptr && device->isPlaying() && device->getTypeName() == "JACK";

    if (! wanted)
        client = nullptr;
    else if (client == nullptr)
        client = std::make_unique<Client> (collector, tempo);
}
} // namespace dravik
