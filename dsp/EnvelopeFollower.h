#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dravik
{
/** Follows the level of the playing in decibels, for the envelope pedal driver: a one-pole
    in the decibel domain that rises with the attack time and falls with the release time,
    each the time to cover 1 - 1/e of a step. It steps once every `stride` samples, on the
    loudest of them: that spares a logarithm for all but one sample in `stride`, and stays
    inside the pedal's own rhythm (the driver reads the level every 32 samples). The level maps
    onto the pedal linearly, from the heel at -48 dBFS to the toe at 0 dBFS, after the
    sensitivity is added.
*/
class EnvelopeFollower
{
public:
    static constexpr float floorDb = -120.0f;
    static constexpr float ceilingDb = 24.0f;
    static constexpr float heelDb = -48.0f;
    static constexpr int stride = 16;
    static constexpr float decibelsPerOctave = 6.0205999f; // 20 log10 (2)

    void prepare (double sampleRate) noexcept;

    void reset() noexcept
    {
        levelDb = floorDb;
        loudest = 0;
        heard = 0;
    }

    /** Sets the attack and release times; the coefficients are recomputed only when they change. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    /** Takes the larger magnitude of the channels at one sample. */
    void processSample (float peak) noexcept;

    /** Takes `count` samples of the channels (the louder leads) from `start` on, as
        processSample() would one by one. */
    void process (const float* const* channels, int numChannels, int start, int count) noexcept;

    /** Clears a level that a non-finite input has left unusable. */
    void flushStates() noexcept;

    float getLevelDb() const noexcept { return (float) levelDb; }

    /** The pedal a level gives: 0 at the heel, 1 at the toe, turned over for "Down". */
    static float pedalFor (float levelDb, float sensitivityDb, bool down) noexcept;

private:
    static double coefficientFor (float milliseconds, double sampleRate) noexcept;
    template <int numChannels>
    static std::uint32_t loudestOfStride (const float* const* channels, int start) noexcept;
    void step() noexcept;

    // A magnitude's bits, which order as the magnitudes do (a NaN above infinity): the loudest
    // of a stride is found with integer comparisons, four at a time.
    static std::uint32_t magnitudeBits (float sample) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return bits & 0x7fffffffu;
    }

    double sampleRate = 44100.0;
    float attackMs = -1.0f, releaseMs = -1.0f;

    // A control signal, not a sample: kept in double so that the slowest release (2 s at
    // 384 kHz, a coefficient near 1e-6 a sample) still covers its step in the time it is set to.
    double attackCoefficient = 1.0, releaseCoefficient = 1.0;
    double levelDb = floorDb;

    // The loudest magnitude of the stride so far (its bits), and how many of its samples have
    // been heard.
    std::uint32_t loudest = 0;
    int heard = 0;
};

inline void EnvelopeFollower::processSample (float peak) noexcept
{
    const auto bits = magnitudeBits (peak);
    loudest = bits > loudest ? bits : loudest;

    if (++heard == stride)
        step();
}

// One step of the one-pole on the stride's loudest sample. A stride that held a NaN reads as
// the floor, as -120 dBFS does; an infinite peak reads as the ceiling, so the level comes back
// down within the release time.
inline void EnvelopeFollower::step() noexcept
{
    float peak;
    std::memcpy (&peak, &loudest, sizeof (peak));
    loudest = 0;
    heard = 0;

    // 20 log10 (x) as 20 log10 (2) log2 (x): the C library's log2 costs a third of its log10.
    float db = peak > 1.0e-6f ? decibelsPerOctave * std::log2 (peak) : floorDb;
    db = db > ceilingDb ? ceilingDb : db;

    levelDb += ((double) db > levelDb ? attackCoefficient : releaseCoefficient) * ((double) db - levelDb);
}
} // namespace dravik
