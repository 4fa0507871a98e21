#pragma once

#include <atomic>
#include <cstdint>

namespace dravik
{
/** Whether the wah plays or lets the sound through as the host's bypass does, decided once a
    block as a switchless wah or a footswitch decides it:
    - "Always": always engaged.
    - "Auto": engaged as soon as the pedal rises above the threshold; disengaged once it has
      rested below the threshold, less a small hysteresis, for the off delay. A pedal resting at
      the heel when playback starts is disengaged from the start.
    - "Latch": a footswitch value of 64 or more engages, less disengages.
    - "Toggle": each press of the footswitch flips. A press is a value of 64 or more after one
      below 64, or after a pause (switches that send only 127); a press within the bounce time
      of the last one is the same press.
    "Latch" and "Toggle" share one engaged state, which the saved state keeps; "Auto" has its
    own, which follows the pedal. Audio thread only, but for the shared state, which a save
    reads and a restore sets.
*/
class EngageSwitch
{
public:
    enum class Mode
    {
        always,
        automatic,
        latch,
        toggle
    };

    static constexpr int pressValue = 64;
    static constexpr double pauseSeconds = 0.25;     // a repeated 127 this long after the last is a new press
    static constexpr double bounceSeconds = 0.05;    // presses closer than this are one
    static constexpr float hysteresisTravel = 0.02f; // at most, and at most half the threshold

    void prepare (double sampleRate) noexcept;

    /** Playback starts: "Auto" decides from the next block's pedal alone, without the off delay. */
    void reset() noexcept;

    /** One value of the footswitch's controller, at a sample of the coming block. */
    void switchMoved (Mode mode, int value, int samplePosition) noexcept;

    /** Decides for the coming block, after its footswitch values: pedal and threshold as
        fractions of the pedal's travel, the off delay in milliseconds. */
    bool nextBlock (Mode mode, float pedal, float threshold, float offDelayMs, int numSamples) noexcept;

    /** The state "Latch" and "Toggle" keep. Any thread. */
    bool isSwitchedOn() const noexcept { return switchedOn.load(); }
    void setSwitchedOn (bool on) noexcept { switchedOn = on; }

private:
    bool followPedal (float pedal, float threshold, float offDelayMs, int numSamples) noexcept;

    double sampleRate = 44100.0;
    std::atomic<bool> switchedOn { true };

    bool autoEngaged = true, fresh = true;
    std::int64_t restingSamples = 0;

    // The footswitch, in samples from the start of the coming block (negative: earlier).
    int lastValue = 0;
    std::int64_t lastMessageAt = -1'000'000'000, lastPressAt = -1'000'000'000;
};
} // namespace dravik
