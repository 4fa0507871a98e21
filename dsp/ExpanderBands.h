#pragma once

#include <cstdint>

namespace dravik
{
/** The three bands of one channel of the hush stage's downward expander. Each band is a
    level detector, a soft-knee gain curve below the band's threshold, a short hold and a
    release whose speed depends on how much of the recent past the band spent open.

    The bands run side by side, one in each lane of a four-lane vector (the fourth lane
    idles): every lane's arithmetic is what its band alone would do, in the same order.
*/
class ExpanderBands
{
public:
    static constexpr int numBands = 3;

    /** A sample of each band, from the bottom up, in lanes 0 to 2. */
    using Lanes = float __attribute__ ((vector_size (16)));

    /** Lanes of integers: what comparing two Lanes gives, each lane all ones where true. */
    using Flags = std::int32_t __attribute__ ((vector_size (16)));

    /** Detector level in dB, floored at -100 dB (also for a non-finite or negative input). */
    static float level (float value) noexcept;

    /** Per-sample coefficient of a one-pole glide with the given time constant. */
    static float glide (float rate, float seconds) noexcept;

    void prepare (float rate) noexcept;
    void reset() noexcept;

    /** The gain curve of a band for one control chunk. */
    struct Curve
    {
        float thresholdDb; // the band's own threshold
        float slope;       // steepens the reduction below the threshold
        float capDb;       // limits the reduction
        float openLevel;   // a detector value above this is surely past the knee
    };

    /** A curve whose open level sits a hundredth of a decibel above the knee: far more
        than the rounding of the level in dB, so a detector above it gets exactly the
        gain and state that the level in dB would have given it.
    */
    static Curve makeCurve (float thresholdDb, float slope, float capDb) noexcept;

    /** Runs a stretch of the band signals through the detectors and writes the gain to
        apply to each band's sample, lane for lane.
    */
    void process (const Lanes* signal, Lanes* gains, int numSamples, const Curve (&curves)[numBands]) noexcept;

    /** Puts detector values outside their plausible ranges back to neutral. */
    void flushStates() noexcept;

    float getGain (int band) const noexcept { return gain[band]; }

private:
    Lanes meanSquare {};
    Lanes peak {};
    Lanes gain { 1.0f, 1.0f, 1.0f, 1.0f };
    Lanes openRatio {};
    Flags holdCounter {};
    float meanSquareCoef = 0.0f;
    float peakRelease = 0.0f;
    float attackStep = 1.0f;
    float releasePoleFast = 0.0f;
    float releasePoleSlow = 0.0f;
    float openRatioCoef = 0.0f;
    std::int32_t holdSamples = 0;

    // The curve is worked out for this many samples at a time.
    static constexpr int stretchSize = 16;

    void processStretch (const Lanes* signal, Lanes* gains, int numSamples, const Curve (&curves)[numBands]) noexcept;
    void detect (const Lanes* signal, Lanes* detected, int numSamples) noexcept;
    void moveGains (const Flags* over, const Lanes* targets, Lanes* gains, int numSamples) noexcept;
    static float targetGain (float over, float slope, float capDb) noexcept;
};
} // namespace dravik
