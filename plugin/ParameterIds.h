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

inline constexpr std::array<const char*, 15> all { position, mode,     output,       pedalLow,   pedalHigh,
                                                   invert,   wahLow,   wahHigh,      elecIron,   elecSag,
                                                   elecPresence, elecDepth, elecAir, elecGlow,   hush };
// clang-format on
} // namespace dravik::ids
