#include "dsp/ExpanderBands.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    using Lanes = ExpanderBands::Lanes;

    Lanes splat (float value) noexcept
    {
        return Lanes { value, value, value, value };
    }

    // Square roots are exact (correctly rounded) whether taken one lane or four at a time.
    Lanes squareRoot (Lanes x) noexcept
    {
#if defined(__SSE__)
        return __builtin_ia32_sqrtps (x);
#else
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = std::sqrt (x[lane]);

        return x;
#endif
    }

    using Flags = ExpanderBands::Flags;

    // Whether every lane of a comparison is true.
    bool allTrue (Flags comparison) noexcept
    {
#if defined(__SSE__)
        return __builtin_ia32_movmskps ((Lanes) comparison) == 0xf;
#else
        return comparison[0] != 0 && comparison[1] != 0 && comparison[2] != 0 && comparison[3] != 0;
#endif
    }
} // namespace

float ExpanderBands::level (float value) noexcept
{
    const float v = value + 1.0e-12f;

    // Written as a positive test so that a NaN detector reads as silence.
    if (v > 0.0f)
        return std::max (20.0f * std::log10 (v), -100.0f);

    return -100.0f;
}

float ExpanderBands::glide (float rate, float seconds) noexcept
{
    return 1.0f - std::exp (-1.0f / (rate * seconds));
}

//==============================================================================
void ExpanderBands::prepare (float rate) noexcept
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

void ExpanderBands::reset() noexcept
{
    meanSquare = splat (0.0f);
    peak = splat (0.0f);
    gain = splat (1.0f);
    openRatio = splat (0.0f);
    holdCounter = Flags {};
}

//==============================================================================
ExpanderBands::Curve ExpanderBands::makeCurve (float thresholdDb, float slope, float capDb) noexcept
{
    const auto openLevel = (float) std::pow (10.0, ((double) thresholdDb + kneeDb + openMarginDb) / 20.0);
    return { thresholdDb, slope, capDb, openLevel };
}

void ExpanderBands::process (const Lanes* signal, Lanes* gains, int numSamples,
                             const Curve (&curves)[numBands]) noexcept
{
    for (int start = 0; start < numSamples; start += stretchSize)
        processStretch (signal + start, gains + start, std::min (stretchSize, numSamples - start), curves);
}

// Three passes: the detector and the gain are short recursions; between them the curve,
// with its logarithm and power, depends on nothing but the detector, so the samples of a
// stretch are worked out side by side rather than one behind the other.
void ExpanderBands::processStretch (const Lanes* signal, Lanes* gains, int numSamples,
                                    const Curve (&curves)[numBands]) noexcept
{
    Lanes detected[stretchSize];
    Lanes targets[stretchSize];
    Flags over[stretchSize];

    detect (signal, detected, numSamples);

    // The idle lane is always past its knee, so its gain rests at 1.
    const Lanes openLevels { curves[0].openLevel, curves[1].openLevel, curves[2].openLevel,
                             -std::numeric_limits<float>::infinity() };

    for (int i = 0; i < numSamples; ++i)
    {
        // Well past the knee the gain heads for 1 whatever the exact level: that case,
        // most samples of a played note, is decided without the logarithm.
        const Flags open = detected[i] + 1.0e-12f > openLevels;
        over[i] = open;
        targets[i] = splat (1.0f);

        if (allTrue (open))
            continue;

        for (int b = 0; b < numBands; ++b)
        {
            if (open[b] != 0)
                continue;

            const float overDb = level (detected[i][b]) - curves[b].thresholdDb;
            over[i][b] = overDb >= 0.0f ? -1 : 0;
            targets[i][b] = targetGain (overDb, curves[b].slope, curves[b].capDb);
        }
    }

    moveGains (over, targets, gains, numSamples);
}

// Blends each band's RMS with its peak so that both sustained notes and picked
// transients keep the band open. The level in dB is taken from this value.
void ExpanderBands::detect (const Lanes* signal, Lanes* detected, int numSamples) noexcept
{
    const Lanes squareCoef = splat (meanSquareCoef), release = splat (peakRelease);
    auto ms = meanSquare;
    auto held = peak;

    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes sample = signal[i];
        ms += (sample * sample - ms) * squareCoef;

        const Lanes magnitude = (Lanes) ((Flags) sample & 0x7fffffff); // the sign bit cleared, as std::abs does
        const Lanes released = held + (magnitude - held) * release;
        held = magnitude > held ? magnitude : released;

        detected[i] = (0.7f * squareRoot (ms) + 0.3f * held) * 0.630957f;
    }

    meanSquare = ms;
    peak = held;
}

float ExpanderBands::targetGain (float over, float slope, float capDb) noexcept
{
    if (over >= kneeDb)
        return 1.0f;

    const float d = std::max (-over, 0.0f);
    // Written as it sounds: adding and taking away 1 rounds the product as the curve was tuned.
    const float r = (1.0f + slope * std::min (squareLawSpanDb, d) * 0.041666668f) - 1.0f;
    const float reduction = over <= -kneeDb ? r * d : (kneeDb - over) * (kneeDb - over) * r / 12.0f;

    return std::pow (10.0f, -std::min (reduction, capDb) * 0.05f);
}

// Each band's gain rises at a fixed step towards a higher target; below it, the gain holds
// while the hold lasts (which rides over the gaps between picked notes without pumping),
// then falls towards the target at a pole between fast and slow by how open the band has been.
void ExpanderBands::moveGains (const Flags* over, const Lanes* targets, Lanes* gains, int numSamples) noexcept
{
    const Lanes ratioCoef = splat (openRatioCoef), step = splat (attackStep);
    const Lanes fast = splat (releasePoleFast), slowMinusFast = splat (releasePoleSlow - releasePoleFast);
    const Flags holdFor = Flags {} + holdSamples;
    auto g = gain;
    auto ratio = openRatio;
    auto hold = holdCounter;

    const Flags one = (Flags) splat (1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        // A true comparison has every bit set: masked with the bits of 1 it is 1, false it is 0.
        const Flags open = over[i];
        ratio += ((Lanes) (open & one) - ratio) * ratioCoef;
        hold = open != 0 ? holdFor : hold;

        const Lanes target = targets[i];
        const Lanes raised = g + step;
        const Lanes pole = fast + slowMinusFast * ratio;
        const Lanes released = target + pole * (g - target);
        const Flags rising = target >= g;
        const Flags holding = hold > 0;

        g = rising != 0 ? (target < raised ? target : raised) : (holding != 0 ? g : released);
        hold += holding & ~rising; // a true comparison is -1: one step down while holding
        gains[i] = g;
    }

    gain = g;
    openRatio = ratio;
    holdCounter = hold;
}

void ExpanderBands::flushStates() noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        if (! (meanSquare[b] >= 1.0e-24f && meanSquare[b] < 1.0e12f))
            meanSquare[b] = 0.0f;

        if (! (peak[b] >= 1.0e-12f && peak[b] < 1.0e6f))
            peak[b] = 0.0f;

        if (! (openRatio[b] >= 1.0e-9f && openRatio[b] <= 1.0f))
            openRatio[b] = 0.0f;

        if (! (gain[b] >= 0.0f && gain[b] <= 1.0f))
            gain[b] = 1.0f;
    }
}
} // namespace dravik
