#pragma once

#include "lv2/Lv2Settings.h"

class ZelmarAudioProcessor;

namespace dravik::lv2
{
/** What each voicing remembers (kept on the saved state's root while a window is open), as the
    window and the plug-in hand it to each other: one float a slot, not-a-number where nothing
    is remembered. Neither is for the audio thread: both take the state's lock. */
struct Lv2VoicingMemory
{
    static Lv2Settings::Memory read (ZelmarAudioProcessor& processor);
    static void write (ZelmarAudioProcessor& processor, const Lv2Settings::Memory& memory);
};
} // namespace dravik::lv2
