#include "dsp/AirGlowStage.h"
#include "dsp/OnePole.h"
#include "dsp/StageControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik
{
namespace
{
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
    sampleRate = usableSampleRate (newSampleRate);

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
        state.dryHistory.fill (0.0f);
        clearGlow (state);
        state.glowMix = 0.0f;
        state.glowWasOn = false;
    }

    targetClock.reset();
}

void AirGlowStage::clearGlow (AirGlowChannel& state) noexcept
{
    state.upHistory.fill (0.0f);
    state.oddHistory.fill (0.0f);
    state.evenHistory.fill (0.0f);
    state.squareMean = 0.0f;
}

void AirGlowStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int numActive = std::clamp (numChannels, 0, (int) channelState.size());
    ChunkControls controls;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        bool steady = controlsAreSteady();

        for (int ch = 0; ch < numActive; ++ch)
            steady = steady && isSteady (channelState[(size_t) ch]);

        if (steady)
        {
            advanceSteadyControls (n, numActive);

            for (int ch = 0; ch < numActive; ++ch)
                processSteadyChunk (channelState[(size_t) ch], channels[ch] + start, n);

            continue;
        }

        advanceControls (controls, n, numActive);

        for (int ch = 0; ch < numActive; ++ch)
            processChunk (channelState[(size_t) ch], channels[ch] + start, n, controls);
    }

    flushStates (numActive);
}

// Neither smoother moving, glow off, and the air target already what the air setting gives:
// every sample of the chunk would get the same controls.
bool AirGlowStage::controlsAreSteady() const noexcept
{
    const float airDb = airSmoother.getCurrentValue();

    return ! airSmoother.isSmoothing() && ! glowSmoother.isSmoothing() &&
           ! (glowSmoother.getTargetValue() > glowOnThreshold) &&
           std::memcmp (&airDb, &airTargetDb, sizeof (airDb)) == 0;
}

// A channel on its air target with its glow faded out: neither glides within a steady chunk.
bool AirGlowStage::isSteady (const AirGlowChannel& state) const noexcept
{
    return juce::exactlyEqual (state.airGain, airGainTarget) && std::isfinite (state.airGain) &&
           ! (state.glowMix > glowOnThreshold);
}

// What advanceControls() does over a steady chunk: the smoothers stand still, and each renewal of
// the air target gives the target it already is, so a channel that is not playing is snapped to
// it once (a second snap to the same target changes nothing).
void AirGlowStage::advanceSteadyControls (int numSamples, int numActive) noexcept
{
    const bool renews = targetClock.isDue() || targetClock.samplesToNextDue() < numSamples;
    targetClock.advance (numSamples);

    if (renews)
        for (size_t ch = (size_t) numActive; ch < channelState.size(); ++ch)
            snapToTarget (channelState[ch].airGain, airGainTarget);
}

// The smoothers move once per sample whatever the channel count; the air target follows
// them once every 16 samples, and a channel's air gain that is within a hair of a new
// target lands on it exactly.
void AirGlowStage::advanceControls (ChunkControls& controls, int numSamples, int numActive) noexcept
{
    controls.anyGlowOn = false;
    controls.allGlowOn = true;
    const bool airStill = ! airSmoother.isSmoothing();
    const float targetBefore = airGainTarget;

    for (int i = 0; i < numSamples;)
    {
        const bool renew = targetClock.isDue();

        if (renew)
        {
            renewAirTarget();

            // A channel that is not playing still lands on the target, as it would had it played.
            for (size_t ch = (size_t) numActive; ch < channelState.size(); ++ch)
                snapToTarget (channelState[ch].airGain, airGainTarget);
        }

        // The air target stands until the next renewal.
        const int run = std::min (numSamples - i, targetClock.samplesToNextDue());
        const auto first = (size_t) i;
        std::fill_n (controls.airSnaps.begin() + i, run, false);
        controls.airSnaps[first] = renew;
        std::fill_n (controls.airTarget.begin() + i, run, airGainTarget);
        targetClock.advance (run);

        for (int k = 0; k < run && airSmoother.isSmoothing(); ++k)
            airSmoother.getNextValue();

        // A smoother that stands still gives its target on every sample.
        if (glowSmoother.isSmoothing())
        {
            for (size_t k = first; k < first + (size_t) run; ++k)
            {
                const float glow = glowSmoother.getNextValue();
                controls.glowOn[k] = glow > glowOnThreshold;
                controls.anyGlowOn = controls.anyGlowOn || controls.glowOn[k];
                controls.allGlowOn = controls.allGlowOn && controls.glowOn[k];
                controls.shaping[k] = glowDepth * glow;
            }
        }
        else
        {
            const float glow = glowSmoother.getTargetValue();
            std::fill_n (controls.glowOn.begin() + i, run, glow > glowOnThreshold);
            controls.anyGlowOn = controls.anyGlowOn || glow > glowOnThreshold;
            controls.allGlowOn = controls.allGlowOn && glow > glowOnThreshold;
            std::fill_n (controls.shaping.begin() + i, run, glowDepth * glow);
        }

        i += run;
    }

    controls.airSteady = airStill && juce::exactlyEqual (airGainTarget, targetBefore);
}

