/*
 * Holds one tempo that typing, tapping, a MIDI clock and JACK's transport can each replace. Each
 * works out its own figure and passes it to set(), which limits it and records the source. The
 * audio thread reads the result through getPosition() without taking the clock's lock.
 */
#include "standalone/StandaloneTempo.h"

#include <algorithm>
#include <cmath>

namespace dravik
{
juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneTempo::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm.load());
    info.setIsPlaying (false);
    return info;
}

juce::String StandaloneTempo::describe() const
{
    const auto value = getBpm();
    const auto shown = juce::String (value, std::abs (value - std::round (value)) < 0.05 ? 0 : 1);
    // The order must match Source, whose value is the index.
    const char* const names[] = { "Typed ", "Tap ", "MIDI clock ", "JACK " };
    return names[(int) getSource()] + shown + " BPM";
}

void StandaloneTempo::set (double newBpm, Source newSource) noexcept
{
    bpm = juce::jlimit (lowest, highest, newBpm);
    source = newSource;
}

bool StandaloneTempo::type (const juce::String& text)
{
    const auto trimmed = text.trim();

    // A lone point passes here but reads as 0, which the range check below refuses.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") ||
        trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.'))
        return false;

    const auto value = trimmed.getDoubleValue();

    if (! (value >= lowest && value <= highest))
        return false;

    set (value, Source::typed);
    return true;
}

bool StandaloneTempo::tap (double seconds)
{
    if (numTaps > 0)
    {
        const auto since = seconds - taps[(size_t) numTaps - 1];

        // An ignored tap is not stored, so the next one is still measured from the last tap that
        // counted.
        if (since >= 0.0 && since < sameTapSeconds)
            return false;

        if (since < 0.0 || since > restartSeconds)
            numTaps = 0;
    }

    if (numTaps == (int) taps.size())
    {
        std::copy (taps.begin() + 1, taps.end(), taps.begin());
        --numTaps;
    }

    taps[(size_t) numTaps++] = seconds;

    if (numTaps < 2)
        return false;

    // The whole span over its intervals: taps at 0, 0.5, 1.0, 1.5 and 2.0 s give 2.0 / 4 = 0.5 s a
    // beat, so 120 BPM.
    const auto beat = (taps[(size_t) numTaps - 1] - taps[0]) / (double) (numTaps - 1);
    set (60.0 / beat, Source::tap);
    return true;
}

// The tempo of the last beat's ticks, smoothed so that a clock's jitter does not wobble the sweep:
// each tick moves the tempo a tenth of the way to what the last beat says.
void StandaloneTempo::clockTick (double seconds)
{
    const juce::SpinLock::ScopedLockType lock (clockLock);

    if (numTicks > 0)
    {
        const auto since = seconds - ticks[(size_t) newestTick];

        // A repeated or backward time also starts over, which keeps the tick length worked out
        // below above zero.
        if (! (since > 0.0) || since > clockLapseSeconds)
        {
            numTicks = 0;
            clockBpm = 0.0;
        }
    }

    newestTick = (newestTick + 1) % (int) ticks.size();
    ticks[(size_t) newestTick] = seconds;
    numTicks = std::min (numTicks + 1, (int) ticks.size());

    if (numTicks < 3)
        return;

    // Once the ring is full this is the slot after the newest: with 25 slots and newestTick 3, (3
    // - 25 + 1 + 25) % 25 = 4.
    const auto oldest = ticks[(size_t) ((newestTick - numTicks + 1 + (int) ticks.size()) % (int) ticks.size())];
    const auto tick = (seconds - oldest) / (double) (numTicks - 1);
    const auto heard = 60.0 / (tick * ticksPerBeat);

    // The first figure after a restart is taken whole; after that, 120 with 130 heard gives 121.
    clockBpm = clockBpm > 0.0 ? clockBpm + 0.1 * (heard - clockBpm) : heard;
    set (clockBpm, Source::midiClock);
}

void StandaloneTempo::followTransport (double beatsPerMinute) noexcept
{
    if (std::isfinite (beatsPerMinute) && beatsPerMinute > 0.0)
        set (beatsPerMinute, Source::jack);
}
} // namespace dravik
