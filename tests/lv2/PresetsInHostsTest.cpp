// Every factory preset where hosts find it: the .vstpreset file loaded into the VST3 through
// the VST3 SDK's preset reader (as JUCE's VST3 hosting uses it), and the LV2 preset restored
// by lilv in the project's lilv host, as Ardour and Carla restore it (its ports' values and its
// state), and its port values alone as presets.ttl lists them, as pedalboards apply them. Each
// sets exactly its parameters, the rest to their defaults, and every way plays the same samples.

#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "presets/Vst3PresetFile.h"
#include "support/StereoRenders.h"
#include "support/Signals.h"
#include "tools/BundleHost.h"

#include <map>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;
const juce::String pluginUri = "urn:kovrin:dravik-orrel";

using Values = std::map<juce::String, double>;

juce::File vst3PresetFolder()
{
    return juce::File (DRAVIK_BUNDLE_PATH).getSiblingFile ("presets/Kovrin/Dravik Orrel");
}

juce::String lv2PresetUri (const juce::String& fileStem)
{
    return pluginUri + ":preset:" + fileStem.toLowerCase().replaceCharacter (' ', '-');
}

/** The parameter values a plug-in state holds, by ID, in real units, as the plug-in saved them. */
Values valuesIn (const juce::MemoryBlock& pluginState)
{
    Values values;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize()))
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    return values;
}

/** What a hosted VST3 instance's component saves, read back from JUCE's hosting's own state. */
Values valuesIn (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hosted;
    instance.getStateInformation (hosted);
    juce::MemoryBlock component;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize()))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return valuesIn (component);
}

/** Bursts of noise and a tone with silences between, so an envelope opens and closes. */
juce::AudioBuffer<float> testInput()
{
    const auto noise = makeNoise (length, 0.4f, 21);
    const auto tone = makeSine (196.0, rate, 0.5f, length);
    juce::AudioBuffer<float> input (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto gate = (i / 6000) % 2 == 0 ? 1.0f : 0.02f;
        input.setSample (0, i, gate * (tone[(size_t) i] + 0.2f * noise[(size_t) i]));
        input.setSample (1, i, gate * (0.8f * tone[(size_t) i] - 0.1f * noise[(size_t) i]));
    }

    return input;
}

struct Run
{
    Values values;
    juce::AudioBuffer<float> audio;
    juce::String error;
};

std::unique_ptr<juce::AudioPluginInstance> vst3WithPreset (const juce::File& presetFile, bool scrambledFirst,
                                                           juce::String& error)
{
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, blockSize);

    if (loaded.instance == nullptr)
    {
        error = loaded.error;
        return nullptr;
    }

    // Every parameter away from its default first: the preset must set each one.
    if (scrambledFirst)
        for (auto* parameter : loaded.instance->getParameters())
            if (parameter->getName (64) != "Bypass")
                parameter->setValueNotifyingHost (0.377f);

    juce::MemoryBlock bytes;
    presetFile.loadFileAsData (bytes);

    if (! dravik::BundleHost::loadVstPreset (*loaded.instance, bytes))
    {
        error = "the VST3 refused " + presetFile.getFileName();
        return nullptr;
    }

    return std::move (loaded.instance);
}

/** The values from an instance that had every parameter moved before the preset; the sound
    from a new instance given the preset, as the LV2 plays it. */
Run playVst3 (const juce::File& presetFile, const juce::AudioBuffer<float>& input)
{
    Run run { {}, input, {} };
    const auto scrambled = vst3WithPreset (presetFile, true, run.error);
    const auto instance = vst3WithPreset (presetFile, false, run.error);

    if (scrambled == nullptr || instance == nullptr)
        return run;

    run.values = valuesIn (*scrambled);
    instance->prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        juce::AudioBuffer<float> block (run.audio.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, length - start));
        instance->processBlock (block, midi);
    }

    instance->releaseResources();
    return run;
}

juce::String runLilvHost (const juce::StringArray& arguments)
{
    juce::StringArray command { DRAVIK_LILV_HOST, "--bundle", DRAVIK_LV2_BUNDLE_PATH, "--plugin", pluginUri };
    command.addArray (arguments);
    juce::ChildProcess host;

    if (! host.start (command))
        return "could not start " + command.joinIntoString (" ");

    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish (60000);
    return host.getExitCode() == 0 ? output : "failed: " + command.joinIntoString (" ") + "\n" + output;
}

