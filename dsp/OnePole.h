#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace dravik
{
/** The coefficient of a trapezoidal one-pole low-pass at cornerHz, designed in double.
    A corner that would pass Nyquist stops at 0.45 x the rate.
*/
inline float onePoleCoefficient (double cornerHz, double sampleRate) noexcept
{
    const double t = std::tan (std::min (0.45 * sampleRate, cornerHz) * juce::MathConstants<double>::pi / sampleRate);
    return (float) (t / (t + 1.0));
}

/** The per-sample coefficient of an exponential glide or envelope with a time constant of
    the given number of samples: 1 - exp (-1 / samples), the exponential taken in double.
*/
inline float timeConstantCoefficient (double samples) noexcept
{
    return 1.0f - (float) std::exp (-1.0 / samples);
}

/** One step of a trapezoidal one-pole low-pass: returns the low-passed input. */
inline float onePoleLowPass (float input, float coef, float& state) noexcept
{
    const float v = (input - state) * coef;
    const float lp = state + v;
    state = lp + v;
    return lp;
}

/** A filter state fit to carry into the next block: non-finite and denormal-range values become 0. */
inline float flushedFilterState (float state) noexcept
{
    return (std::isfinite (state) && std::abs (state) >= 1.0e-25f) ? state : 0.0f;
}
} // namespace dravik
