#pragma once

#include <cmath>

namespace dravik
{
/** Follows the level of the playing in decibels, for the envelope pedal driver: a one-pole
    in the decibel domain that rises with the attack time and falls with the release time,
    each the time to cover 1 - 1/e of a step. The level maps onto the pedal linearly, from
    the heel at -48 dBFS to the toe at 0 dBFS, after the sensitivity is added.
*/
class EnvelopeFollower
{
public:
    static constexpr float floorDb = -120.0f;
    static constexpr float ceilingDb = 24.0f;
    static constexpr float heelDb = -48.0f;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept { levelDb = floorDb; }

    /** Sets the attack and release times; the coefficients are recomputed only when they change. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    /** Takes the larger magnitude of the channels at one sample. */
    void processSample (float peak) noexcept;

    /** Clears a level that a non-finite input has left unusable. */
    void flushStates() noexcept;

    float getLevelDb() const noexcept { return (float) levelDb; }

    /** The pedal a level gives: 0 at the heel, 1 at the toe, turned over for "Down". */
    static float pedalFor (float levelDb, float sensitivityDb, bool down) noexcept;

private:
    static double coefficientFor (float milliseconds, double sampleRate) noexcept;

    double sampleRate = 44100.0;
    float attackMs = -1.0f, releaseMs = -1.0f;

    // A control signal, not a sample: kept in double so that the slowest release (2 s at
    // 384 kHz, a coefficient near 1e-6) still covers its step in the time it is set to.
    double attackCoefficient = 1.0, releaseCoefficient = 1.0;
    double levelDb = floorDb;
};

inline void EnvelopeFollower::processSample (float peak) noexcept
{
    // -120 dBFS and a NaN both read as the floor; an infinite peak reads as the ceiling, so
    // the level comes back down within the release time.
    float db = peak > 1.0e-6f ? 20.0f * std::log10 (peak) : floorDb;
    db = db > ceilingDb ? ceilingDb : db;

    levelDb += ((double) db > levelDb ? attackCoefficient : releaseCoefficient) * ((double) db - levelDb);
}
} // namespace dravik
