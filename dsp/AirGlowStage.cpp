#include "dsp/AirGlowStage.h"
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
    constexpr double airCornerHz = 7000.0;
    constexpr double airGlideSeconds = 0.004;
    constexpr double squareMeanSeconds = 0.05; // at twice the rate
    constexpr double glowMixGlideSeconds = 0.01;

    constexpr double kaiserBeta = 8.0;
    constexpr double kaiserNormaliser = 427.5641157217994; // I0 (kaiserBeta)

    constexpr float glowOnThreshold = 1.0e-4f;
    constexpr float glowDepth = 0.1f; // glow 1 adds a second harmonic of 0.05 x A^2 to a sine of amplitude A
    constexpr float squareCap = 4.0f; // squares a signal beyond ±2 as ±2, which bounds what glow adds
    constexpr float snapDistance = 1.0e-7f;

    // The air target is recomputed once every 16 samples, on the counter's low four bits.
    constexpr int targetIntervalMask = 15;
    constexpr int ringMask = AirGlowStage::numTaps - 1;

    // The modified Bessel function of the first kind, order 0, as its power series.
    double besselI0 (double z) noexcept
    {
        double sum = 1.0;
        double term = 1.0;

        for (int k = 1; k <= 31; ++k)
        {
            term *= z * z / (4.0 * k * k);
            sum += term;

            if (term < 1.0e-12 * sum)
                break;
        }

        return sum;
    }
} // namespace

//==============================================================================
void AirGlowStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : defaultSampleRate;

    for (auto& state : channelState)
        state.airCoef = onePoleCoefficient (airCornerHz, sampleRate);

    const auto rampSteps = (int) std::floor (smootherRampSeconds * sampleRate);

    for (auto* smoother : { &airSmoother, &glowSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (0.0f);
    }

    airGlide = timeConstantCoefficient (sampleRate * airGlideSeconds);
    glowEnvCoef = timeConstantCoefficient ((sampleRate * squareMeanSeconds) * 2.0);
    glowMixGlide = timeConstantCoefficient (sampleRate * glowMixGlideSeconds);

    designHalfband();
    reset();
}

void AirGlowStage::reset() noexcept
{
    for (auto* smoother : { &airSmoother, &glowSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());

    for (auto& state : channelState)
    {
        state.airState = 0.0f;
        state.airGain = 1.0f;
        state.upHistory.fill (0.0f);
        state.oddPhase.fill (0.0f);
        state.evenPhase.fill (0.0f);
        state.ringIndex = 0;
        state.squareMean = 0.0f;
        state.glowMix = 0.0f;
        state.glowWasOn = false;
        state.dryDelay.fill (0.0f);
        state.dryIndex = 0;
    }

    sampleCounter = 0;
}

void AirGlowStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int numActive = std::clamp (numChannels, 0, (int) channelState.size());

    for (int i = 0; i < numSamples; ++i)
    {
        if ((sampleCounter & targetIntervalMask) == 0)
        {
            airGainTarget = std::exp (airSmoother.getCurrentValue() * 0.115129255f);

            for (auto& state : channelState)
                if (std::abs (state.airGain - airGainTarget) < snapDistance)
                    state.airGain = airGainTarget;
        }

        sampleCounter = (int) ((std::uint32_t) sampleCounter + 1u);
        airSmoother.getNextValue();

        const float glow = glowSmoother.getNextValue();
        const bool glowOn = glow > glowOnThreshold;
        const float shaping = glowDepth * glow;

        for (int ch = 0; ch < numActive; ++ch)
            channels[ch][i] = processSample (channelState[(size_t) ch], channels[ch][i], glowOn, shaping);
    }

    flushStates (numActive);
}

//==============================================================================
void AirGlowStage::designHalfband() noexcept
{
    std::array<double, (size_t) numTaps> c {};
    double sum = 0.0;

    for (int i = 0; i < numTaps; ++i)
    {
        const int m = 2 * i - 15;
        const double x = m / 15.0;
        const double t = m * juce::MathConstants<double>::pi;
        const double s = std::sin (0.5 * t) / t;
        const double w = besselI0 (kaiserBeta * std::sqrt (std::max (1.0 - x * x, 0.0))) / kaiserNormaliser;
        c[(size_t) i] = w * s;
        sum += c[(size_t) i];
    }

    // Taps summing to 0.5 give unity gain at low frequencies both ways: 2 x 0.5 on
    // interpolation and 0.5 + the centre tap 0.5 on decimation.
    const double scale = 0.5 / sum;

    for (size_t i = 0; i < c.size(); ++i)
        halfband[i] = (float) (c[i] * scale);
}

float AirGlowStage::processSample (AirGlowChannel& state, float x, bool glowOn, float shaping) const noexcept
{
    state.airGain += (airGainTarget - state.airGain) * airGlide;

    const float lp = onePoleLowPass (x, state.airCoef, state.airState);
    const float y = x + (state.airGain - 1.0f) * (x - lp);

    // The dry path waits as long as the glow path takes, so the two always line up.
    state.dryDelay[(size_t) state.dryIndex] = y;
    const float dry = state.dryDelay[(size_t) ((state.dryIndex + 1) & ringMask)];
    state.dryIndex = (state.dryIndex + 1) & ringMask;

    if (! glowOn && ! (state.glowMix > glowOnThreshold))
    {
        state.glowWasOn = false;
        state.glowMix = 0.0f;
        return dry;
    }

    const float wet = glowSample (state, y, glowOn, shaping);
    return dry + (wet - dry) * state.glowMix;
}

float AirGlowStage::glowSample (AirGlowChannel& state, float y, bool glowOn, float shaping) const noexcept
{
    if (glowOn && ! state.glowWasOn)
    {
        state.upHistory.fill (0.0f);
        state.oddPhase.fill (0.0f);
        state.evenPhase.fill (0.0f);
        state.ringIndex = 0;
        state.squareMean = 0.0f;
    }

    state.glowWasOn = glowOn;
    state.glowMix += ((glowOn ? 1.0f : 0.0f) - state.glowMix) * glowMixGlide;

    const int now = state.ringIndex;
    const auto back = [now] (int delay) { return (size_t) ((now - delay) & ringMask); };

    state.upHistory[(size_t) now] = y;

    float interpolated = 0.0f;
    for (int j = 0; j < numTaps; ++j)
        interpolated += halfband[(size_t) j] * state.upHistory[back (j)];

    // At twice the rate the sequence runs ..., half, whole, ...: half lies half a sample earlier.
    const float half = 2.0f * interpolated;
    const float whole = state.upHistory[back (7)];

    const auto shape = [&state, shaping, this] (float u)
    {
        const float q = std::clamp (u * u, -squareCap, squareCap);
        state.squareMean += (q - state.squareMean) * glowEnvCoef;
        return u + shaping * (q - state.squareMean);
    };

    state.oddPhase[(size_t) now] = shape (half);
    state.evenPhase[(size_t) now] = shape (whole);

    float decimated = 0.0f;
    for (int j = 0; j < numTaps; ++j)
        decimated += halfband[(size_t) j] * state.oddPhase[back (j)];

    const float wet = decimated + 0.5f * state.evenPhase[back (8)];
    state.ringIndex = (now + 1) & ringMask;
    return wet;
}

void AirGlowStage::flushStates (int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& state = channelState[(size_t) ch];

        state.airState = flushedFilterState (state.airState);

        if (! std::isfinite (state.squareMean))
            state.squareMean = 0.0f;
    }
}
} // namespace dravik
