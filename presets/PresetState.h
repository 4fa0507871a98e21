#pragma once

#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ZelmarAudioProcessor;

namespace dravik
{
/** A preset as the plug-in holds it: a complete state tree ("PARAMETERS", as the plug-in saves
    it) with every parameter and the per-voicing memory, and the ways it meets the processor.
    The MIDI pedal's controller is never part of a preset: it stays as the musician set it.
*/
class PresetState
{
public:
    /** A factory preset's complete state: every parameter at its default unless the preset
        names it, and each voicing remembering the default travel and output but the preset's
        own voicing, which remembers the preset's. */
    static juce::ValueTree fromFactory (const FactoryPreset& preset,
                                        const juce::AudioProcessorValueTreeState& parameters);

    /** A user preset's complete state from its saved settings, read as the plug-in reads a
        saved state: values that are no number take the default, the rest are limited to
        their ranges; what the file lacks is at its default. */
    static juce::ValueTree fromSaved (const juce::XmlElement& saved,
                                      const juce::AudioProcessorValueTreeState& parameters);

    /** The processor's settings now, as a preset to save. */
    static juce::ValueTree capture (ZelmarAudioProcessor& processor);

    /** Sets the processor to the preset, on the message thread: each parameter that changes
        goes through the host in a gesture of its own, as if the musician had moved it, so a
        host that records changes can undo the load; then the per-voicing memory. */
    static void apply (const juce::ValueTree& preset, ZelmarAudioProcessor& processor);

    /** Whether the processor's settings differ from the preset's. The pedal's position is
        played, not set, so moving it does not count. */
    static bool differs (const juce::ValueTree& preset, ZelmarAudioProcessor& processor);

    /** The state blob a host stores for the preset, as the plug-in saves it, marked with the
        preset's name so that restoring it leaves the MIDI pedal's controller alone. */
    static juce::MemoryBlock toHostState (const juce::ValueTree& preset, const juce::String& name,
                                          ZelmarAudioProcessor& scratch);

    /** A parameter's value in the preset, in real units, or the fallback. */
    static float valueOf (const juce::ValueTree& preset, const juce::String& parameterId, float fallback);
};
} // namespace dravik
