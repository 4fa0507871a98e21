#include "standalone/JackMidiInput.h"

#include "standalone/JackLibrary.h"

namespace dravik
{
/** The open client: from its port to the queue on JACK's process thread. */
struct JackMidiInput::Client
{
    JackLibrary library;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    JackMidiQueue& queue;
    StandaloneTempo& tempo;

    Client (JackMidiQueue& q, StandaloneTempo& t)
        : queue (q)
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
        // Runs before the library member is destroyed and its code unloaded; once the client is
        // closed, process is no longer called with this object.
        if (client != nullptr)
            library.clientClose (client);
    }

    // Channel messages only, whole, reach the plug-in (the queue refuses the rest): a system
    // exclusive message would have to be copied onto the heap, and a stray byte is no message. A
    // clock tick sets the tempo, timed by the frame it arrived at.
    static int process (jack_nframes_t numFrames, void* self)
    {
        auto& input = *static_cast<Client*> (self);
        auto* buffer = input.library.portGetBuffer (input.port, numFrames);
        const auto count = input.library.midiEventCount (buffer);
        const auto rate = (double) input.library.sampleRate (input.client);
        const auto firstFrame = input.library.lastFrameTime (input.client);

        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;

            if (input.library.midiEventGet (&event, buffer, i) != 0 || event.size == 0)
                continue;

            if (event.buffer[0] == 0xf8 && event.size == 1 && rate > 0.0)
                input.tempo.clockTick ((double) (firstFrame + event.time) / rate, &input);
            else
                input.queue.push (event.buffer, event.size, event.time);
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
    // A device already playing need not send another change, so the state is checked once here.
    changeListenerCallback (&deviceManager);
}

JackMidiInput::~JackMidiInput()
{
    deviceManager.removeChangeListener (this);
    client = nullptr;
    deviceManager.removeAudioCallback (this);
}

// Open while a JACK device plays, closed otherwise; the queue is emptied for as long as the
// client can fill it.
void JackMidiInput::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool wanted = device != nullptr && device->isPlaying() && device->getTypeName() == "JACK";

    if (! wanted)
    {
        client = nullptr;
        deviceManager.removeAudioCallback (this);
    }
    else if (client == nullptr)
    {
        deviceManager.addAudioCallback (this);
        client = std::make_unique<Client> (queue, tempo);
    }
}

// The player took this period's MIDI already: what came is stamped so that the collector places
// it at its frame of the next period, as many samples after now as its frame.
void JackMidiInput::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                      int numOutputChannels, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

    if (const auto rate = sampleRate.load (std::memory_order_relaxed); rate > 0.0)
        queue.deliverTo (collector, juce::Time::getMillisecondCounterHiRes() * 0.001 + numSamples / rate, numSamples,
                         rate);
}

void JackMidiInput::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device->getCurrentSampleRate();
}
} // namespace dravik