Run playLv2 (const juce::String& presetUri, const juce::File& input, const juce::File& folder)
{
    folder.createDirectory();
    const auto log = runLilvHost ({ "--preset", presetUri, "--input", input.getFullPathName(), "--output",
                                    folder.getFullPathName(), "--rate", juce::String (rate), "--max-block",
                                    juce::String (blockSize), "--blocks", juce::String (blockSize) });

    if (log.startsWith ("failed") || log.startsWith ("could not"))
        return { {}, {}, log };

    // The played instance's saved state: its control ports' values as "port symbol value" lines,
    // beside its properties.
    Values values;

    // (The song's tempo, meter and speed ports are no parameters.)
    for (const auto& line : juce::StringArray::fromLines (folder.getChildFile ("played.state").loadFileAsString()))
        if (line.startsWith ("port ") && ! line.startsWith ("port song_"))
            values[line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false)] =
                line.fromLastOccurrenceOf (" ", false, false).getDoubleValue();

    return { values, readInterleaved (folder.getChildFile ("played.f32")), {} };
}

/** Each named setting as the preset gives it; every other parameter at a new instance's value. */
::testing::AssertionResult setsExactly (const dravik::FactoryPreset& preset, const Values& actual,
                                        const Values& defaults)
{
    if (actual.size() != defaults.size())
        return ::testing::AssertionFailure() << actual.size() << " parameters instead of " << defaults.size();

    for (const auto& [id, defaultValue] : defaults)
    {
        auto expected = defaultValue;

        for (const auto& [named, setting] : preset.settings)
            if (id == named)
                expected = setting;

        const auto found = actual.find (id);

        if (found == actual.end() || std::abs (found->second - expected) > 1.0e-5 * std::max (1.0, std::abs (expected)))
            return ::testing::AssertionFailure()
                   << id << " is " << (found == actual.end() ? "missing" : juce::String (found->second))
                   << " instead of " << expected;
    }

    return ::testing::AssertionSuccess();
}

/** The preset's port values as the bundle's presets.ttl lists them (what a pedalboard applies
    alone), as the lilv host's --control arguments. */
juce::StringArray portValuesListed (const juce::String& presetUri)
{
    const auto description = juce::File (DRAVIK_LV2_BUNDLE_PATH).getChildFile ("presets.ttl").loadFileAsString();
    const auto block = description.fromFirstOccurrenceOf ("<" + presetUri + ">", false, false)
                           .upToFirstOccurrenceOf ("\n<", false, false);
    juce::StringArray controls;

    for (const auto& line : juce::StringArray::fromLines (block))
        if (line.contains ("lv2:symbol") && line.contains ("pset:value"))
            controls.addArray ({ "--control", line.fromFirstOccurrenceOf ("lv2:symbol \"", false, false)
                                                      .upToFirstOccurrenceOf ("\"", false, false) +
                                                  "=" +
                                                  line.fromFirstOccurrenceOf ("pset:value ", false, false)
                                                      .upToFirstOccurrenceOf (" ", false, false) });

    return controls;
}

Run playLv2PortsAlone (const juce::StringArray& controls, const juce::File& input, const juce::File& folder)
{
    folder.createDirectory();
    auto arguments = controls;
    arguments.addArray ({ "--input", input.getFullPathName(), "--output", folder.getFullPathName(), "--rate",
                          juce::String (rate), "--max-block", juce::String (blockSize), "--blocks",
                          juce::String (blockSize) });
    const auto log = runLilvHost (arguments);

    if (log.startsWith ("failed") || log.startsWith ("could not"))
        return { {}, {}, log };

    return { {}, readInterleaved (folder.getChildFile ("played.f32")), {} };
}

juce::String fileStemOf (const dravik::FactoryPreset& preset)
{
    return juce::String (preset.name).replaceCharacter ('/', '_');
}
} // namespace

