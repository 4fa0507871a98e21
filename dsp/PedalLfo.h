#pragma once

#include <cstdint>

namespace dravik
{
/** The LFO pedal driver: a phase-continuous oscillator from 0 (heel) to 1 (toe), free at a
    rate in hertz or locked to the song's tempo and, while the song plays, to its position,
    so that a bounce repeats and the sweep lines up with the bars wherever playback starts.
    Every cycle starts at the heel; "Random" glides to a new target each cycle, never steps.
*/
class PedalLfo
{
public:
    enum class Shape
    {
        sine,
        triangle,
        random
    };

    /** What the host tells of its transport for one block; tempo and position may be missing. */
    struct Transport
    {
        bool hasTempo = false;
        double bpm = 0.0;
        bool isPlaying = false;
        bool hasPosition = false;
        double quarterNotes = 0.0;
    };

    static constexpr double defaultBpm = 120.0;

    /** The length of a cycle in quarter notes for each "Sync" choice; 0 for "Off". */
    static double syncedCycleQuarterNotes (int syncIndex) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Sets what drives the cycle for the block to come and, while the host plays, its phase. */
    void beginBlock (float rateHz, int syncIndex, Shape shape, const Transport& transport) noexcept;

    /** The value at the current phase, then moves the phase on by the given samples. */
    float next (int samplesToAdvance) noexcept;

    double getPhase() const noexcept { return phase; }
    double getBpm() const noexcept { return bpm; }

private:
    float valueAt (double cyclePhase) const noexcept;
    static float randomTarget (std::int64_t cycleIndex) noexcept;

    double sampleRate = 44100.0;
    double phase = 0.0;
    double increment = 0.0;
    double bpm = defaultBpm;
    std::int64_t cycle = 0;
    Shape shape = Shape::sine;
};
} // namespace dravik
