#pragma once

#include "dsp/StageControls.h"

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
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The stage works through a block in chunks of this many samples, so that its
    // scratch space is fixed whatever block size the host sends.
    static constexpr int chunkSize = 64;
    static constexpr int historySize = numTaps - 1;

    /** The most recent samples of a signal, oldest first. */
    using History = std::array<float, (size_t) historySize>;

    /** A signal over one chunk, with the history that its filters reach back into in front. */
    using Extended = std::array<float, (size_t) (historySize + chunkSize)>;

    struct AirGlowChannel
    {
        float airCoef = 0.0f;
        float airState = 0.0f;
        float airGain = 1.0f;
        History dryHistory {};  // the air shelf's output, for the 15-sample dry delay
        History upHistory {};   // what the glow path last took in
        History oddHistory {};  // the shaped half-sample phase at twice the rate
        History evenHistory {}; // the shaped whole-sample phase at twice the rate
        float squareMean = 0.0f;
        float glowMix = 0.0f;
        bool glowWasOn = false;
    };

    /** The shared controls of each sample of a chunk. */
    struct ChunkControls
    {
        std::array<float, chunkSize> airTarget;
        std::array<bool, chunkSize> airSnaps; // the air target was renewed on this sample
        std::array<bool, chunkSize> glowOn;
        std::array<float, chunkSize> shaping;
        bool anyGlowOn;
        bool allGlowOn;
        bool airSteady; // the air target stood still through the chunk
    };

    std::array<float, (size_t) numTaps> halfband {};
    double sampleRate = 48000.0;
    ControlClock targetClock; // the air target follows its smoother once every 16 samples
    Smoother airSmoother, glowSmoother;
    float airGainTarget = 1.0f;
    float airTargetDb = 0.0f; // the air setting airGainTarget was worked out from
    float airGlide = 0.01f;
    float glowEnvCoef = 0.001f;
    float glowMixGlide = 0.01f;
    std::array<AirGlowChannel, 2> channelState {};

    void designHalfband() noexcept;
    bool controlsAreSteady() const noexcept;
    bool isSteady (const AirGlowChannel&) const noexcept;
    void advanceControls (ChunkControls&, int numSamples, int numActive) noexcept;
    void advanceSteadyControls (int numSamples, int numActive) noexcept;
    void renewAirTarget() noexcept;
    void processChunk (AirGlowChannel&, float* samples, int numSamples, const ChunkControls&) const noexcept;
    void processSteadyChunk (AirGlowChannel&, float* samples, int numSamples) const noexcept;
    template <bool steady>
    void shelve (AirGlowChannel&, const float* samples, int numSamples, const ChunkControls*,
                 Extended& air) const noexcept;
    void renderGlow (AirGlowChannel&, float* samples, int first, int end, const Extended& air, const ChunkControls&,
                     const std::array<float, chunkSize>& glowMixes) const noexcept;
    void filterHalfband (const Extended& history, int numSamples, std::array<float, chunkSize>& sums) const noexcept;
    static void clearGlow (AirGlowChannel&) noexcept;
    void flushStates (int numChannels) noexcept;
};
} // namespace dravik
