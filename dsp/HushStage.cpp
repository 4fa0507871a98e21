#include "dsp/HushStage.h"

#include <algorithm>
#include <cmath>

namespace dravik
{
namespace
{
    constexpr double amountRampSeconds = 0.03;
    constexpr float idleAmount = 1.0e-4f; // at or below this the stage fades out and stops
    constexpr int chunkSamples = 16;      // the control runs once per chunk
    static_assert ((int) HushStage::numBands == ExpanderBands::numBands);

    // One-pole splits, as -2 pi f.
    constexpr float minusTwoPi2000Hz = -12566.371f;
    constexpr float minusTwoPi5000Hz = -31415.928f;
    constexpr float minusTwoPi10000Hz = -62831.855f;
    constexpr float minusTwoPi250Hz = -1570.7964f;
    constexpr float minusTwoPi2500Hz = -15707.964f;

    constexpr float detectAttackSeconds = 0.002f;
    constexpr float detectReleaseSeconds = 0.08f;
    constexpr float cutoffRiseSeconds = 0.003f;
    constexpr float cutoffFallFastSeconds = 0.15f;
    constexpr float cutoffFallSlowSeconds = 0.4f; // after the top end has been open for a while
    constexpr float mixGlideSeconds = 0.02f;
    constexpr float openSmoothSeconds = 0.5f;

    constexpr float closedCutoffHz = 1200.0f;
    constexpr float widestCutoffHz = 20000.0f;

    struct BandVoicing
    {
        float thresholdOffsetDb;
        float capDb;
    };

    // Low, mid, high: the lower bands sit under the high band's threshold and are
    // turned down less, so hum is tamed without hollowing out the body of a note.
    constexpr BandVoicing bandVoicings[HushStage::numBands] { { 14.0f, 18.0f }, { 8.0f, 24.0f }, { 0.0f, 60.0f } };

    float splitCoefficient (float minusTwoPiHz, float rate) noexcept
    {
        return 1.0f - std::exp (minusTwoPiHz / rate);
    }

    /** How far (0..1) a detector stands above both a floor relative to the input level
        and a floor relative to the threshold, over a 6 dB span. */
    float opening (float contentDb, float inputRelativeFloorDb, float floor6) noexcept
    {
        return std::clamp ((contentDb - std::max (inputRelativeFloorDb, floor6)) * 0.16666667f, 0.0f, 1.0f);
    }

    void flushDenormal (float& state) noexcept
    {
        if (std::abs (state) < 1.0e-18f)
            state = 0.0f;
    }
} // namespace

//==============================================================================
void HushStage::prepare (double newSampleRate) noexcept
{
    const double r = usableSampleRate (newSampleRate);
    sampleRate = r;
    const auto rate = (float) r;

    split2k = splitCoefficient (minusTwoPi2000Hz, rate);
    split5k = splitCoefficient (minusTwoPi5000Hz, rate);
    split10k = splitCoefficient (minusTwoPi10000Hz, rate);
    bandSplitLow = splitCoefficient (minusTwoPi250Hz, rate);
    bandSplitHigh = splitCoefficient (minusTwoPi2500Hz, rate);

    detectAttack = ExpanderBands::glide (rate, detectAttackSeconds);
    detectRelease = ExpanderBands::glide (rate, detectReleaseSeconds);
    cutoffRise = ExpanderBands::glide (rate, cutoffRiseSeconds);
    cutoffFallFast = ExpanderBands::glide (rate, cutoffFallFastSeconds);
    cutoffFallSlow = ExpanderBands::glide (rate, cutoffFallSlowSeconds);
    mixGlide = ExpanderBands::glide (rate, mixGlideSeconds);

    const float widest = std::min (rate * 0.45f, widestCutoffHz);
    logCutoffOpen = std::log (widest);
    logCutoffClosed = std::log (closedCutoffHz);
    logCutoff10k = std::log (std::min (widest, 10000.0f));
    logCutoff15k = std::log (std::min (widest, 15000.0f));

    for (auto& c : channels)
        c.bands.prepare (rate);

    amountSmoother.reset ((int) std::floor (r * amountRampSeconds));
    amountSmoother.setCurrentAndTargetValue (0.0f);

    reset();
}

void HushStage::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);
    active = false;
    mix = 0.0f;
}

void HushStage::resetChannel (int channel) noexcept
{
    if (! juce::isPositiveAndBelow (channel, 2))
        return;

    auto& c = channels[channel];
    c.detectors = {};
    c.openSmooth = 0.0f;
    c.filter = {};
    c.filter.logCutoff = c.filter.logCutoffTarget = logCutoffOpen;
    c.filter.cutoffFall = cutoffFallFast;
    c.bands.reset();
}

