#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace dravik
{
/** One of the sounds the product ships with: a name, a line on what it shows, and the
    settings that differ from a new instance's (values in each parameter's real units, a
    choice by its index). Everything it does not name is at its default, so each preset is
    a complete state once built (PresetState does that).
*/
struct FactoryPreset
{
    const char* name;
    const char* shows;
    std::vector<std::pair<const char*, float>> settings;
};

/** The factory presets, in the order of the window's menu and the hosts' lists. */
const std::vector<FactoryPreset>& factoryPresets();

/** The factory preset of that name (letter case ignored), or nullptr. */
const FactoryPreset* findFactoryPreset (const juce::String& name);
} // namespace dravik
