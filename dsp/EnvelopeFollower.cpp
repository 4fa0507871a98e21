#include "dsp/EnvelopeFollower.h"

#include <algorithm>
#include <functional>

namespace dravik
{
void EnvelopeFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    attackMs = releaseMs = -1.0f;
    reset();
}

// A one-pole stepping once a stride with this coefficient covers 1 - 1/e of a step in the given
// time, to the stride.
double EnvelopeFollower::coefficientFor (float milliseconds, double rate) noexcept
{
    const double samples = std::max (1.0, (double) milliseconds * 0.001 * rate);
    return 1.0 - std::exp (-(double) stride / samples);
}

void EnvelopeFollower::setTimes (float newAttackMs, float newReleaseMs) noexcept
{
    // Exact comparison on purpose: any change of the setting recomputes its coefficient.
    if (! std::equal_to<float>() (newAttackMs, attackMs))
    {
        attackMs = newAttackMs;
        attackCoefficient = coefficientFor (std::clamp (attackMs, 1.0f, 200.0f), sampleRate);
    }

    if (! std::equal_to<float>() (newReleaseMs, releaseMs))
    {
        releaseMs = newReleaseMs;
        releaseCoefficient = coefficientFor (std::clamp (releaseMs, 10.0f, 2000.0f), sampleRate);
    }
}

// The loudest magnitude's bits of a stride from `start` on, four lanes at a time. Masked of their
// signs the bits are non-negative, so they compare as signed integers, which every vector unit
// can, in the same order as the magnitudes.
template <int numChannels>
std::uint32_t EnvelopeFollower::loudestOfStride (const float* const* channels, int start) noexcept
{
    using Lanes = std::int32_t __attribute__ ((vector_size (16)));
    constexpr int lanes = 4;
    static_assert (sizeof (Lanes) == lanes * sizeof (std::int32_t) && stride % lanes == 0);

    const auto louder = [] (Lanes a, Lanes b) { return a > b ? a : b; };
    const auto load = [] (const float* samples)
    {
        Lanes bits;
        std::memcpy (&bits, samples, sizeof (bits));
        return bits & 0x7fffffff;
    };

    Lanes most = load (channels[0] + start);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int k = ch == 0 ? lanes : 0; k < stride; k += lanes)
            most = louder (most, load (channels[ch] + start + k));
    }

    // Across the lanes: each half against the other, then each remaining pair.
#if defined(__clang__)
    most = louder (most, __builtin_shufflevector (most, most, 2, 3, 0, 1));
    most = louder (most, __builtin_shufflevector (most, most, 1, 0, 3, 2));
#else
    most = louder (most, __builtin_shuffle (most, Lanes { 2, 3, 0, 1 }));
    most = louder (most, __builtin_shuffle (most, Lanes { 1, 0, 3, 2 }));
#endif

    return (std::uint32_t) most[0];
}

void EnvelopeFollower::process (const float* const* channels, int numChannels, int start, int count) noexcept
{
    const int end = start + count;
    numChannels = std::min (numChannels, 2);

    for (int i = start; i < end;)
    {
        // A whole stride at once where the chunk holds one.
        if (heard == 0 && end - i >= stride && numChannels > 0)
        {
            loudest = numChannels > 1 ? loudestOfStride<2> (channels, i) : loudestOfStride<1> (channels, i);
            heard = stride;
            i += stride;
            step();
            continue;
        }

        // A stride that an earlier chunk began, or that this one ends in the middle of.
        std::uint32_t bits = 0;
        for (int ch = 0; ch < numChannels; ++ch)
            bits = std::max (bits, magnitudeBits (channels[ch][i]));

        float peak;
        std::memcpy (&peak, &bits, sizeof (peak));
        processSample (peak);
        ++i;
    }
}

void EnvelopeFollower::flushStates() noexcept
{
    if (! (levelDb >= (double) floorDb && levelDb <= (double) ceilingDb))
        levelDb = floorDb;
}

float EnvelopeFollower::pedalFor (float level, float sensitivityDb, bool down) noexcept
{
    const float p = std::clamp ((level + sensitivityDb - heelDb) / -heelDb, 0.0f, 1.0f);
    return down ? 1.0f - p : p;
}
} // namespace dravik
