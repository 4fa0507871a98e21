#pragma once

#include "plugin/ZelmarAudioProcessor.h"

namespace dravik
{
/** Carries settings that older versions of the program kept on their own into the places
    where this version keeps them.
*/
struct SettingsMigration
{
    /** A MIDI pedal controller chosen before the plug-in's state held it becomes the
        plug-in's controller once, and leaves the program's settings. */
    static void adoptPedalController (juce::PropertySet& settings, ZelmarAudioProcessor& processor);
};
} // namespace dravik
