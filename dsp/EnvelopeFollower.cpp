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

// A one-pole with this coefficient covers 1 - 1/e of a step in exactly the given time.
double EnvelopeFollower::coefficientFor (float milliseconds, double rate) noexcept
{
    const double samples = std::max (1.0, (double) milliseconds * 0.001 * rate);
    return 1.0 - std::exp (-1.0 / samples);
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
