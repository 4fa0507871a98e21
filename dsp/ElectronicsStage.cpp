#include "dsp/ElectronicsStage.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik
{
namespace
{
    constexpr double smootherRampSeconds = 0.03;

    constexpr double weightCornerHz = 95.0;
    constexpr double topCornerHz = 7000.0;
    constexpr double depthCornerHz = 90.0;
    constexpr double presenceCornerHz = 3500.0;

    constexpr double ironAttackSeconds = 0.005;
    constexpr double ironReleaseSeconds = 0.15;
    constexpr double sagAttackSeconds = 0.018;
    constexpr double sagReleaseQuietSeconds = 0.09;
    constexpr double sagReleaseLoudSeconds = 0.32;
    constexpr double gainGlideSeconds = 0.004;
    constexpr double sagGlideSeconds = 0.008;

    constexpr float halfLoudnessLevel = 0.08f; // envelope at which iron and sag are half way to loud
    constexpr float ironLowBoostDb = 3.5f;
    constexpr float ironLowBoostLoudDropDb = 1.8f;
    constexpr float ironTopCutDb = 1.4f;
    constexpr float sagRangeDb = 3.0f;

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
} // namespace

//==============================================================================
void ElectronicsStage::prepare (double newSampleRate) noexcept
{
    sampleRate = usableSampleRate (newSampleRate);

    coefficients.weight = onePoleCoefficient (weightCornerHz, sampleRate);
    coefficients.top = onePoleCoefficient (topCornerHz, sampleRate);
    coefficients.depth = onePoleCoefficient (depthCornerHz, sampleRate);
    coefficients.presence = onePoleCoefficient (presenceCornerHz, sampleRate);

    const auto rampSteps = (int) std::floor (smootherRampSeconds * sampleRate);

    for (auto* smoother : { &ironSmoother, &sagSmoother, &presenceSmoother, &depthSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (0.0f);
    }

    smoothersSteppedAt = targetClock.samplesCounted();

    coefficients.ironAttack = timeConstantCoefficient (sampleRate * ironAttackSeconds);
    coefficients.ironRelease = timeConstantCoefficient (sampleRate * ironReleaseSeconds);
    coefficients.sagAttack = timeConstantCoefficient (sampleRate * sagAttackSeconds);
    sagReleaseQuiet = timeConstantCoefficient (sampleRate * sagReleaseQuietSeconds);
    sagReleaseLoud = timeConstantCoefficient (sampleRate * sagReleaseLoudSeconds);
    coefficients.gainGlide = timeConstantCoefficient (sampleRate * gainGlideSeconds);
    coefficients.sagGlide = timeConstantCoefficient (sampleRate * sagGlideSeconds);

    clearSignalState();
}

// Clears filters, envelopes and gains but leaves the smoothers where they are, so the control
// settings survive and the gains glide back to them from unity.
void ElectronicsStage::reset() noexcept
{
    clearSignalState();
}

void ElectronicsStage::setTargets (float iron, float sag, float presence, float depth) noexcept
{
    // A new ramp starts from where the smoother stands after every sample played so far.
    stepSmoothers();

    ironSmoother.setTargetValue (std::clamp (iron, -1.0f, 1.0f));
    sagSmoother.setTargetValue (std::clamp (sag, -1.0f, 1.0f));
    presenceSmoother.setTargetValue (std::clamp (presence, -6.0f, 6.0f));
    depthSmoother.setTargetValue (std::clamp (depth, -6.0f, 6.0f));
}

void ElectronicsStage::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);

    // A caller that uses processSample() directly skips this loop and has to call endBlock()
    // itself.
    endBlock();
}

//==============================================================================
void ElectronicsStage::stepSmoothers() noexcept
{
    // One step for every sample the clock has counted since.
    const auto due = targetClock.samplesCounted() - smoothersSteppedAt;

    for (auto* smoother : { &ironSmoother, &sagSmoother, &presenceSmoother, &depthSmoother })
        for (std::uint32_t i = 0; i < due && smoother->isSmoothing(); ++i)
            smoother->getNextValue();

    smoothersSteppedAt = targetClock.samplesCounted();
}

