#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace dravik
{
/** The preset an instance last loaded or saved from its window, kept by the processor so
    that the window shows it again when it is reopened. Message thread only. */
struct PresetSession
{
    juce::String name;     // empty until a preset is loaded
    juce::ValueTree state; // the preset's complete state, for telling whether it was edited
    bool isUserPreset = false;
    int statesRestoredSeen = 0; // the processor's count of restored states when last looked at
};
} // namespace dravik
