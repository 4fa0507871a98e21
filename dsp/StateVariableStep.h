#pragma once

namespace dravik
{
/** Coefficients of the trapezoidal state-variable filter that the wah voice and the noise
    reducer's low-pass share, from the prewarped gain g = tan (pi fc / fs) and the damping k.
*/
struct SvfCoefficients
{
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

    static SvfCoefficients design (float g, float k) noexcept
    {
        SvfCoefficients c;
        c.a1 = 1.0f / ((k + g) * g + 1.0f);
        c.a2 = c.a1 * g;
        c.a3 = c.a2 * g;
        return c;
    }
};

/** The band-pass and low-pass outputs of one step. The caller moves the two integrator
    states on from them: the wah voice soft-limits its band integrator, the noise
    reducer does not.
*/
struct SvfOutputs
{
    float bandPass, lowPass;
};

inline SvfOutputs svfStep (float x, float ic1, float ic2, const SvfCoefficients& c) noexcept
{
    const float u = x - ic2;
    return { ic1 * c.a1 + u * c.a2, ic2 + ic1 * c.a2 + u * c.a3 };
}
} // namespace dravik
