#pragma once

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

private:
    //==============================================================================
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double sampleRate = 48000.0;
    int sampleCounter = 0;

    Smoother ironSmoother, sagSmoother, presenceSmoother, depthSmoother;

    /** Everything a sample passes through. A run of samples works on a copy of it in
        locals, which the compiler keeps in registers; the samples written could
        otherwise alias these members and force them out to memory on every sample.
    */
    struct Circuit
    {
        float weightCoef = 0.0f, weightState = 0.0f;
        float topCoef = 0.0f, topState = 0.0f;
        float depthCoef = 0.0f, depthState = 0.0f;
        float presenceCoef = 0.0f, presenceState = 0.0f;

        float ironEnvelope = 0.0f;
        float sagEnvelope = 0.0f;
        float ironAttack = 0.01f, ironRelease = 0.001f;
        float sagAttack = 0.01f;
        float sagRelease = 0.001f;
        float gainGlide = 0.01f;
        float sagGlide = 0.005f;

        float weightGain = 1.0f, topGain = 1.0f, depthGain = 1.0f, presenceGain = 1.0f;
        float weightTarget = 1.0f, topTarget = 1.0f, depthTarget = 1.0f, presenceTarget = 1.0f;
        float sagGain = 1.0f, sagTarget = 1.0f;

        float processSample (float s) noexcept;
    };

    Circuit circuit;
    float sagReleaseQuiet = 0.001f, sagReleaseLoud = 0.0005f;

    //==============================================================================
    void processRun (float* samples, int numSamples) noexcept;
    void updateTargets() noexcept;
    void clearSignalState() noexcept;
    void flushStates() noexcept;
};
} // namespace dravik
