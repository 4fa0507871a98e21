#pragma once

#include <juce_core/juce_core.h>

namespace dravik::lv2
{
/** What the LV2 state keeps of a saved state: its root (the MIDI pedal's controller, the
    window's zoom, the per-voicing memory, a preset's name) as one line of XML, without the
    parameters, which travel as the ports' values. Empty for a state that is no XML. */
juce::String stateTextWithoutParameters (const juce::MemoryBlock& savedState);
} // namespace dravik::lv2
