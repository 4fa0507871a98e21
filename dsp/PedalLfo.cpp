#include "dsp/PedalLfo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dravik
{
namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double pi = 3.141592653589793;
    constexpr double lowestBpm = 20.0, highestBpm = 999.0;

    // Farther from zero than any song reaches; a position beyond it is not trusted.
    constexpr double largestQuarterNotes = 1.0e9;
} // namespace

double PedalLfo::syncedCycleQuarterNotes (int syncIndex) noexcept
{
    // "Off", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4 T", "1/8 T", "1/16 T":
    // a note value is its length in quarter notes, a triplet two thirds of it.
    static constexpr std::array<double, 11> lengths { 0.0, 16.0, 8.0,       4.0,       2.0,      1.0,
                                                      0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };
    return syncIndex >= 0 && syncIndex < (int) lengths.size() ? lengths[(size_t) syncIndex] : 0.0;
}

void PedalLfo::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void PedalLfo::reset() noexcept
{
    phase = 0.0;
    cycle = 0;
    bpm = defaultBpm;
}

void PedalLfo::beginBlock (float rateHz, int syncIndex, Shape newShape, const Transport& transport) noexcept
{
    shape = newShape;

    // A host that sends no tempo, or one no song has, leaves the last good tempo in charge.
    if (transport.hasTempo && transport.bpm >= lowestBpm && transport.bpm <= highestBpm)
        bpm = transport.bpm;

    const double cycleQuarterNotes = syncedCycleQuarterNotes (syncIndex);

    if (cycleQuarterNotes <= 0.0)
    {
        increment = (double) std::clamp (rateHz, 0.05f, 10.0f) / sampleRate;
        return;
    }

    increment = bpm / 60.0 / cycleQuarterNotes / sampleRate;

    if (transport.isPlaying && transport.hasPosition && std::abs (transport.quarterNotes) < largestQuarterNotes)
    {
        const double cycles = transport.quarterNotes / cycleQuarterNotes;
        const double whole = std::floor (cycles);
        cycle = (std::int64_t) whole;
        phase = cycles - whole;
    }
}

float PedalLfo::next (int samplesToAdvance) noexcept
{
    const float value = valueAt (phase);

    phase += increment * samplesToAdvance;

    if (phase >= 1.0)
    {
        const double whole = std::floor (phase);
        cycle += (std::int64_t) whole;
        phase -= whole;
    }

    return value;
}

float PedalLfo::valueAt (double p) const noexcept
{
    switch (shape)
    {
    case Shape::triangle:
        return (float) (p < 0.5 ? 2.0 * p : 2.0 - 2.0 * p);

    case Shape::random:
    {
        // From the previous cycle's target to this cycle's along half a cosine: the glide
        // ends where the next one starts, so the pedal never jumps.
        const double from = randomTarget (cycle - 1);
        const double to = randomTarget (cycle);
        return (float) (from + (to - from) * (0.5 - 0.5 * std::cos (pi * p)));
    }

    case Shape::sine:
    default:
        return (float) (0.5 - 0.5 * std::cos (twoPi * p));
    }
}

// The target of a cycle depends on its number alone, so a bounce from the same song
// position gives the same sweep.
float PedalLfo::randomTarget (std::int64_t cycleIndex) noexcept
{
    auto z = (std::uint64_t) cycleIndex + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (float) ((double) (z >> 11) * (1.0 / 9007199254740992.0));
}
} // namespace dravik
