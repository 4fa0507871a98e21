#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace dravik
{
/** The last colouring stage: "Air", a first-order 7 kHz high shelf, and "Glow", a
    generator of even harmonics that adds a scaled, mean-free square of the signal at
    twice the sample rate between a 16-tap half-band interpolator and decimator.

    The glow path is 15 samples late, so the dry path always runs through a 15-sample
    delay too: the glow fades in and out without comb filtering and the latency never
    changes. One stage serves both channels; taps, smoothers and coefficients are shared.
*/
class AirGlowStage
{
public:
    static constexpr int numTaps = 16;
    static constexpr int latencySamples = 15;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    void setAirTarget (float airDb) noexcept { airSmoother.setTargetValue (airDb); }
    void setGlowTarget (float glow) noexcept { glowSmoother.setTargetValue (glow); }

    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    //==============================================================================
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Ring = std::array<float, (size_t) numTaps>;

    struct AirGlowChannel
    {
        float airCoef = 0.0f;
        float airState = 0.0f;
        float airGain = 1.0f;
        Ring upHistory {};
        Ring oddPhase {};
        Ring evenPhase {};
        int ringIndex = 0;
        float squareMean = 0.0f;
        float glowMix = 0.0f;
        bool glowWasOn = false;
        Ring dryDelay {};
        int dryIndex = 0;
    };

    //==============================================================================
    Ring halfband {};
    double sampleRate = 48000.0;
    int sampleCounter = 0;
    Smoother airSmoother, glowSmoother;
    float airGainTarget = 1.0f;
    float airGlide = 0.01f;
    float glowEnvCoef = 0.001f;
    float glowMixGlide = 0.01f;
    std::array<AirGlowChannel, 2> channelState {};

    //==============================================================================
    void designHalfband() noexcept;
    float processSample (AirGlowChannel& state, float x, bool glowOn, float shaping) const noexcept;
    float glowSample (AirGlowChannel& state, float y, bool glowOn, float shaping) const noexcept;
    void flushStates (int numChannels) noexcept;
};
} // namespace dravik
