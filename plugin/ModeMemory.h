#pragma once

#include "dsp/VoicingModes.h"
#include "plugin/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>

namespace dravik
{
/** The settings each voicing remembers while the window is open, kept on the saved state's
    root as "m<mode>_<slot>" (the pedal travel, invert and output), in the order they are
    stored and recalled. */
struct ModeMemorySlot
{
    const char* parameterId;
    const char* keySuffix;
};

inline constexpr std::array<ModeMemorySlot, 4> modeMemorySlots {
    { { ids::pedalLow, "plow" }, { ids::pedalHigh, "phigh" }, { ids::invert, "inv" }, { ids::output, "out" } }
};

inline constexpr int numVoicings = (int) voicingNames.size();

inline juce::Identifier modeMemoryKey (int modeIndex, const char* keySuffix)
{
    return "m" + juce::String (modeIndex) + "_" + keySuffix;
}
} // namespace dravik
