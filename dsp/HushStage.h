#pragma once

#include "dsp/ExpanderBands.h"
#include "dsp/StageControls.h"
#include "dsp/StateVariableStep.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik
{
/** The noise reducer shown as "Shush": a three-band downward expander followed by a
    low-pass that closes while the player is quiet and opens again as soon as real
    high-frequency content arrives. One amount moves everything; below a tiny amount
    the stage fades itself out and then leaves the audio untouched.

    One stage serves both channels: the amount, the wet mix and the activity are
    shared, detectors, bands and filter are per channel.
*/
class HushStage
{
public:
    /** The lanes of a channel's followed levels. */
    enum LevelIndex
    {
        inputLevelIndex = 0,
        above2kLevelIndex,
        above5kLevelIndex,
        above10kLevelIndex
    };

    /** Band indices, from the bottom up. */
    enum BandIndex
    {
        lowBandIndex = 0,
        midBandIndex,
        highBandIndex,
        numBands
    };

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    void resetChannel (int channel) noexcept;
    void setAmountTarget (float amount) noexcept;
    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    //==============================================================================
    bool isActive() const noexcept { return active; }
    float getMix() const noexcept { return mix; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The gain (0..1) that a band of a channel is applying, or 0 for an unknown band. */
    float getBandGain (int channel, int band) const noexcept;

    /** The cut-off of a channel's low-pass in Hz, or 0 for an unknown channel. */
    float getLowPassCutoffHz (int channel) const noexcept;

private:
    //==============================================================================
    /** What a channel's detectors and band splits carry from sample to sample. */
    struct Detectors
    {
        float split2kState = 0.0f, split5kState = 0.0f, split10kState = 0.0f;
        // The followed levels of the input and of what lies above 2, 5 and 10 kHz, in that order:
        // four followers side by side in the lanes of one vector.
        ExpanderBands::Lanes levels {};
        float lowSplitState = 0.0f, midSplitState = 0.0f;
    };

    /** What a channel's closing low-pass carries: its cut-off's glide and its integrators. */
    struct LowPassState
    {
        float logCutoff = 0.0f, logCutoffTarget = 0.0f;
        float cutoffFall = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
        SvfCoefficients coefficients;
    };

    struct HushChannel
    {
        Detectors detectors;
        LowPassState filter;
        float openSmooth = 0.0f;
        ExpanderBands bands;
    };

    /** What the amount sets for one chunk of samples. */
    struct ChunkSettings
    {
        ExpanderBands::Curve curves[numBands];
        float floor6;
        float closed;
        float openGlide;
    };

    //==============================================================================
    double sampleRate = 48000.0;
    float split2k = 0.0f, split5k = 0.0f, split10k = 0.0f;
    float detectAttack = 0.0f, detectRelease = 0.0f;
    float cutoffRise = 0.0f;
    float cutoffFallFast = 0.0f, cutoffFallSlow = 0.0f;
    float bandSplitLow = 0.0f, bandSplitHigh = 0.0f;
    float logCutoffOpen = 9.9f;
    float logCutoffClosed = 7.09f;
    float logCutoff10k = 0.0f;
    float logCutoff15k = 0.0f;
    float mixGlide = 0.01f;
    HushChannel channels[2];
    ExpanderBands::Curve bandCurves[numBands] {}; // the last chunk's, kept while the amount rests
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;
    float mix = 0.0f;
    bool active = false;

    //==============================================================================
    ChunkSettings nextChunk (int numChunkSamples) noexcept;
    void updateControl (HushChannel& c, const ChunkSettings& chunk) const noexcept;
    void processChunk (HushChannel& c, float* samples, int numSamples, const ChunkSettings& chunk, float mixTarget,
                       float& w) const noexcept;
    ExpanderBands::Lanes detectAndSplit (Detectors& d, float x) const noexcept;
    float lowPass (LowPassState& f, float sum) const noexcept;
    void flushStates (int channel) noexcept;
};
} // namespace dravik
