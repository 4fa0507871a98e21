#include "dsp/ElectronicsStage.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dravik
{
namespace
{
    constexpr double defaultSampleRate = 48000.0;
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
    constexpr float snapDistance = 1.0e-7f;

    // Targets are recomputed once every 16 samples, on the counter's low four bits.
    constexpr int targetInterval = 16;
    constexpr int targetIntervalMask = targetInterval - 1;

    float gainFromDb (float db) noexcept
    {
        return std::exp (db * 0.115129255f);
    }

    void snapToTarget (float& gain, float target) noexcept
    {
        if (std::abs (gain - target) < snapDistance)
            gain = target;
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
} // namespace

//==============================================================================
void ElectronicsStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : defaultSampleRate;

    circuit.weightCoef = onePoleCoefficient (weightCornerHz, sampleRate);
    circuit.topCoef = onePoleCoefficient (topCornerHz, sampleRate);
    circuit.depthCoef = onePoleCoefficient (depthCornerHz, sampleRate);
    circuit.presenceCoef = onePoleCoefficient (presenceCornerHz, sampleRate);

    const auto rampSteps = (int) std::floor (smootherRampSeconds * sampleRate);

    for (auto* smoother : { &ironSmoother, &sagSmoother, &presenceSmoother, &depthSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (0.0f);
    }

    circuit.ironAttack = timeConstantCoefficient (sampleRate * ironAttackSeconds);
    circuit.ironRelease = timeConstantCoefficient (sampleRate * ironReleaseSeconds);
    circuit.sagAttack = timeConstantCoefficient (sampleRate * sagAttackSeconds);
    sagReleaseQuiet = timeConstantCoefficient (sampleRate * sagReleaseQuietSeconds);
    sagReleaseLoud = timeConstantCoefficient (sampleRate * sagReleaseLoudSeconds);
    circuit.gainGlide = timeConstantCoefficient (sampleRate * gainGlideSeconds);
    circuit.sagGlide = timeConstantCoefficient (sampleRate * sagGlideSeconds);

    clearSignalState();
}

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
    for (int start = 0; start < numSamples;)
    {
        if ((sampleCounter & targetIntervalMask) == 0)
            updateTargets();

        // A run lasts up to the next target update. The count runs on for the life of the
        // stage; wrapping through unsigned keeps the 16-sample phase continuous without
        // signed overflow.
        const int n = std::min (numSamples - start, targetInterval - (sampleCounter & targetIntervalMask));
        sampleCounter = (int) ((std::uint32_t) sampleCounter + (std::uint32_t) n);

        // The smoothers step once per sample; only the target updates read them.
        for (auto* smoother : { &ironSmoother, &sagSmoother, &presenceSmoother, &depthSmoother })
            for (int i = 0; i < n; ++i)
                smoother->getNextValue();

        processRun (samples + start, n);
        start += n;
    }

    flushStates();
}

void ElectronicsStage::processRun (float* samples, int numSamples) noexcept
{
    auto local = circuit;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = local.processSample (samples[i]);

    circuit = local;
}

float ElectronicsStage::Circuit::processSample (float s) noexcept
{
    const float level = std::abs (s);
    ironEnvelope += (level - ironEnvelope) * (level > ironEnvelope ? ironAttack : ironRelease);

    weightGain += (weightTarget - weightGain) * gainGlide;
    topGain += (topTarget - topGain) * gainGlide;

    const float lp1 = onePoleLowPass (s, weightCoef, weightState);
    const float y1 = s + (weightGain - 1.0f) * lp1;

    const float lp2 = onePoleLowPass (y1, topCoef, topState);
    const float y2 = y1 + (topGain - 1.0f) * (y1 - lp2);

    const float shapedLevel = std::abs (y2);
    sagEnvelope += (shapedLevel - sagEnvelope) * (shapedLevel > sagEnvelope ? sagAttack : sagRelease);

    sagGain += (sagTarget - sagGain) * sagGlide;
    const float y3 = sagGain * y2;

    depthGain += (depthTarget - depthGain) * gainGlide;
    presenceGain += (presenceTarget - presenceGain) * gainGlide;

    const float lp3 = onePoleLowPass (y3, depthCoef, depthState);
    const float y4 = y3 + (depthGain - 1.0f) * lp3;

    const float lp4 = onePoleLowPass (y4, presenceCoef, presenceState);
    return y4 + (presenceGain - 1.0f) * (y4 - lp4);
}

//==============================================================================
void ElectronicsStage::updateTargets() noexcept
{
    const float iron = ironSmoother.getCurrentValue();
    const float sag = sagSmoother.getCurrentValue();
    const float presence = presenceSmoother.getCurrentValue();
    const float depth = depthSmoother.getCurrentValue();

    const float ironLoudness = circuit.ironEnvelope / (circuit.ironEnvelope + halfLoudnessLevel);
    const float sagLoudness = circuit.sagEnvelope / (circuit.sagEnvelope + halfLoudnessLevel);

    // Louder playing gets less low boost and more top cut, like a transformer nearing saturation.
    const float weightDb = iron >= 0.0f ? ironLowBoostDb - ironLowBoostLoudDropDb * ironLoudness : ironLowBoostDb;
    circuit.weightTarget = gainFromDb (iron * weightDb);
    circuit.topTarget = gainFromDb ((0.5f * ironLoudness + 0.5f) * (-ironTopCutDb * std::max (iron, 0.0f)));
    circuit.sagTarget = gainFromDb (std::clamp (-sag * sagRangeDb * sagLoudness, -sagRangeDb, sagRangeDb));

    // A loud signal lets the sag recover more slowly, as a drained supply would.
    circuit.sagRelease = sagReleaseQuiet + (sagReleaseLoud - sagReleaseQuiet) * sagLoudness;

    circuit.depthTarget = gainFromDb (depth);
    circuit.presenceTarget = gainFromDb (presence);

    snapToTarget (circuit.weightGain, circuit.weightTarget);
    snapToTarget (circuit.topGain, circuit.topTarget);
    snapToTarget (circuit.sagGain, circuit.sagTarget);
    snapToTarget (circuit.depthGain, circuit.depthTarget);
    snapToTarget (circuit.presenceGain, circuit.presenceTarget);
}

void ElectronicsStage::clearSignalState() noexcept
{
    circuit.weightState = circuit.topState = circuit.depthState = circuit.presenceState = 0.0f;
    circuit.ironEnvelope = circuit.sagEnvelope = 0.0f;

    circuit.weightGain = circuit.topGain = circuit.depthGain = circuit.presenceGain = 1.0f;
    circuit.weightTarget = circuit.topTarget = circuit.depthTarget = circuit.presenceTarget = 1.0f;
    circuit.sagGain = circuit.sagTarget = 1.0f;
}

void ElectronicsStage::flushStates() noexcept
{
    circuit.weightState = flushedFilterState (circuit.weightState);
    circuit.topState = flushedFilterState (circuit.topState);
    circuit.depthState = flushedFilterState (circuit.depthState);
    circuit.presenceState = flushedFilterState (circuit.presenceState);

    circuit.ironEnvelope = finiteOr (circuit.ironEnvelope, 0.0f);
    circuit.sagEnvelope = finiteOr (circuit.sagEnvelope, 0.0f);

    // A non-finite envelope turns the next targets, and through their glides the gains,
    // non-finite too; without this the channel would put out NaN for good.
    for (auto* gain : { &circuit.weightGain, &circuit.topGain, &circuit.depthGain, &circuit.presenceGain,
                        &circuit.sagGain, &circuit.weightTarget, &circuit.topTarget, &circuit.depthTarget,
                        &circuit.presenceTarget, &circuit.sagTarget })
        *gain = finiteOr (*gain, 1.0f);

    circuit.sagRelease = finiteOr (circuit.sagRelease, sagReleaseQuiet);
}
} // namespace dravik
