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

void EnvelopeFollower::process (const float* const* channels, int numChannels, int start, int count) noexcept
{
    const int end = start + count;
    numChannels = std::min (numChannels, 2);

    for (int i = start; i < end;)
    {
        // A whole stride at once where the chunk holds one, by integer comparisons, which the
        // compiler vectorises.
        if (heard == 0 && end - i >= stride && numChannels > 0)
        {
            const float* left = channels[0] + i;
            std::uint32_t most = 0;

            if (numChannels > 1)
            {
                const float* right = channels[1] + i;

                for (int k = 0; k < stride; ++k)
                {
                    const auto l = magnitudeBits (left[k]), r = magnitudeBits (right[k]);
                    const auto b = l > r ? l : r;
                    most = b > most ? b : most;
                }
            }
            else
            {
                for (int k = 0; k < stride; ++k)
                {
                    const auto b = magnitudeBits (left[k]);
                    most = b > most ? b : most;
                }
            }

            loudest = most;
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
