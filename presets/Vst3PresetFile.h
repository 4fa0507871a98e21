#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace dravik
{
/** Presets in the VST3 preset file format (".vstpreset") that VST3 hosts list and load: a
    header with the audio component's class ID, the component state chunk ('Comp', the state
    exactly as the plug-in's VST3 saves it), the controller state chunk ('Cont', which the
    plug-in's controller leaves empty) and the chunk list ('List'). Little-endian throughout.
*/
class Vst3PresetFile
{
public:
    /** The audio component's class ID as the file spells it: the 16 bytes in hex. */
    static constexpr const char* componentClassId = "ABCDEF019182FAEB4B76726E5A6C6D31";

    /** The component state the VST3 saves for a plug-in state: the state, then the VST3
        wrapper's own section (the bypass, switched off), its length and its marker. */
    static juce::MemoryBlock componentStateFor (const juce::MemoryBlock& pluginState);

    /** A whole preset file around a component state. */
    static juce::MemoryBlock write (const juce::MemoryBlock& componentState);

    /** The component state inside a preset file of this plug-in, or nothing when the bytes are
        no such file. */
    static std::optional<juce::MemoryBlock> readComponentState (const juce::MemoryBlock& file);
};
} // namespace dravik
