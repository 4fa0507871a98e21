#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace dravik
{
/** The standalone's tempo, which the synced LFO follows as it follows a host's: typed (20 to
    999 BPM), tapped (the average of the last four intervals; a pause of 2 s starts over, and
    taps closer than 60 ms are one), a MIDI clock (24 ticks a quarter note, averaged over a beat
    and smoothed, so a jittery clock does not wobble the sweep; each input counts its own ticks in
    its own time) or JACK's transport while it rolls. The last source heard is in charge: a clock
    with each tick, the transport when it starts rolling or changes its tempo. A clock that stops
    or a transport that halts leaves its last tempo. It reaches the plug-in through a play head of its own, whose song
    never plays, so the LFO runs on at the tempo and keeps its phase when the tempo changes.
    Typed and tapped on the message thread, clocked on a MIDI thread, transported on JACK's;
    read by the audio thread.
*/
class StandaloneTempo : public juce::AudioPlayHead
{
public:
    static constexpr double lowest = 20.0, highest = 999.0, initial = 120.0;
    static constexpr double restartSeconds = 2.0, sameTapSeconds = 0.06;

    static constexpr int ticksPerBeat = 24;
    static constexpr double clockLapseSeconds = 0.5; // a longer gap starts the clock's count over
    static constexpr int maxClocks = 4;              // inputs counted apart; a fifth replaces the least recent

    enum class Source
    {
        typed,
        tap,
        midiClock,
        jack
    };

    juce::Optional<PositionInfo> getPosition() const override;

    double getBpm() const noexcept { return bpm.load(); }
    Source getSource() const noexcept { return source.load(); }

    /** What the bar shows: "Typed 120 BPM", "Tap 92 BPM", "MIDI clock 128 BPM", "JACK 140 BPM". */
    juce::String describe() const;

    /** A typed tempo: a number from 20 to 999 sets it; anything else changes nothing. */
    bool type (const juce::String& text);

    /** A tap at a time in seconds; true once the taps set a tempo. */
    bool tap (double seconds);

    /** A MIDI clock tick (0xf8) at a time in seconds, from an input (only compared, never
        read): each input's ticks are counted apart, in the input's own time. */
    void clockTick (double seconds, const void* input);

    /** JACK's transport while it rolls, in each period: its beats per minute, of its beat type
        (4 for quarter notes, 8 for eighths). */
    void followTransport (double beatsPerMinute, double beatType) noexcept;

    /** JACK's transport is not rolling: when it rolls again, it leads again. */
    void transportHalted() noexcept { transportBpm = 0.0; }

private:
    void set (double newBpm, Source newSource) noexcept;

    std::atomic<double> bpm { initial };
    std::atomic<Source> source { Source::typed };

    // A clock: the time of each of the last beat's ticks from one input, in a ring.
    struct Clock
    {
        const void* input = nullptr;
        std::array<double, ticksPerBeat + 1> ticks {};
        int numTicks = 0, newestTick = -1;
        double bpm = 0.0;
        std::uint64_t heardAt = 0; // which tick of all was its last
    };

    Clock& clockFor (const void* input) noexcept;

    // The clocks, under a lock of their own (ticks come from the MIDI inputs' threads and JACK's).
    juce::SpinLock clockLock;
    std::array<Clock, maxClocks> clocks {};
    std::uint64_t ticksHeard = 0;

    double transportBpm = 0.0; // JACK's thread only

    std::array<double, 5> taps {};
    int numTaps = 0;
};
} // namespace dravik
