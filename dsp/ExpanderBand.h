#pragma once

#include <cstdint>

namespace dravik
{
/** One band of the hush stage's downward expander: a level detector, a soft-knee
    gain curve below the band's threshold, a short hold and a release whose speed
    depends on how much of the recent past the band spent open.
*/
class ExpanderBand
{
public:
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

    /** Runs a stretch of the band signal through the detector and writes the gain to
        apply to each of its samples.
    */
    void process (const float* signal, float* gains, int numSamples, const Curve& curve) noexcept;

    /** Puts detector values outside their plausible ranges back to neutral. */
    void flushStates() noexcept;

    float getGain() const noexcept { return gain; }

private:
    float meanSquare = 0.0f;
    float peak = 0.0f;
    float gain = 1.0f;
    float openRatio = 0.0f;
    int32_t holdCounter = 0;
    float meanSquareCoef = 0.0f;
    float peakRelease = 0.0f;
    float attackStep = 1.0f;
    float releasePoleFast = 0.0f;
    float releasePoleSlow = 0.0f;
    float openRatioCoef = 0.0f;
    int32_t holdSamples = 0;

    // The curve is worked out for this many samples at a time.
    static constexpr int stretchSize = 16;

    void processStretch (const float* signal, float* gains, int numSamples, const Curve& curve) noexcept;
    float detect (float sample) noexcept;
    static float targetGain (float over, float slope, float capDb) noexcept;
    void moveGainToward (float target) noexcept;
};
} // namespace dravik