TEST (PresetsInHosts, EachFactoryPresetSetsExactlyItsParametersAndSoundsTheSameInBothFormats)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravik-presets", "");
    folder.createDirectory();
    const auto input = testInput();
    const auto inputFile = folder.getChildFile ("input.f32");
    writeInterleaved (inputFile, input);

    auto fresh = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, blockSize);
    ASSERT_NE (fresh.instance, nullptr) << fresh.error;
    const auto defaults = valuesIn (*fresh.instance);
    ASSERT_FALSE (defaults.empty());

    for (const auto& preset : dravik::factoryPresets())
    {
        const auto stem = fileStemOf (preset);
        const auto vst3 = playVst3 (vst3PresetFolder().getChildFile (stem + ".vstpreset"), input);
        ASSERT_TRUE (vst3.error.isEmpty()) << preset.name << ": " << vst3.error;
        EXPECT_TRUE (setsExactly (preset, vst3.values, defaults)) << preset.name << " in the VST3";

        const auto lv2 = playLv2 (lv2PresetUri (stem), inputFile, folder.getChildFile (stem));
        ASSERT_TRUE (lv2.error.isEmpty()) << preset.name << ": " << lv2.error;
        EXPECT_TRUE (setsExactly (preset, lv2.values, defaults)) << preset.name << " in the LV2";

        EXPECT_TRUE (sameSamples (lv2.audio, vst3.audio)) << preset.name;
        EXPECT_GT (vst3.audio.getRMSLevel (0, 0, length), 0.01f) << preset.name << " plays";

        // A pedalboard applies the preset's port values alone, as presets.ttl lists them: one for
        // every parameter the VST3 has, and the VST3's sound with the preset.
        const auto controls = portValuesListed (lv2PresetUri (stem));
        EXPECT_EQ ((size_t) controls.size() / 2, defaults.size()) << preset.name << ": ports listed";
        const auto portsAlone = playLv2PortsAlone (controls, inputFile, folder.getChildFile (stem + "-ports"));
        ASSERT_TRUE (portsAlone.error.isEmpty()) << preset.name << ": " << portsAlone.error;
        EXPECT_TRUE (sameSamples (portsAlone.audio, vst3.audio)) << preset.name << " as port values alone";
    }

    folder.deleteRecursively();
}

// Once a preset is loaded, the VST3 SDK's own writer saves the plug-in in the form the files
// have: the same chunks in the same places, and a component state that is the plug-in's state
// framed exactly as the files frame theirs.
TEST (PresetsInHosts, EachVstPresetHasTheFormTheVst3SdkWrites)
{
    for (const auto& preset : dravik::factoryPresets())
    {
        juce::String error;
        const auto file = vst3PresetFolder().getChildFile (fileStemOf (preset) + ".vstpreset");
        const auto instance = vst3WithPreset (file, false, error);
        ASSERT_NE (instance, nullptr) << preset.name << ": " << error;

        struct Visitor : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { written = client.getPreset(); }
            juce::MemoryBlock written;
        } visitor;

        instance->getExtensions (visitor);
        const auto component = dravik::Vst3PresetFile::readComponentState (visitor.written);
        ASSERT_TRUE (component.has_value()) << preset.name;
        EXPECT_TRUE (dravik::Vst3PresetFile::write (*component) == visitor.written) << preset.name;

        // The plug-in's own state is its header (8 bytes), its text and a zero byte.
        const auto pluginBytes =
            9 + juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component->getData(), 4));
        ASSERT_LT (pluginBytes, component->getSize()) << preset.name;
        const juce::MemoryBlock pluginState (component->getData(), pluginBytes);
        EXPECT_TRUE (dravik::Vst3PresetFile::componentStateFor (pluginState) == *component) << preset.name;

        juce::MemoryBlock fileBytes;
        file.loadFileAsData (fileBytes);
        EXPECT_EQ (valuesIn (pluginState), valuesIn (*dravik::Vst3PresetFile::readComponentState (fileBytes)))
            << preset.name;
    }
}

TEST (PresetsInHosts, LilvListsEveryFactoryPresetByItsName)
{
    const auto listed = juce::StringArray::fromLines (runLilvHost ({ "--list-presets" }).trim());
    juce::StringArray expected;

    for (const auto& preset : dravik::factoryPresets())
        expected.add (lv2PresetUri (fileStemOf (preset)) + " " + preset.name);

    expected.sort (false);
    EXPECT_EQ (listed.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}
