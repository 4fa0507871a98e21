/*
 * Scans a bundle with the JUCE format its extension selects, creates an instance of the first
 * plug-in found, and reports on that instance or hands it a preset. A failed load shows as a null
 * instance with the reason in error, which describe prints in place of the parameter table.
 * Although describe takes a const Loaded, it prepares, runs and releases the instance, so it must
 * not be called while that instance is in use for audio.
 */
#include "tools/BundleHost.h"

namespace dravik
{
namespace
{
    BundleHost::Loaded loadWith (juce::AudioPluginFormat& format, const juce::File& bundle, double sampleRate,
                                 int blockSize)
    {
        BundleHost::Loaded result;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
        {
            result.error = "no " + format.getName() + " plug-in found in " + bundle.getFullPathName();
            return result;
        }

        // Copied, because found owns the descriptions and deletes them on return.
        result.description = *found.getFirst();
        result.instance =
            format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);
        return result;
    }
} // namespace

BundleHost::Loaded BundleHost::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    if (bundle.hasFileExtension ("lv2"))
    {
        juce::LV2PluginFormat format;
        return loadWith (format, bundle, sampleRate, blockSize);
    }

    juce::VST3PluginFormat format;
    return loadWith (format, bundle, sampleRate, blockSize);
}

juce::String BundleHost::describe (const Loaded& loaded)
{
    const auto& d = loaded.description;
    juce::String text;
    text << "Name:      " << d.name << juce::newLine << "Vendor:    " << d.manufacturerName << juce::newLine
         << "Version:   " << d.version << juce::newLine << "Category:  " << d.category << juce::newLine
         << "Format:    " << d.pluginFormatName << juce::newLine << "File:      " << d.fileOrIdentifier
         << juce::newLine;

    if (loaded.instance == nullptr)
        return text + "Error:     " + loaded.error + juce::newLine;

    auto& instance = *loaded.instance;
    // The latency is reported once the plug-in knows its sample rate, as in a DAW; an LV2
    // host reads it from its port after the first run, so one block of silence goes through.
    instance.prepareToPlay (48000.0, 512);
    // processBlock reads its input from and writes its output to the same buffer, so the larger
    // count is needed: 1 input and 2 outputs take 2 channels.
    juce::AudioBuffer<float> silence (
        juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
    const auto latency = instance.getLatencySamples();
    instance.releaseResources();

    text << "Latency:   " << latency << " samples at 48 kHz" << juce::newLine
         << "Editor:    " << (instance.hasEditor() ? "yes" : "no") << juce::newLine;

    // A VST3 carries MIDI controllers through parameters that hosts do not automate or show.
    int automatable = 0;
    for (auto* parameter : instance.getParameters())
        automatable += parameter->isAutomatable() ? 1 : 0;

    text << "Parameters (" << automatable << "):" << juce::newLine;

    // Counts only the rows printed, so a number here differs from the parameter's place in
    // getParameters() once one has been skipped.
    int index = 0;
    for (auto* parameter : instance.getParameters())
    {
        if (! parameter->isAutomatable())
            continue;

        juce::String id;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            id = hosted->getParameterID();

        text << juce::String (index++).paddedLeft (' ', 3) << "  " << parameter->getName (64).paddedRight (' ', 12)
             << "  " << id.paddedLeft (' ', 10) << "  default " << parameter->getText (parameter->getDefaultValue(), 64)
             << juce::newLine;
    }

    return text;
}

juce::uint32 BundleHost::parameterNumberFor (const juce::String& id)
{
    // Unsigned arithmetic wraps on long IDs by design. For "ab" the hash goes 97, then 97 * 31 +
    // 98 = 3105; an empty ID gives 0. The mask clears the top bit, which keeps the number within
    // VST3's range for plug-in parameters.
    juce::uint32 hash = 0;
    for (auto character : id)
        hash = hash * 31u + (juce::uint32) character;

    return hash & 0x7fffffffu;
}
// The instance calls back the visitor method for its own format, so loaded stays false unless a
// VST3 client is visited and accepts the bytes. Loader only refers to file, which outlives it.
bool BundleHost::loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Loader : public juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& bytes)
            : file (bytes)
        {
        }

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }

        const juce::MemoryBlock& file;
        bool loaded = false;
    } loader (file);

    instance.getExtensions (loader);
    return loader.loaded;
}

} // namespace dravik
