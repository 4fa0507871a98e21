#pragma once

#include <array>

namespace dravik
{
/** One voicing of the wah: the sweep, its resonance law, the pedal taper and the tone. */
struct VoicingMode
{
    float lowHz;       // cut-off at the heel
    float highHz;      // cut-off at the toe
    float dampingBase; // filter damping at the heel
    float dampingDrop; // fraction of the damping removed at the toe
    float bandMix;     // band-pass gain added to the dry signal
    float driveMix;    // tanh drive blend, 0..1
    float taper;       // exponent on the position before the frequency law
    float shelfGainDb;
    float shelfHz;
    float trimDb;
};

/** The voicings' names, as the "mode" choice lists them and saved states hold their index. */
inline constexpr std::array<const char*, 4> voicingNames { "Kingston", "Chicago", "Seattle", "Manual" };

/** Indexed as voicingNames. */
inline constexpr std::array<VoicingMode, voicingNames.size()> voicingModes { {
    { 480.0f, 1500.0f, 0.45f, 0.55f, 0.9f, 0.0f, 1.3f, -2.5f, 3500.0f, 0.0f },
    { 450.0f, 2050.0f, 0.3f, 0.7f, 0.65f, 0.0f, 0.6f, 2.0f, 1800.0f, 0.0f },
    { 340.0f, 1800.0f, 0.32f, 0.68f, 0.7f, 0.45f, 1.0f, -3.0f, 3200.0f, 0.0f },
    { 300.0f, 2000.0f, 0.4f, 0.55f, 0.8f, 0.0f, 1.0f, 0.0f, 3000.0f, 0.0f },
} };

/** "Manual": the one voicing whose sweep range the user sets. */
inline constexpr int manualModeIndex = 3;
} // namespace dravik