// The air target from the air setting; the exponential of the same setting is the same.
void AirGlowStage::renewAirTarget() noexcept
{
    const float airDb = airSmoother.getCurrentValue();

    if (std::memcmp (&airDb, &airTargetDb, sizeof (airDb)) != 0)
    {
        airTargetDb = airDb;
        airGainTarget = gainFromDb (airDb);
    }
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

// The air shelf's output, behind the 15 samples before it: the dry path takes each sample 15
// samples late, so that it lines up with the glow path. In a steady chunk the gain is on its
// target, where a snap and a glide change nothing, so they are left out.
template <bool steady>
void AirGlowStage::shelve (AirGlowChannel& state, const float* samples, int numSamples, const ChunkControls* controls,
                           Extended& air) const noexcept
{
    std::copy (state.dryHistory.begin(), state.dryHistory.end(), air.begin());
    auto gain = state.airGain;
    auto lowPassState = state.airState;
    const auto coef = state.airCoef;

    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (! steady)
        {
            const auto target = controls->airTarget[(size_t) i];

            if (controls->airSnaps[(size_t) i])
                snapToTarget (gain, target);

            gain += (target - gain) * airGlide;
        }

        const float x = samples[i];
        const float lp = onePoleLowPass (x, coef, lowPassState);
        air[(size_t) (historySize + i)] = x + (gain - 1.0f) * (x - lp);
    }

    state.airGain = gain;
    state.airState = lowPassState;
    std::copy_n (air.begin() + numSamples, historySize, state.dryHistory.begin());
}

void AirGlowStage::processSteadyChunk (AirGlowChannel& state, float* samples, int numSamples) const noexcept
{
    Extended air;
    shelve<true> (state, samples, numSamples, nullptr, air);

    state.glowWasOn = false;
    state.glowMix = 0.0f;
    std::copy_n (air.begin(), numSamples, samples);
}

void AirGlowStage::processChunk (AirGlowChannel& state, float* samples, int numSamples,
                                 const ChunkControls& controls) const noexcept
{
    // A channel on a target that stands through the chunk: its snaps and glides change nothing.
    const bool airSteady =
        controls.airSteady && juce::exactlyEqual (state.airGain, airGainTarget) && std::isfinite (state.airGain);
    Extended air;

    if (airSteady)
        shelve<true> (state, samples, numSamples, nullptr, air);
    else
        shelve<false> (state, samples, numSamples, &controls, air);

    // Glow off and faded out for the whole chunk: the dry path alone.
    if (! (state.glowMix > glowOnThreshold) && ! controls.anyGlowOn)
    {
        state.glowWasOn = false;
        state.glowMix = 0.0f;
        std::copy_n (air.begin(), numSamples, samples);
        return;
    }

    // The glow path works while glow is on or still fading out, and starts from silence
    // each time it switches on. Its runs of samples are rendered a run at a time.
    std::array<float, chunkSize> glowMixes;

    // Glow on throughout: one run, which starts from silence if the glow was off before it.
    if (controls.allGlowOn)
    {
        if (! state.glowWasOn)
            clearGlow (state);

        state.glowWasOn = true;
        auto mix = state.glowMix;

        for (size_t k = 0; k < (size_t) numSamples; ++k)
        {
            mix += (1.0f - mix) * glowMixGlide;
            glowMixes[k] = mix;
        }

        state.glowMix = mix;
        renderGlow (state, samples, 0, numSamples, air, controls, glowMixes);
        return;
    }

    int i = 0;

    while (i < numSamples)
    {
        if (! controls.glowOn[(size_t) i] && ! (state.glowMix > glowOnThreshold))
        {
            state.glowWasOn = false;
            state.glowMix = 0.0f;
            samples[i] = air[(size_t) i];
            ++i;
            continue;
        }

        const int first = i;

        do
        {
            const bool on = controls.glowOn[(size_t) i];

            if (on && ! state.glowWasOn)
            {
                if (i != first)
                    break; // a restart begins a run of its own

                clearGlow (state);
            }

            state.glowWasOn = on;
            state.glowMix += ((on ? 1.0f : 0.0f) - state.glowMix) * glowMixGlide;
            glowMixes[(size_t) i] = state.glowMix;
            ++i;
        } while (i < numSamples && (controls.glowOn[(size_t) i] || state.glowMix > glowOnThreshold));

        renderGlow (state, samples, first, i, air, controls, glowMixes);
    }
}

