#pragma once

#include "dsp/OnePole.h"
#include "dsp/StageControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik
{
/** The circuit around the wah, for one channel: iron (a level-dependent 95 Hz low
    shelf and, when positive, a level-dependent 7 kHz high cut), sag (a level-dependent
    gain of at most ±3 dB), depth (a 90 Hz low shelf) and presence (a 3500 Hz high shelf).

    Every shelf is one trapezoidal one-pole low-pass: a low shelf adds (gain - 1) times
    the low-pass output to its input, a high shelf (gain - 1) times the rest.
*/
class ElectronicsStage
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    /** Once per block, before process(): iron and sag in -1..1, presence and depth in dB. */
    void setTargets (float iron, float sag, float presence, float depth) noexcept;
    void process (float* samples, int numSamples) noexcept;

    /** One sample, for a caller that runs the stage inside its own per-sample loop so that
        the stage's arithmetic overlaps the caller's; endBlock() follows the block.
    */
    float processSample (float s) noexcept
    {
        // The targets follow the smoothers once every 16 samples; the count runs on for
        // the life of the stage.
        if (targetClock.isDue())
        {
            stepSmoothers();
            updateTargets();
        }

        targetClock.advance();

        return settled ? circuitStep<false> (circuit, coefficients, s) : circuitStep<true> (circuit, coefficients, s);
    }

    /** Puts unusable states back to neutral once a block is done. */
    void endBlock() noexcept { flushStates(); }

private:
    //==============================================================================
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** What the circuit carries from sample to sample. */
    struct Circuit
    {
        float weightState = 0.0f, topState = 0.0f, depthState = 0.0f, presenceState = 0.0f;
        float ironEnvelope = 0.0f;
        float sagEnvelope = 0.0f;
        float sagRelease = 0.001f;
        float weightGain = 1.0f, topGain = 1.0f, depthGain = 1.0f, presenceGain = 1.0f;
        float weightTarget = 1.0f, topTarget = 1.0f, depthTarget = 1.0f, presenceTarget = 1.0f;
        float sagGain = 1.0f, sagTarget = 1.0f;
    };

    /** What the sample rate sets. */
    struct Coefficients
    {
        float weight = 0.0f, top = 0.0f, depth = 0.0f, presence = 0.0f;
        float ironAttack = 0.01f, ironRelease = 0.001f;
        float sagAttack = 0.01f;
        float gainGlide = 0.01f;
        float sagGlide = 0.005f;
    };

    /** A gain from dB that is worked out again only when its setting has changed: the
        exponential of the same value is the same. */
    struct GainFromDb
    {
        float db = 0.0f, gain = 1.0f;

        float operator() (float newDb) noexcept;
    };

    double sampleRate = 48000.0;
    ControlClock targetClock;

    // The smoothers move a step a sample, but are read only when the targets follow them: the
    // steps of the samples in between are taken then, one by one.
    Smoother ironSmoother, sagSmoother, presenceSmoother, depthSmoother;
    std::uint32_t smoothersSteppedAt = 0; // the target clock's count when they last were

    Coefficients coefficients;
    float sagReleaseQuiet = 0.001f, sagReleaseLoud = 0.0005f;
    Circuit circuit;
    GainFromDb weightGainFromDb, topGainFromDb, sagGainFromDb, depthGainFromDb, presenceGainFromDb;

    // Every gain on its target, where a glide adds exactly nothing: set whenever the targets
    // or the gains are, so that the samples in between leave the glides out.
    bool settled = true;

    //==============================================================================
    template <bool gliding>
    static float circuitStep (Circuit& c, const Coefficients& k, float s) noexcept;
    void stepSmoothers() noexcept;
    void updateTargets() noexcept;
    void updateSettled() noexcept;
    void clearSignalState() noexcept;
    void flushStates() noexcept;
};

// Inline, so that a caller's per-sample loop can overlap it with its own work.
template <bool gliding>
inline float ElectronicsStage::circuitStep (Circuit& c, const Coefficients& k, float s) noexcept
{
    const float level = std::abs (s);
    c.ironEnvelope += (level - c.ironEnvelope) * (level > c.ironEnvelope ? k.ironAttack : k.ironRelease);

    if constexpr (gliding)
    {
        c.weightGain += (c.weightTarget - c.weightGain) * k.gainGlide;
        c.topGain += (c.topTarget - c.topGain) * k.gainGlide;
    }

    const float lp1 = onePoleLowPass (s, k.weight, c.weightState);
    const float y1 = s + (c.weightGain - 1.0f) * lp1;

    const float lp2 = onePoleLowPass (y1, k.top, c.topState);
    const float y2 = y1 + (c.topGain - 1.0f) * (y1 - lp2);

    const float shapedLevel = std::abs (y2);
    c.sagEnvelope += (shapedLevel - c.sagEnvelope) * (shapedLevel > c.sagEnvelope ? k.sagAttack : c.sagRelease);

    if constexpr (gliding)
        c.sagGain += (c.sagTarget - c.sagGain) * k.sagGlide;

    const float y3 = c.sagGain * y2;

    if constexpr (gliding)
    {
        c.depthGain += (c.depthTarget - c.depthGain) * k.gainGlide;
        c.presenceGain += (c.presenceTarget - c.presenceGain) * k.gainGlide;
    }

    const float lp3 = onePoleLowPass (y3, k.depth, c.depthState);
    const float y4 = y3 + (c.depthGain - 1.0f) * lp3;

    const float lp4 = onePoleLowPass (y4, k.presence, c.presenceState);
    return y4 + (c.presenceGain - 1.0f) * (y4 - lp4);
}
} // namespace dravik
