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
            updateTargets();

        targetClock.advance();
        ironSmoother.getNextValue();
        sagSmoother.getNextValue();
        presenceSmoother.getNextValue();
        depthSmoother.getNextValue();

        return processCircuit (s);
    }

    /** Puts unusable states back to neutral once a block is done. */
    void endBlock() noexcept { flushStates(); }

private:
    //==============================================================================
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double sampleRate = 48000.0;
    ControlClock targetClock;

    Smoother ironSmoother, sagSmoother, presenceSmoother, depthSmoother;

    float weightCoef = 0.0f, weightState = 0.0f;
    float topCoef = 0.0f, topState = 0.0f;
    float depthCoef = 0.0f, depthState = 0.0f;
    float presenceCoef = 0.0f, presenceState = 0.0f;

    float ironEnvelope = 0.0f;
    float sagEnvelope = 0.0f;
    float ironAttack = 0.01f, ironRelease = 0.001f;
    float sagAttack = 0.01f;
    float sagReleaseQuiet = 0.001f, sagReleaseLoud = 0.0005f;
    float sagRelease = 0.001f;
    float gainGlide = 0.01f;
    float sagGlide = 0.005f;

    float weightGain = 1.0f, topGain = 1.0f, depthGain = 1.0f, presenceGain = 1.0f;
    float weightTarget = 1.0f, topTarget = 1.0f, depthTarget = 1.0f, presenceTarget = 1.0f;
    float sagGain = 1.0f, sagTarget = 1.0f;

    //==============================================================================
    float processCircuit (float s) noexcept;
    void updateTargets() noexcept;
    void clearSignalState() noexcept;
    void flushStates() noexcept;
};

// Inline, so that a caller's per-sample loop can overlap it with its own work.
inline float ElectronicsStage::processCircuit (float s) noexcept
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

} // namespace dravik