// Every output of the half-band filter sums its 16 taps in order, newest sample first.
// The sums of a run are independent of each other, so they are built tap by tap across
// the whole run, which leaves each sum's order as it is.
void AirGlowStage::filterHalfband (const Extended& history, int numSamples,
                                   std::array<float, chunkSize>& sums) const noexcept
{
    std::fill_n (sums.begin(), numSamples, 0.0f);

    for (int j = 0; j < numTaps; ++j)
    {
        const float tap = halfband[(size_t) j];
        const float* delayed = history.data() + historySize - j;

        for (int k = 0; k < numSamples; ++k)
            sums[(size_t) k] += tap * delayed[k];
    }
}

void AirGlowStage::renderGlow (AirGlowChannel& state, float* samples, int first, int end, const Extended& air,
                               const ChunkControls& controls,
                               const std::array<float, chunkSize>& glowMixes) const noexcept
{
    const int n = end - first;
    Extended up, odd, even;
    std::array<float, chunkSize> sums;

    std::copy (state.upHistory.begin(), state.upHistory.end(), up.begin());
    std::copy_n (air.begin() + historySize + first, n, up.begin() + historySize);
    std::copy (state.oddHistory.begin(), state.oddHistory.end(), odd.begin());
    std::copy (state.evenHistory.begin(), state.evenHistory.end(), even.begin());

    // Interpolation: at twice the rate the sequence runs ..., half, whole, ...; the half
    // sample lies half a sample earlier than the whole one, which is 7 samples back.
    filterHalfband (up, n, sums);

    for (int k = 0; k < n; ++k)
    {
        const float shaping = controls.shaping[(size_t) (first + k)];
        const auto shape = [&state, shaping, this] (float u)
        {
            const float q = std::min (u * u, squareCap);
            state.squareMean += (q - state.squareMean) * glowEnvCoef;
            return u + shaping * (q - state.squareMean);
        };

        const float half = 2.0f * sums[(size_t) k];
        const float whole = up[(size_t) (historySize + k - 7)];
        odd[(size_t) (historySize + k)] = shape (half);
        even[(size_t) (historySize + k)] = shape (whole);
    }

    // Decimation: the half-band filter on the half-sample phase, plus the whole-sample
    // phase through the filter's centre tap of 0.5.
    filterHalfband (odd, n, sums);

    for (int k = 0; k < n; ++k)
    {
        const float wet = sums[(size_t) k] + 0.5f * even[(size_t) (historySize + k - 8)];
        const float dry = air[(size_t) (first + k)];
        samples[first + k] = dry + (wet - dry) * glowMixes[(size_t) (first + k)];
    }

    std::copy_n (up.begin() + n, historySize, state.upHistory.begin());
    std::copy_n (odd.begin() + n, historySize, state.oddHistory.begin());
    std::copy_n (even.begin() + n, historySize, state.evenHistory.begin());
}

void AirGlowStage::flushStates (int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& state = channelState[(size_t) ch];

        state.airState = flushedFilterState (state.airState);

        if (! std::isfinite (state.squareMean))
            state.squareMean = 0.0f;

        // A non-finite sample left in a filter's history would poison the next block's
        // loudness measure, which would poison the history again, block after block.
        for (auto* history : { &state.dryHistory, &state.upHistory, &state.oddHistory, &state.evenHistory })
            for (auto& sample : *history)
                if (! std::isfinite (sample))
                    sample = 0.0f;
    }
}
} // namespace dravik
