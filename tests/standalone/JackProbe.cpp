/*
 * Joins a named JACK server as a client, wires itself to another client's ports and exchanges
 * audio and MIDI with it. The calling thread leaves requests in member variables, and the process
 * callback on JACK's thread carries them out period by period. Atomics publish each request and
 * report its end: the caller writes the plain fields first, then sets the atomic the callback
 * looks at, and polls until it changes back. Sending and recording only make progress while the
 * client is active, and each wait ends at a deadline.
 */
#include "standalone/JackProbe.h"

#include <jack/midiport.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <thread>

namespace dravik::test
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // Counts on the steady clock, so a change of the system time neither shortens nor stretches a
    // wait.
    Clock::time_point deadlineAfter (double seconds)
    {
        return Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    }

    void pause()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
} // namespace

// Tries to open a client until the server accepts it or time runs out. On failure the client stays
// null, which isOpen() reports, and neither ports nor callback are set up.
JackProbe::JackProbe (const std::string& serverName, double secondsToWait)
{
    // Until the server is up every attempt fails, and libjack would say so each time.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});

    const auto deadline = deadlineAfter (secondsToWait);

    while (client == nullptr && Clock::now() < deadline)
    {
        jack_status_t status {};
        // JackServerName makes libjack read the extra last argument as the server's name;
        // JackNoStartServer makes the attempt fail, not launch a server, when none runs.
        client = jack_client_open ("dravik-probe", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                   serverName.c_str());
        if (client == nullptr)
            pause();
    }

    if (client == nullptr)
        return;

    const char* names[2][2] { { "out_1", "out_2" }, { "in_1", "in_2" } };
    for (int channel = 0; channel < 2; ++channel)
    {
        outputs[channel] = jack_port_register (client, names[0][channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        inputs[channel] = jack_port_register (client, names[1][channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    midiOutput = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

    // Set before activation, because from then on JACK calls process(), which uses the ports
    // registered above.
    jack_set_process_callback (client, processCallback, this);
    jack_activate (client);
}

JackProbe::~JackProbe()
{
    if (client != nullptr)
    {
        // Ends the calls to process() before the client and this object's members go.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

int JackProbe::getBufferSize() const
{
    return client != nullptr ? (int) jack_get_buffer_size (client) : 0;
}

int JackProbe::getSampleRate() const
{
    return client != nullptr ? (int) jack_get_sample_rate (client) : 0;
}

// The trailing colon in the pattern ends the client's name: "^Dravik Orrel:" matches "Dravik
// Orrel:in_1" but not "Dravik Orrel MIDI:midi_in", which would upset the count of four in
// connectTo().
std::vector<std::string> JackProbe::portsOf (const std::string& clientName) const
{
    std::vector<std::string> names;

    if (client == nullptr)
        return names;

    // jack_get_ports takes a regular expression: the client's name is matched literally.
    const auto pattern = "^" + std::regex_replace (clientName, std::regex (R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + ":";

    if (auto** ports = jack_get_ports (client, pattern.c_str(), nullptr, 0))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.emplace_back (*port);

        // The array is the caller's to free, through JACK's own function; the names were copied
        // out of it before.
        jack_free (ports);
    }

    return names;
}

// Writes a port's connections after its name, as in "dravik-probe:out_1 -> Dravik Orrel:in_1". A
// connection shows twice, once on the line of each of its ends.
std::string JackProbe::describeGraph() const
{
    std::string text;

    if (client == nullptr)
        return text;

    if (auto** ports = jack_get_ports (client, nullptr, nullptr, 0))
    {
        for (auto** port = ports; *port != nullptr; ++port)
        {
            text += *port;

            if (auto** connections = jack_port_get_all_connections (client, jack_port_by_name (client, *port)))
            {
                for (auto** other = connections; *other != nullptr; ++other)
                    text += std::string (" -> ") + *other;

                jack_free (connections);
            }

            text += '\n';
        }

        jack_free (ports);
    }

    return text;
}

bool JackProbe::connectTo (const std::string& clientName, double secondsToWait)
{
    const auto deadline = deadlineAfter (secondsToWait);

    // A client's ports show before the client is activated, and JACK refuses to connect the
    // ports of an inactive client: keep trying until every connection holds or time runs out.
    while (! (portsOf (clientName).size() == 4 && connectAll (clientName)))
    {
        if (Clock::now() >= deadline)
            return false;
        pause();
    }

    return true;
}

bool JackProbe::connectAll (const std::string& clientName)
{
    const auto connect = [this] (const std::string& source, const std::string& destination)
    {
        const auto result = jack_connect (client, source.c_str(), destination.c_str());
        // EEXIST means the two ports are connected already. Counting it as success lets a retry
        // pass the connections an earlier, half-finished attempt made.
        return result == 0 || result == EEXIST;
    };

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto suffix = std::to_string (channel + 1);

        if (! connect (jack_port_name (outputs[channel]), clientName + ":in_" + suffix) ||
            ! connect (clientName + ":out_" + suffix, jack_port_name (inputs[channel])))
            return false;
    }

    return true;
}

// Sizes the recording here, so that JACK's thread only copies into it, and arms last: once
// process() sees armed, the impulse, the buffers and the counters are ready.
bool JackProbe::sendAndRecord (const Impulse& impulseToSend, int numSamples, double secondsToWait)
{
    impulse = impulseToSend;
    for (auto& channel : recording)
        channel.assign ((size_t) numSamples, 0.0f);
    recordedSoFar = 0;
    done = false;
    armed = true;

    const auto deadline = deadlineAfter (secondsToWait);

    while (! done)
    {
        if (Clock::now() >= deadline)
        {
            // Periods that start after this leave the unfinished recording alone.
            armed = false;
            return false;
        }
        pause();
    }

    return true;
}

void JackProbe::playTone (double frequencyHz, float amplitude)
{
    // The phase advance per sample: 1500 Hz at 48000 Hz gives 2π/32, a cycle every 32 samples. It
    // is stored before the amplitude, so a tone starting from silence has its step ready.
    toneStep = 2.0 * 3.14159265358979323846 * frequencyHz / getSampleRate();
    toneAmplitude = amplitude;
}

// Connected already counts: the program may connect its MIDI input to the probe's output itself.
bool JackProbe::connectMidiTo (const std::string& destination)
{
    const auto result = jack_connect (client, jack_port_name (midiOutput), destination.c_str());
    return result == 0 || result == EEXIST;
}

bool JackProbe::sendController (const std::string& destination, int controller, int value, double secondsToWait)
{
    const auto deadline = deadlineAfter (secondsToWait);

    while (! connectMidiTo (destination))
    {
        if (Clock::now() >= deadline)
            return false;
        pause();
    }

    // Packs the three bytes into one atomic word, so JACK's thread can't see half a message.
    // Controller 11 with value 127 becomes 0x7f0bb0. The status byte keeps the word from being 0,
    // the mark for nothing pending, even for controller 0 with value 0.
    pendingController = 0xb0u | ((std::uint32_t) controller << 8) | ((std::uint32_t) value << 16);

    while (pendingController != 0)
    {
        if (Clock::now() >= deadline)
            return false;
        pause();
    }

    return true;
}

bool JackProbe::sendClock (const std::string& destination, double bpm, int beats, double secondsToWait)
{
    const auto deadline = deadlineAfter (secondsToWait);

    while (! connectMidiTo (destination))
    {
        if (Clock::now() >= deadline)
            return false;
        pause();
    }

    // At 150 BPM and 48000 Hz a tick comes every 60 / 150 / 24 * 48000 = 800 frames. The tick
    // count is set last, since it is what starts the ticks in process().
    framesPerTick = 60.0 / bpm / 24.0 * getSampleRate();
    nextTickFrame = 0.0;
    clockTicksLeft = beats * 24;

    while (clockTicksLeft > 0)
    {
        if (Clock::now() >= deadline)
            return false;
        pause();
    }

    return true;
}

bool JackProbe::rollTransport (double bpm)
{
    transportBpm = bpm;

    // The 0 asks for the role unconditionally, taking it over from any present timebase master.
    // The tempo is stored before, as the callback reads it.
    if (jack_set_timebase_callback (client, 0, timebaseCallback, this) != 0)
        return false;

    jack_transport_start (client);
    return true;
}

// Fills in a fixed position, bar 1 beat 1, whatever the frame: only the tempo carries information.
// The valid flag tells clients that these fields are filled.
void JackProbe::timebaseCallback (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* probe)
{
    position->valid = JackPositionBBT;
    position->bar = 1;
    position->beat = 1;
    position->tick = 0;
    position->bar_start_tick = 0.0;
    position->beats_per_bar = 4.0f;
    position->beat_type = 4.0f;
    position->ticks_per_beat = 1920.0;
    position->beats_per_minute = static_cast<JackProbe*> (probe)->transportBpm;
}

int JackProbe::processCallback (jack_nframes_t numFrames, void* probe)
{
    static_cast<JackProbe*> (probe)->process (numFrames);
    return 0;
}

// Runs once a period on JACK's thread. MIDI and tone go out whether or not a recording is armed;
// the impulse and the recording come last.
void JackProbe::process (jack_nframes_t numFrames)
{
    auto* midi = jack_port_get_buffer (midiOutput, numFrames);
    jack_midi_clear_buffer (midi);

    if (const auto message = pendingController.load(); message != 0)
    {
        const jack_midi_data_t bytes[3] { (jack_midi_data_t) (message & 0xff),
                                          (jack_midi_data_t) ((message >> 8) & 0xff),
                                          (jack_midi_data_t) ((message >> 16) & 0xff) };
        // A message that finds no room stays pending and is tried again next period. It goes in
        // before the clock ticks because JACK takes a buffer's events in order of time, and this
        // one is at frame 0.
        if (jack_midi_event_write (midi, 0, bytes, 3) == 0)
            pendingController = 0;
    }

    if (clockTicksLeft > 0)
    {
        const jack_midi_data_t tick = 0xf8;

        while (nextTickFrame < (double) numFrames && clockTicksLeft > 0)
        {
            jack_midi_event_write (midi, (jack_nframes_t) nextTickFrame, &tick, 1);
            nextTickFrame += framesPerTick;
            --clockTicksLeft;
        }

        // Makes the next tick's frame relative to the coming period. With 800 frames a tick and
        // periods of 256, the tick after frame 0 moves to 544, 288, then 32, and leaves in the
        // fourth period. The fraction is kept, so rounding down on writing does not add up to
        // drift.
        nextTickFrame -= (double) numFrames;
    }

    float* out[2];
    for (int channel = 0; channel < 2; ++channel)
    {
        out[channel] = static_cast<float*> (jack_port_get_buffer (outputs[channel], numFrames));
        // A port's buffer may hold old samples, so silence is written first; the tone then
        // replaces it and the impulse is added on top.
        std::memset (out[channel], 0, numFrames * sizeof (float));
    }

    if (const float amplitude = toneAmplitude; amplitude > 0.0f)
    {
        const double step = toneStep;

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            out[0][i] = out[1][i] = amplitude * (float) std::sin (tonePhase);
            // The phase carries over to the next period, so the sine has no jump at the boundary,
            // and wrapping it keeps it small however long the tone plays.
            tonePhase = std::fmod (tonePhase + step, 2.0 * 3.14159265358979323846);
        }
    }

    if (! armed || done)
        return;

    // True in the first period of a recording only, so sample 0 of the recording is frame 0 of the
    // period the impulse leaves in. Both offsets must be below the period's length.
    if (recordedSoFar == 0)
    {
        out[0][impulse.leftOffset] += impulse.left;
        out[1][impulse.rightOffset] += impulse.right;
    }

    // Cuts the last period to what still fits: 600 samples in periods of 256 are taken as 256, 256
    // and 88.
    const auto count = std::min ((size_t) numFrames, recording[0].size() - recordedSoFar);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[channel], numFrames));
        std::copy (in, in + count, recording[channel].begin() + (std::ptrdiff_t) recordedSoFar);
    }

    recordedSoFar += count;

    if (recordedSoFar == recording[0].size())
    {
        // Disarms before reporting the end. The other way round, the waiting thread could arm a
        // new recording in between and have it switched off here.
        armed = false;
        done = true;
    }
}
} // namespace dravik::test
