#pragma once

#include <array>

namespace dravik::ids
{
// The string IDs by which hosts, the editor and the saved state address each
// parameter, in the order the host lists them.
// clang-format off
inline constexpr const char* position     = "position";
inline constexpr const char* mode         = "mode";
inline constexpr const char* output       = "output";
inline constexpr const char* pedalLow     = "pedallow";
inline constexpr const char* pedalHigh    = "pedalhigh";
inline constexpr const char* invert       = "invert";
inline constexpr const char* wahLow       = "wahlow";
inline constexpr const char* wahHigh      = "wahhigh";
inline constexpr const char* elecIron     = "elec_iron";
inline constexpr const char* elecSag      = "elec_sag";
inline constexpr const char* elecPresence = "elec_presence";
inline constexpr const char* elecDepth    = "elec_depth";
inline constexpr const char* elecAir      = "elec_air";
inline constexpr const char* elecGlow     = "elec_glow";
inline constexpr const char* hush         = "hush";

// The pedal drivers, listed after the original fifteen.
inline constexpr const char* pedalSource    = "pedal_source";
inline constexpr const char* envSensitivity = "env_sensitivity";
inline constexpr const char* envAttack      = "env_attack";
inline constexpr const char* envRelease     = "env_release";
inline constexpr const char* envDirection   = "env_direction";
inline constexpr const char* lfoRate        = "lfo_rate";
inline constexpr const char* lfoSync        = "lfo_sync";
inline constexpr const char* lfoShape       = "lfo_shape";

// Engaging the wah by itself or by a footswitch, listed after the pedal drivers.
inline constexpr const char* engageMode      = "engage_mode";
inline constexpr const char* engageThreshold = "engage_threshold";
inline constexpr const char* engageDelay     = "engage_delay";

inline constexpr std::array<const char*, 15> all { position, mode,     output,       pedalLow,   pedalHigh,
                                                   invert,   wahLow,   wahHigh,      elecIron,   elecSag,
                                                   elecPresence, elecDepth, elecAir, elecGlow,   hush };

inline constexpr std::array<const char*, 8> drivers { pedalSource, envSensitivity, envAttack, envRelease,
                                                      envDirection, lfoRate, lfoSync, lfoShape };

inline constexpr std::array<const char*, 3> engage { engageMode, engageThreshold, engageDelay };
// clang-format on
} // namespace dravik::ids
