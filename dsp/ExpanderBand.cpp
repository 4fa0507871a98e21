#include "dsp/ExpanderBand.h"

#include <algorithm>
#include <cmath>

namespace dravik
{
namespace
{
    constexpr float detectorSeconds = 0.01f;    // mean-square smoothing and peak release
    constexpr float attackSeconds = 0.001f;     // linear ramp from closed to open
    constexpr float releaseFastSeconds = 0.06f; // for a band that has mostly been closed
    constexpr float releaseSlowSeconds = 0.2f;  // for a band that has mostly been open
    constexpr float openRatioSeconds = 0.35f;
    constexpr float holdSeconds = 0.012f;

    constexpr float kneeDb = 3.0f;           // half-width of the soft knee around the threshold
    constexpr float squareLawSpanDb = 24.0f; // below this distance the reduction grows with its square
    constexpr double openMarginDb = 0.01;
} // namespace

float ExpanderBand::level (float value) noexcept
{
    const float v = value + 1.0e-12f;

    // Written as a positive test so that a NaN detector reads as silence.
    if (v > 0.0f)
        return std::max (20.0f * std::log10 (v), -100.0f);

    return -100.0f;
}

float ExpanderBand::glide (float rate, float seconds) noexcept
{
    return 1.0f - std::exp (-1.0f / (rate * seconds));
}

//==============================================================================
void ExpanderBand::prepare (float rate) noexcept
{
    reset();
    meanSquareCoef = glide (rate, detectorSeconds);
    peakRelease = glide (rate, detectorSeconds);
    attackStep = 1.0f / std::max (rate * attackSeconds, 1.0f);
    releasePoleFast = std::exp (-1.0f / (rate * releaseFastSeconds));
    releasePoleSlow = std::exp (-1.0f / (rate * releaseSlowSeconds));
    openRatioCoef = glide (rate, openRatioSeconds);
    holdSamples = (int32_t) (rate * holdSeconds);
}

void ExpanderBand::reset() noexcept
{
    meanSquare = 0.0f;
    peak = 0.0f;
    gain = 1.0f;
    openRatio = 0.0f;
    holdCounter = 0;
}

//==============================================================================
ExpanderBand::Curve ExpanderBand::makeCurve (float thresholdDb, float slope, float capDb) noexcept
{
    const auto openLevel = (float) std::pow (10.0, ((double) thresholdDb + kneeDb + openMarginDb) / 20.0);
    return { thresholdDb, slope, capDb, openLevel };
}

void ExpanderBand::process (const float* signal, float* gains, int numSamples, const Curve& curve) noexcept
{
    for (int start = 0; start < numSamples; start += stretchSize)
        processStretch (signal + start, gains + start, std::min (stretchSize, numSamples - start), curve);
}

// Three passes: the detector and the gain are short recursions; between them the curve,
// with its logarithm and power, depends on nothing but the detector, so the samples of a
// stretch are worked out side by side rather than one behind the other.
void ExpanderBand::processStretch (const float* signal, float* gains, int numSamples, const Curve& curve) noexcept
{
    float detected[stretchSize];
    float targets[stretchSize];
    bool over[stretchSize];

    for (int i = 0; i < numSamples; ++i)
        detected[i] = detect (signal[i]);

    for (int i = 0; i < numSamples; ++i)
    {
        // Well past the knee the gain heads for 1 whatever the exact level: that case,
        // most samples of a played note, is decided without the logarithm.
        if (detected[i] + 1.0e-12f > curve.openLevel)
        {
            over[i] = true;
            targets[i] = 1.0f;
            continue;
        }

        const float overDb = level (detected[i]) - curve.thresholdDb;
        over[i] = overDb >= 0.0f;
        targets[i] = targetGain (overDb, curve.slope, curve.capDb);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        openRatio += ((over[i] ? 1.0f : 0.0f) - openRatio) * openRatioCoef;

        if (over[i])
            holdCounter = holdSamples;

        moveGainToward (targets[i]);
        gains[i] = gain;
    }
}

// Blends the band's RMS with its peak so that both sustained notes and picked
// transients keep the band open. The level in dB is taken from this value.
float ExpanderBand::detect (float sample) noexcept
{
    meanSquare += (sample * sample - meanSquare) * meanSquareCoef;

    float p = std::abs (sample);

    if (! (p > peak))
        p = peak + (p - peak) * peakRelease;

    peak = p;

    return (0.7f * std::sqrt (meanSquare) + 0.3f * peak) * 0.630957f;
}

float ExpanderBand::targetGain (float over, float slope, float capDb) noexcept
{
    if (over >= kneeDb)
        return 1.0f;

    const float d = std::max (-over, 0.0f);
    // Written as it sounds: adding and taking away 1 rounds the product as the curve was tuned.
    const float r = (1.0f + slope * std::min (squareLawSpanDb, d) * 0.041666668f) - 1.0f;
    const float reduction = over <= -kneeDb ? r * d : (kneeDb - over) * (kneeDb - over) * r / 12.0f;

    return std::pow (10.0f, -std::min (reduction, capDb) * 0.05f);
}

void ExpanderBand::moveGainToward (float target) noexcept
{
    if (target >= gain)
    {
        gain = std::min (gain + attackStep, target);
    }
    else if (holdCounter > 0)
    {
        // Rides over the gaps between picked notes without pumping.
        --holdCounter;
    }
    else
    {
        const float pole = releasePoleFast + (releasePoleSlow - releasePoleFast) * openRatio;
        gain = target + pole * (gain - target);
    }
}

void ExpanderBand::flushStates() noexcept
{
    if (! (meanSquare >= 1.0e-24f && meanSquare < 1.0e12f))
        meanSquare = 0.0f;

    if (! (peak >= 1.0e-12f && peak < 1.0e6f))
        peak = 0.0f;

    if (! (openRatio >= 1.0e-9f && openRatio <= 1.0f))
        openRatio = 0.0f;

    if (! (gain >= 0.0f && gain <= 1.0f))
        gain = 1.0f;
}
} // namespace dravik
