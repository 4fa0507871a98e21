#pragma once

#include <cmath>
#include <cstdint>

namespace dravik
{
/** The rate a stage designs itself for: a host may prepare with a rate of 0 or less
    before it knows its device, and the stages must still be fit to run.
*/
inline double usableSampleRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate : 48000.0;
}

/** A gain in dB as a linear factor: exp (dB x ln (10) / 20), the exponential in float. */
inline float gainFromDb (float db) noexcept
{
    return std::exp (db * 0.115129255f);
}

/** A gliding gain within 1e-7 of a new target lands on it exactly, so that a glide
    towards 1 ends at exactly 1 rather than creeping for ever.
*/
inline void snapToTarget (float& gain, float target) noexcept
{
    if (std::abs (gain - target) < 1.0e-7f)
        gain = target;
}

/** Counts samples for the control updates that run once every 16 samples. The count
    wraps through unsigned, so the 16-sample phase stays continuous without signed overflow.
*/
class ControlClock
{
public:
    static constexpr int interval = 16;

    bool isDue() const noexcept { return (count & (interval - 1)) == 0; }
    int samplesToNextDue() const noexcept { return interval - (count & (interval - 1)); }
    void advance (int samples = 1) noexcept { count = (int) ((std::uint32_t) count + (std::uint32_t) samples); }
    void reset() noexcept { count = 0; }

    /** The samples counted so far, wrapping through unsigned. */
    std::uint32_t samplesCounted() const noexcept { return (std::uint32_t) count; }

private:
    int count = 0;
};
} // namespace dravik
