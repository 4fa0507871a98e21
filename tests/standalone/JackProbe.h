#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik::test
{
/** A JACK client of the test's own on a named server: it finds another client's ports,
    connects its two outputs to that client's inputs and that client's outputs to its own two
    inputs, sends an impulse on each channel and records what comes back.
*/
class JackProbe
{
public:
    /** Connects to the server, waiting up to the given time for it to accept clients. Never
        starts a server. */
    JackProbe (const std::string& serverName, double secondsToWait);
    ~JackProbe();

    bool isOpen() const noexcept { return client != nullptr; }
    int getBufferSize() const;
    int getSampleRate() const;

    /** The full names of the ports of a client ("Dravik Orrel:in_1" …). */
    std::vector<std::string> portsOf (const std::string& clientName) const;

    /** Every port on the server with what it is connected to, one per line: what a failure
        message needs to show a connection that was lost or never made. */
    std::string describeGraph() const;

    /** Waits up to the given time for the client to show four ports, then connects them. */
    bool connectTo (const std::string& clientName, double secondsToWait);

    struct Impulse
    {
        float left, right;
        int leftOffset, rightOffset; // within the period the impulses leave in
    };

    /** Sends the impulses at the start of a coming period and records both inputs from that
        period on. Returns false when the recording did not fill within the given time. */
    bool sendAndRecord (const Impulse&, int numSamples, double secondsToWait);

    const std::vector<float>& recorded (int channel) const { return recording[(size_t) channel]; }

    /** Plays a steady sine on both outputs from the next period on, until told another (an
        amplitude of 0 for silence), beneath any impulse sent. */
    void playTone (double frequencyHz, float amplitude);

    /** Connects the probe's MIDI output to a port (waiting for it to appear), sends a controller
        change on channel 1 at the start of a coming period and waits until it has gone out. */
    bool sendController (const std::string& destination, int controller, int value, double secondsToWait);

    /** Sends a MIDI clock (24 ticks a beat, each at its own frame) at a tempo to a port, for a
        number of beats, and waits until it has gone out. */
    bool sendClock (const std::string& destination, double bpm, int beats, double secondsToWait);

    /** Becomes the server's timebase master with a tempo, and rolls the transport. */
    bool rollTransport (double bpm);

private:
    bool connectAll (const std::string& clientName);
    bool connectMidiTo (const std::string& destination);

    static int processCallback (jack_nframes_t numFrames, void* probe);
    void process (jack_nframes_t numFrames);

    jack_client_t* client = nullptr;
    jack_port_t* outputs[2] {};
    jack_port_t* inputs[2] {};
    jack_port_t* midiOutput = nullptr;
    std::atomic<std::uint32_t> pendingController { 0 }; // status, controller, value; 0 for none
    std::atomic<int> clockTicksLeft { 0 };
    double framesPerTick = 0.0, nextTickFrame = 0.0; // set before clockTicksLeft, then the process thread's
    double transportBpm = 120.0;

    static void timebaseCallback (jack_transport_state_t, jack_nframes_t, jack_position_t*, int, void* probe);

    std::atomic<double> toneStep { 0.0 }; // radians a sample
    std::atomic<float> toneAmplitude { 0.0f };
    double tonePhase = 0.0; // the process thread's

    Impulse impulse {};
    std::vector<float> recording[2];
    size_t recordedSoFar = 0;
    std::atomic<bool> armed { false }, done { false };
};
} // namespace dravik::test