void HushStage::setAmountTarget (float amount) noexcept
{
    amountSmoother.setTargetValue (amount);
}

//==============================================================================
float HushStage::getBandGain (int channel, int band) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, 2) || ! juce::isPositiveAndBelow (band, (int) numBands))
        return 0.0f;

    return channels[channel].bands.getGain (band);
}

float HushStage::getLowPassCutoffHz (int channel) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, 2))
        return 0.0f;

    return std::exp (channels[channel].filter.logCutoff);
}

//==============================================================================
void HushStage::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const int nc = std::min (numChannels, 2);

    if (nc < 1 || numSamples < 1)
        return;

    const bool want = amountSmoother.getTargetValue() > idleAmount;

    if (! active)
    {
        if (! want)
        {
            amountSmoother.skip (numSamples);
            return;
        }

        // Both channels start clean, even in mono, so a later switch to stereo
        // does not wake up a stale second channel.
        resetChannel (0);
        resetChannel (1);
        active = true;
    }

    const float mixTarget = want ? 1.0f : 0.0f;

    for (int start = 0; start < numSamples; start += chunkSamples)
    {
        const int m = std::min (chunkSamples, numSamples - start);
        const auto chunk = nextChunk (m);

        for (int ch = 0; ch < nc; ++ch)
            updateControl (channels[ch], chunk);

        // The wet mix glides per sample; both channels glide alike from the chunk's
        // start, and the stage keeps the last channel's value.
        float w = mix;

        for (int ch = 0; ch < nc; ++ch)
        {
            w = mix;
            processChunk (channels[ch], channelData[ch] + start, m, chunk, mixTarget, w);
        }

        mix = w;
    }

    for (int ch = 0; ch < nc; ++ch)
        flushStates (ch);

    if (! want && mix <= idleAmount)
    {
        mix = 0.0f;
        active = false;
    }
}

HushStage::ChunkSettings HushStage::nextChunk (int numChunkSamples) noexcept
{
    const float a = amountSmoother.skip (numChunkSamples);
    const float rate = (float) sampleRate;

    const float thr = 27.0f * a - 75.0f;
    // Written as it sounds: in float, (a * 3 + 2) - 1 does not round as a * 3 + 1 does.
    const float slope = (a * 3.0f + 2.0f) - 1.0f;

    ChunkSettings chunk {};

    for (int b = 0; b < numBands; ++b)
    {
        // Only the top band steepens with the amount: that is where the hiss lives.
        const float bandThreshold = thr - bandVoicings[b].thresholdOffsetDb;
        const float bandSlope = b == highBandIndex ? slope : 1.0f;
        auto& curve = bandCurves[b];

        if (! juce::exactlyEqual (curve.thresholdDb, bandThreshold) || ! juce::exactlyEqual (curve.slope, bandSlope))
            curve = ExpanderBands::makeCurve (bandThreshold, bandSlope, bandVoicings[b].capDb);

        chunk.curves[b] = curve;
    }

    chunk.floor6 = thr + 6.0f;
    chunk.closed = logCutoffOpen + std::pow (a, 0.85f) * (logCutoffClosed - logCutoffOpen);
    chunk.openGlide = 1.0f - std::exp (-(float) numChunkSamples / (openSmoothSeconds * rate));
    return chunk;
}

void HushStage::updateControl (HushChannel& c, const ChunkSettings& chunk) const noexcept
{
    const auto& d = c.detectors;
    const float inputDb = ExpanderBands::level (d.levels[inputLevelIndex]);

    // Each detector opens the filter one stage further, but only for content that
    // stands clear of both the hiss under the input and the threshold.
    const float o2 = opening (ExpanderBands::level (d.levels[above2kLevelIndex]), inputDb - 30.0f, chunk.floor6);
    float t = chunk.closed + o2 * (logCutoff10k - chunk.closed);

    const float o5 = opening (ExpanderBands::level (d.levels[above5kLevelIndex]), inputDb - 36.0f, chunk.floor6);
    t = t + o5 * (logCutoff15k - t);

    const float o10 = opening (ExpanderBands::level (d.levels[above10kLevelIndex]), inputDb - 42.0f, chunk.floor6);
    c.filter.logCutoffTarget = t + o10 * (logCutoffOpen - t);

    // The longer the top end has been open, the more slowly the filter closes, so
    // the tail of a bright note is not dulled as it decays.
    c.openSmooth += (o2 - c.openSmooth) * chunk.openGlide;
    c.filter.cutoffFall = cutoffFallFast + (cutoffFallSlow - cutoffFallFast) * c.openSmooth;

    const float g = std::tan (std::exp (c.filter.logCutoff) * 3.1415927f / (float) sampleRate);
    c.filter.coefficients = SvfCoefficients::design (g, 1.4142135f);
}

