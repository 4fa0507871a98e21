#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace dravik
{
/** The standalone's tempo, which the synced LFO follows as it follows a host's: typed (20 to
    999 BPM), tapped (the average of the last four intervals; a pause of 2 s starts over, and
    taps closer than 60 ms are one), a MIDI clock (24 ticks a quarter note, averaged over a beat
    and smoothed, so a jittery clock does not wobble the sweep) or JACK's transport while it
    rolls. The last source heard is in charge; a clock that stops or a transport that halts
    leaves its last tempo. It reaches the plug-in through a play head of its own, whose song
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

    /** A MIDI clock tick (0xf8) at a time in seconds. */
    void clockTick (double seconds);

    /** JACK's transport tempo while it rolls. */
    void followTransport (double beatsPerMinute) noexcept;

private:
    void set (double newBpm, Source newSource) noexcept;

    std::atomic<double> bpm { initial };
    std::atomic<Source> source { Source::typed };

    // The clock: the time of each of the last beat's ticks, in a ring, under a lock of its own
    // (ticks come from the MIDI inputs' threads and JACK's).
    juce::SpinLock clockLock;
    std::array<double, ticksPerBeat + 1> ticks {};
    int numTicks = 0, newestTick = -1;
    double clockBpm = 0.0;

    std::array<double, 5> taps {};
    int numTaps = 0;
};
} // namespace dravik
