#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik
{
/** Loads a plug-in bundle the way a DAW does: a ".lv2" bundle through JUCE's LV2 hosting,
    any other through its VST3 hosting. */
class BundleHost
{
public:
    struct Loaded
    {
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };

    /** Scans the bundle and creates an instance of its first effect. Message thread only. */
    static Loaded load (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);

    /** The identity and the parameter table of a loaded plug-in, as printed by the host tool. */
    static juce::String describe (const Loaded& loaded);

    /** Loads a .vstpreset file's bytes into a hosted VST3 instance through the VST3 SDK's preset
        reader, as a DAW's preset browser does; false when the instance is no VST3 or refuses. */
    static bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file);

    /** The VST3 number a host gives a parameter with this string ID. */
    static juce::uint32 parameterNumberFor (const juce::String& id);
};
} // namespace dravik