float ElectronicsStage::GainFromDb::operator() (float newDb) noexcept
{
    // Told apart by their bits, so that -0 and 0, and any two NaNs, each get their own.
    if (std::memcmp (&newDb, &db, sizeof (db)) != 0)
    {
        db = newDb;
        gain = gainFromDb (newDb);
    }

    return gain;
}

void ElectronicsStage::updateTargets() noexcept
{
    auto& c = circuit;
    const float iron = ironSmoother.getCurrentValue();
    const float sag = sagSmoother.getCurrentValue();
    const float presence = presenceSmoother.getCurrentValue();
    const float depth = depthSmoother.getCurrentValue();

    const float ironLoudness = c.ironEnvelope / (c.ironEnvelope + halfLoudnessLevel);
    const float sagLoudness = c.sagEnvelope / (c.sagEnvelope + halfLoudnessLevel);

    // Louder playing gets less low boost and more top cut, like a transformer nearing saturation.
    const float weightDb = iron >= 0.0f ? ironLowBoostDb - ironLowBoostLoudDropDb * ironLoudness : ironLowBoostDb;
    c.weightTarget = weightGainFromDb (iron * weightDb);
    c.topTarget = topGainFromDb ((0.5f * ironLoudness + 0.5f) * (-ironTopCutDb * std::max (iron, 0.0f)));
    c.sagTarget = sagGainFromDb (std::clamp (-sag * sagRangeDb * sagLoudness, -sagRangeDb, sagRangeDb));

    // A loud signal lets the sag recover more slowly, as a drained supply would.
    c.sagRelease = sagReleaseQuiet + (sagReleaseLoud - sagReleaseQuiet) * sagLoudness;

    c.depthTarget = depthGainFromDb (depth);
    c.presenceTarget = presenceGainFromDb (presence);

    snapToTarget (c.weightGain, c.weightTarget);
    snapToTarget (c.topGain, c.topTarget);
    snapToTarget (c.sagGain, c.sagTarget);
    snapToTarget (c.depthGain, c.depthTarget);
    snapToTarget (c.presenceGain, c.presenceTarget);
    updateSettled();
}

// A glide whose gain is on its target adds exactly nothing until the targets move again.
void ElectronicsStage::updateSettled() noexcept
{
    const auto onTarget = [] (float gain, float target)
    { return juce::exactlyEqual (gain, target) && std::isfinite (gain); };

    const auto& c = circuit;
    settled = onTarget (c.weightGain, c.weightTarget) && onTarget (c.topGain, c.topTarget) &&
              onTarget (c.sagGain, c.sagTarget) && onTarget (c.depthGain, c.depthTarget) &&
              onTarget (c.presenceGain, c.presenceTarget);
}

void ElectronicsStage::clearSignalState() noexcept
{
    // The sag's release is not signal memory: it stays as the last targets set it.
    const float sagRelease = circuit.sagRelease;
    circuit = {};
    circuit.sagRelease = sagRelease;
    updateSettled();
}

void ElectronicsStage::flushStates() noexcept
{
    auto& c = circuit;
    c.weightState = flushedFilterState (c.weightState);
    c.topState = flushedFilterState (c.topState);
    c.depthState = flushedFilterState (c.depthState);
    c.presenceState = flushedFilterState (c.presenceState);

    c.ironEnvelope = finiteOr (c.ironEnvelope, 0.0f);
    c.sagEnvelope = finiteOr (c.sagEnvelope, 0.0f);

    // A non-finite envelope turns the next targets, and through their glides the gains,
    // non-finite too; without this the channel would put out NaN for good.
    for (auto* gain : { &c.weightGain, &c.topGain, &c.depthGain, &c.presenceGain, &c.sagGain, &c.weightTarget,
                        &c.topTarget, &c.depthTarget, &c.presenceTarget, &c.sagTarget })
        *gain = finiteOr (*gain, 1.0f);

    c.sagRelease = finiteOr (c.sagRelease, sagReleaseQuiet);
    updateSettled();
}
} // namespace dravik
