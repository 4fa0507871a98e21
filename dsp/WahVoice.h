#pragma once

#include "dsp/StateVariableStep.h"
#include "dsp/VoicingModes.h"

#include <algorithm>
#include <cmath>

namespace dravik
{
/** The resonant state-variable band-pass that follows the pedal, with the voicing's
    high shelf, drive and trim. One voice serves both channels: coefficients are
    shared, filter states are per channel.
*/
class WahVoice
{
public:
    /** Biquad coefficients (already divided by a0) and transposed direct form II states. */
    struct BiquadState
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;
    };

    /** Turns the pedal knob and its travel settings into the 0..1 sweep position. */
    static float mapPedal (float position, float pedalLow, float pedalHigh, float invert) noexcept;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    void selectMode (int index) noexcept;
    void applyManualRange (float wahLow, float wahHigh) noexcept;
    void updateCoefficients (float position) noexcept;
    float processSample (int channel, float x) noexcept;

    /** Clears states that a non-finite input or a long decay has left unusable. */
    void flushStates() noexcept;

    int getModeIndex() const noexcept { return modeIndex; }
    float getLowHz() const noexcept { return lowHz; }
    float getHighHz() const noexcept { return highHz; }
    float getLastPosition() const noexcept { return lastPosition; }

private:
    BiquadState shelf[2];
    float ic1eq[2] { 0.0f, 0.0f };
    float ic2eq[2] { 0.0f, 0.0f };
    SvfCoefficients svf;
    double sampleRate = 44100.0;
    int modeIndex = -1;
    float lowHz = 450.0f, highHz = 1600.0f, dampingBase = 0.4f, dampingDrop = 0.5f;
    float bandMix = 0.9f, taper = 1.0f;
    float driveMix = 0.0f, dryMix = 1.0f; // the drive's blend, within 0..1, and 1 minus it
    float outputTrim = 1.0f;
    float lastPosition = 0.5f;

    // The position the filter's coefficients were last worked out for, while the sweep they
    // were worked out on stands: the same position on the same sweep gives the same ones.
    float designedPosition = 0.0f;
    bool designCurrent = false;

    void designShelf (float gainDb, float cornerHz) noexcept;
};
// Inline, so that the processor's per-sample loop keeps the voice's states in registers
// and overlaps its chain with the stages that follow.
inline float WahVoice::processSample (int channel, float x) noexcept
{
    float& ic1 = ic1eq[channel];
    float& ic2 = ic2eq[channel];

    const auto [bp, lp] = svfStep (x, ic1, ic2, svf);
    // The soft limit keeps the band integrator within ±5 so a loud transient
    // cannot make the filter ring forever.
    ic1 = 5.0f * std::tanh (0.2f * (2.0f * bp - ic1));
    ic2 = 2.0f * lp - ic2;

    const float y = x + bandMix * bp;

    auto& s = shelf[channel];
    float out = s.b0 * y + s.z1;
    s.z1 = s.b1 * y - s.a1 * out + s.z2;
    s.z2 = s.b2 * y - s.a2 * out;

    if (driveMix > 0.0f)
        out = dryMix * out + driveMix * std::tanh (1.6f * out);

    return out * outputTrim;
}
} // namespace dravik
