/*
 * Turns four user controls and two running envelopes into the gain targets of a one-channel
 * circuit. setTargets() aims the smoothers, and every 16 samples updateTargets() combines their
 * current values with the envelopes. The per-sample circuit glides its gains toward those targets
 * and moves the envelopes in turn, so level feeds back into the next set of targets. prepare() has
 * to run first, since the filter coefficients are zero until then, and each block ends with
 * flushStates().
 */
#include "dsp/ElectronicsStage.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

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

    weightCoef = onePoleCoefficient (weightCornerHz, sampleRate);
    topCoef = onePoleCoefficient (topCornerHz, sampleRate);
    depthCoef = onePoleCoefficient (depthCornerHz, sampleRate);
    presenceCoef = onePoleCoefficient (presenceCornerHz, sampleRate);

    // The smoothers advance once per sample, so the ramp is counted in samples: 0.03 s at 48 kHz
    // gives 1440 steps.
    const auto rampSteps = (int) std::floor (smootherRampSeconds * sampleRate);

    for (auto* smoother : { &ironSmoother, &sagSmoother, &presenceSmoother, &depthSmoother })
    {
        smoother->reset (rampSteps);
        // Zero is neutral for all four controls (0 dB, or no iron or sag), so settings given after
        // prepare() ramp in from an uncoloured sound.
        smoother->setCurrentAndTargetValue (0.0f);
    }

    ironAttack = timeConstantCoefficient (sampleRate * ironAttackSeconds);
    ironRelease = timeConstantCoefficient (sampleRate * ironReleaseSeconds);
    sagAttack = timeConstantCoefficient (sampleRate * sagAttackSeconds);
    sagReleaseQuiet = timeConstantCoefficient (sampleRate * sagReleaseQuietSeconds);
    sagReleaseLoud = timeConstantCoefficient (sampleRate * sagReleaseLoudSeconds);
    gainGlide = timeConstantCoefficient (sampleRate * gainGlideSeconds);
    sagGlide = timeConstantCoefficient (sampleRate * sagGlideSeconds);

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
void ElectronicsStage::updateTargets() noexcept
{
    const float iron = ironSmoother.getCurrentValue();
    const float sag = sagSmoother.getCurrentValue();
    const float presence = presenceSmoother.getCurrentValue();
    const float depth = depthSmoother.getCurrentValue();

    // Both envelopes follow magnitudes and so stay at or above zero, which keeps the divisor at
    // 0.08 or more. The result runs from 0 in silence through 0.5 at 0.08 toward 1.
    const float ironLoudness = ironEnvelope / (ironEnvelope + halfLoudnessLevel);
    const float sagLoudness = sagEnvelope / (sagEnvelope + halfLoudnessLevel);

    // Louder playing gets less low boost and more top cut, like a transformer nearing saturation.
    const float weightDb = iron >= 0.0f ? ironLowBoostDb - ironLowBoostLoudDropDb * ironLoudness : ironLowBoostDb;
    // With iron at 1 and loudness 0.5 the boost is 3.5 - 1.8 * 0.5 = 2.6 dB. Negative iron cuts
    // the lows by up to 3.5 dB whatever the level.
    weightTarget = gainFromDb (iron * weightDb);
    // Half the cut is there even in silence: full iron gives -0.7 dB, growing toward -1.4 dB when
    // loud. Zero or negative iron leaves the top alone.
    topTarget = gainFromDb ((0.5f * ironLoudness + 0.5f) * (-ironTopCutDb * std::max (iron, 0.0f)));
    // Positive sag turns loud playing down and negative sag turns it up; sag 1 at loudness 0.5
    // gives -1.5 dB.
    sagTarget = gainFromDb (std::clamp (-sag * sagRangeDb * sagLoudness, -sagRangeDb, sagRangeDb));

    // A loud signal lets the sag recover more slowly, as a drained supply would.
    sagRelease = sagReleaseQuiet + (sagReleaseLoud - sagReleaseQuiet) * sagLoudness;

    depthTarget = gainFromDb (depth);
    presenceTarget = gainFromDb (presence);

    snapToTarget (weightGain, weightTarget);
    snapToTarget (topGain, topTarget);
    snapToTarget (sagGain, sagTarget);
    snapToTarget (depthGain, depthTarget);
    snapToTarget (presenceGain, presenceTarget);
}

void ElectronicsStage::clearSignalState() noexcept
{
    weightState = topState = depthState = presenceState = 0.0f;
    ironEnvelope = sagEnvelope = 0.0f;

    weightGain = topGain = depthGain = presenceGain = 1.0f;
    weightTarget = topTarget = depthTarget = presenceTarget = 1.0f;
    sagGain = sagTarget = 1.0f;
}

void ElectronicsStage::flushStates() noexcept
{
    weightState = flushedFilterState (weightState);
    topState = flushedFilterState (topState);
    depthState = flushedFilterState (depthState);
    presenceState = flushedFilterState (presenceState);

    ironEnvelope = finiteOr (ironEnvelope, 0.0f);
    sagEnvelope = finiteOr (sagEnvelope, 0.0f);

    // A non-finite envelope turns the next targets, and through their glides the gains,
    // non-finite too; without this the channel would put out NaN for good.
    for (auto* gain : { &weightGain, &topGain, &depthGain, &presenceGain, &sagGain, &weightTarget, &topTarget,
                        &depthTarget, &presenceTarget, &sagTarget })
        *gain = finiteOr (*gain, 1.0f);

    // sagRelease is blended from sagLoudness, so a bad envelope spoils it too, and it would then
    // spoil the envelope again on the next falling sample.
    sagRelease = finiteOr (sagRelease, sagReleaseQuiet);
}
} // namespace dravik