// A chunk of a channel in three passes: the detectors and the band split, then each band's
// gain over the whole chunk, then the recombined bands through the low-pass and the mix. Each
// pass works on its own copy of the states it carries, which the compiler keeps in registers
// while it writes the samples (the arithmetic is the same).
void HushStage::processChunk (HushChannel& c, float* samples, int numSamples, const ChunkSettings& chunk,
                              float mixTarget, float& w) const noexcept
{
    ExpanderBands::Lanes bandSamples[chunkSamples];
    ExpanderBands::Lanes bandGains[chunkSamples];
    auto detectors = c.detectors;

    for (int i = 0; i < numSamples; ++i)
        bandSamples[i] = detectAndSplit (detectors, samples[i]);

    c.detectors = detectors;
    c.bands.process (bandSamples, bandGains, numSamples, chunk.curves);

    auto filter = c.filter;
    const float glide = mixGlide;
    float mixed = w;

    for (int i = 0; i < numSamples; ++i)
    {
        // Each band by its gain, all three at once; summed mid, low, then high, as they always were.
        const auto weighted = bandGains[i] * bandSamples[i];
        const float lp = lowPass (filter, (weighted[midBandIndex] + weighted[lowBandIndex]) + weighted[highBandIndex]);

        const float x = samples[i];
        mixed += (mixTarget - mixed) * glide;
        samples[i] = x + (lp - x) * mixed;
    }

    c.filter = filter;
    w = mixed;
}

// The bands of a sample, from the bottom up, with the fourth lane silent.
ExpanderBands::Lanes HushStage::detectAndSplit (Detectors& d, float x) const noexcept
{
    d.split2kState += (x - d.split2kState) * split2k;
    const float h1 = x - d.split2kState;
    d.split5kState += (h1 - d.split5kState) * split5k;
    const float h2 = h1 - d.split5kState;
    d.split10kState += (h2 - d.split10kState) * split10k;
    const float h3 = h2 - d.split10kState;

    // The four followers at once, each lane as it would be on its own; clearing the sign bit
    // is what std::abs does.
    using Lanes = ExpanderBands::Lanes;
    const Lanes magnitudes = (Lanes) ((ExpanderBands::Flags) Lanes { x, h1, h2, h3 } & 0x7fffffff);
    const Lanes attack { detectAttack, detectAttack, detectAttack, detectAttack };
    const Lanes release { detectRelease, detectRelease, detectRelease, detectRelease };
    d.levels += (magnitudes - d.levels) * (magnitudes > d.levels ? attack : release);

    d.lowSplitState += (x - d.lowSplitState) * bandSplitLow;
    const float lowBand = d.lowSplitState;
    d.midSplitState += ((x - lowBand) - d.midSplitState) * bandSplitHigh;
    const float midBand = d.midSplitState;

    return ExpanderBands::Lanes { lowBand, midBand, x - lowBand - midBand, 0.0f };
}

// A Butterworth low-pass (damping sqrt 2) whose cut-off glides per sample; its
// coefficients follow once per chunk.
float HushStage::lowPass (LowPassState& f, float sum) const noexcept
{
    f.logCutoff += (f.logCutoffTarget - f.logCutoff) * (f.logCutoffTarget > f.logCutoff ? cutoffRise : f.cutoffFall);

    const auto [bp, lp] = svfStep (sum, f.ic1, f.ic2, f.coefficients);
    f.ic1 = 2.0f * bp - f.ic1;
    f.ic2 = 2.0f * lp - f.ic2;
    return lp;
}

void HushStage::flushStates (int channel) noexcept
{
    auto& c = channels[channel];
    auto& d = c.detectors;
    auto& f = c.filter;

    for (auto* state :
         { &d.split2kState, &d.split5kState, &d.split10kState, &f.ic1, &f.ic2, &d.lowSplitState, &d.midSplitState })
        flushDenormal (*state);

    for (int lane = 0; lane < 4; ++lane)
    {
        float level = d.levels[lane];
        flushDenormal (level);
        d.levels[lane] = level;
    }

    c.bands.flushStates();

    // A non-finite sample leaves its trace in these sums; clearing only this
    // channel lets it carry on while the other plays undisturbed.
    if (! std::isfinite (f.ic2 + f.ic1 + d.lowSplitState + d.midSplitState + d.split2kState + d.split5kState +
                         d.split10kState + d.levels[inputLevelIndex]))
        resetChannel (channel);
}
} // namespace dravik
