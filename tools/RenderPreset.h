#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik
{
/** What `dravik-render --preset` loads: a preset file (.vstpreset, or a preset the window
    saved), or a preset's name, looked for among the factory presets installed beside the
    VST3 (where `make install` and the packages put them) and then among the musician's own.
    Every preset reaches the plug-in as a VST3 host loads a .vstpreset.
*/
class RenderPreset
{
public:
    /** The preset as .vstpreset bytes; throws std::runtime_error saying why there is none. */
    static juce::MemoryBlock find (const juce::String& nameOrFile, const juce::File& plugin);

    /** Loads the bytes into a hosted VST3 instance; throws std::runtime_error on refusal. */
    static void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& vstPreset);

    /** The folders where VST3 factory presets for the plug-in lie, the one beside the bundle first. */
    static juce::Array<juce::File> factoryFolders (const juce::File& plugin);
};
} // namespace dravik
