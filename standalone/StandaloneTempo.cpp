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

// Each input's clock in its own ring, and in its own time: two clocks, or one clock reaching the
// program by two ways, would otherwise mix their ticks and time bases.
StandaloneTempo::Clock& StandaloneTempo::clockFor (const void* input) noexcept
{
    auto* leastRecent = &clocks.front();

    for (auto& clock : clocks)
    {
        if (clock.input == input)
            return clock;

        if (clock.heardAt < leastRecent->heardAt)
            leastRecent = &clock;
    }

    *leastRecent = Clock {};
    leastRecent->input = input;
    return *leastRecent;
}

// The tempo of the last beat's ticks, smoothed so that a clock's jitter does not wobble the sweep:
// each tick moves the tempo a tenth of the way to what the last beat says. Ticks that share a
// time stamp (delivered together) count, and the beat's average spreads them.
void StandaloneTempo::clockTick (double seconds, const void* input)
{
    const juce::SpinLock::ScopedLockType lock (clockLock);
    auto& clock = clockFor (input);
    clock.heardAt = ++ticksHeard;
    const auto ringSize = (int) clock.ticks.size();

    if (clock.numTicks > 0)
    {
        const auto since = seconds - clock.ticks[(size_t) clock.newestTick];

        if (! (since >= 0.0) || since > clockLapseSeconds)
        {
            clock.numTicks = 0;
            clock.bpm = 0.0;
        }
    }

    clock.newestTick = (clock.newestTick + 1) % ringSize;
    clock.ticks[(size_t) clock.newestTick] = seconds;
    clock.numTicks = std::min (clock.numTicks + 1, ringSize);

    if (clock.numTicks < 3)
        return;

    const auto oldest = clock.ticks[(size_t) ((clock.newestTick - clock.numTicks + 1 + ringSize) % ringSize)];
    const auto tick = (seconds - oldest) / (double) (clock.numTicks - 1);

    if (! (tick > 0.0))
        return;

    const auto heard = 60.0 / (tick * ticksPerBeat);
    clock.bpm = clock.bpm > 0.0 ? clock.bpm + 0.1 * (heard - clock.bpm) : heard;
    set (clock.bpm, Source::midiClock);
}

// JACK counts beats of its own type; the plug-in counts quarter notes. A tempo heard already
// leaves a source heard since in charge.
void StandaloneTempo::followTransport (double beatsPerMinute, double beatType) noexcept
{
    const auto quarterNotes = beatsPerMinute * 4.0 / (beatType >= 1.0 && beatType <= 64.0 ? beatType : 4.0);

    if (! (std::isfinite (quarterNotes) && quarterNotes > 0.0) || juce::exactlyEqual (quarterNotes, transportBpm))
        return;

    transportBpm = quarterNotes;
    set (quarterNotes, Source::jack);
}
} // namespace dravik
