// The LV2 bundle as an LV2 host sees it, through JUCE's LV2 hosting: the same plug-in as the
// VST3 in identity, parameters, latency, saved state and sound.

#include <gtest/gtest.h>

#include "support/EditorWindowProbes.h"
#include "tools/BundleHost.h"

#include <map>
#include <random>

namespace
{
using dravik::BundleHost;

BundleHost::Loaded loadLv2()
{
    return BundleHost::load (juce::File (DRAVIK_LV2_BUNDLE_PATH));
}

BundleHost::Loaded loadVst3()
{
    return BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

juce::MemoryBlock corpusState (const char* name)
{
    juce::MemoryBlock block;
    juce::File (DRAVIK_STATE_CORPUS).getChildFile (name).loadFileAsData (block);
    return block;
}

// An LV2 host keeps the plug-in's state as a property of its LV2 state: the plug-in's own
// saved bytes, in JUCE's base-64 text. These read and replace them.
const juce::String stateStringKey = "<urn:kovrin:dravik-orrel:StateString> \"";

juce::MemoryBlock pluginStateIn (const juce::MemoryBlock& lv2State)
{
    const auto text = lv2State.toString()
                          .fromFirstOccurrenceOf (stateStringKey, false, false)
                          .upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock plugin;
    plugin.fromBase64Encoding (text);
    return plugin;
}

juce::MemoryBlock withPluginState (const juce::MemoryBlock& lv2State, const juce::MemoryBlock& plugin)
{
    const auto text = lv2State.toString();
    const auto start = text.indexOf (stateStringKey) + stateStringKey.length();
    const auto end = text.indexOf (start, "\"");
    const auto replaced = text.replaceSection (start, end - start, plugin.toBase64Encoding());
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

// The LV2 host learns of the plug-in's values from what it sends after a run.
void runOneBlock (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
    instance.releaseResources();
}

// Every parameter the host lists, the host's own bypass switch among them, by name: a state
// that moved any one of them differs here.
std::map<juce::String, float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;
    for (auto* parameter : instance.getParameters())
        values[parameter->getName (64)] = parameter->getValue();
    return values;
}

// The parameters whose values differ, with both values. A value that travels through the LV2
// state and back may come back a float's rounding away, far below the finest step any
// parameter takes (1/15000 of its range).
juce::String differingValues (const std::map<juce::String, float>& got, const std::map<juce::String, float>& expected)
{
    constexpr float rounding = 1.0e-6f;
    juce::String text;

    for (const auto& [name, value] : expected)
    {
        const auto found = got.find (name);
        if (found == got.end())
            text << name << " is missing; ";
        else if (std::abs (found->second - value) > rounding)
            text << name << " is " << juce::String (found->second, 7) << ", not " << juce::String (value, 7) << "; ";
    }

    if (got.size() != expected.size())
        text << got.size() << " parameters instead of " << expected.size();

    return text;
}
} // namespace

TEST (HostedLv2, ShowsItsIdentityParametersAndLatency)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2.instance, nullptr) << lv2.error;

    EXPECT_EQ (lv2.description.name, "Dravik Orrel");
    EXPECT_EQ (lv2.description.manufacturerName, "Kovrin");
    EXPECT_EQ (lv2.description.pluginFormatName, "LV2");
    EXPECT_EQ (lv2.description.fileOrIdentifier, "urn:kovrin:dravik-orrel");
    EXPECT_TRUE (lv2.instance->hasEditor());
    EXPECT_TRUE (lv2.instance->acceptsMidi());

    // JUCE's LV2 hosting lists the parameters by URI, after the host's bypass switch, and
    // writes their values as plain numbers but for the voicings' and the switches' names.
    const std::pair<const char*, const char*> defaults[] = {
        { "Bypass", "Off" },     { "Position", "0.5" },  { "Mode", "Kingston" }, { "Output", "0" },
        { "Pedal Low", "0" },    { "Pedal High", "1" },  { "Invert", "Off" },    { "Low Freq", "300" },
        { "High Freq", "2000" }, { "Iron", "0" },        { "Sag", "0" },         { "Presence", "0" },
        { "Depth", "0" },        { "Air", "0" },         { "Glow", "0" },        { "Shush", "0" },
        { "Source", "Pedal" },   { "Sensitivity", "0" }, { "Attack", "10" },     { "Release", "200" },
        { "Direction", "Up" },   { "Rate", "1" },        { "Sync", "Off" },      { "Shape", "Sine" },
    };
    EXPECT_EQ (lv2.instance->getParameters().size(), (int) std::size (defaults));

    for (const auto& [name, text] : defaults)
    {
        auto* parameter = parameterNamed (*lv2.instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), text) << name;
    }

    // The latency port is read after the plug-in has run.
    runOneBlock (*lv2.instance);
    EXPECT_EQ (lv2.instance->getLatencySamples(), 15);
}

// A project saved with the per-mode memory (here a state the plug-in saved in "Chicago" with
// memory for the other voicings) restores into an LV2 instance whole: it saves the same state
// again, as the plug-in does as a VST3, and another instance saves the very same bytes.
TEST (HostedLv2, StateCarriesTheSameBytesAsTheVst3WithTheModeMemory)
{
    const auto original = corpusState ("memory-chicago.state");
    ASSERT_GT (original.getSize(), 0u);
    const auto originalXml = juce::AudioProcessor::getXmlFromBinary (original.getData(), (int) original.getSize());
    ASSERT_NE (originalXml, nullptr);
    ASSERT_TRUE (originalXml->hasAttribute ("m0_plow")) << "the state carries memory";

    auto first = loadLv2();
    auto second = loadLv2();
    ASSERT_NE (first.instance, nullptr) << first.error;
    ASSERT_NE (second.instance, nullptr) << second.error;

    juce::MemoryBlock fresh;
    first.instance->getStateInformation (fresh);
    ASSERT_GT (pluginStateIn (fresh).getSize(), 0u) << fresh.toString();

    const auto given = withPluginState (fresh, original);
    first.instance->setStateInformation (given.getData(), (int) given.getSize());
    juce::MemoryBlock saved;
    first.instance->getStateInformation (saved);
    // It saves again what it was given, with the pedal drivers' settings (which the state
    // predates) added at their defaults.
    const auto savedXml =
        juce::AudioProcessor::getXmlFromBinary (pluginStateIn (saved).getData(), (int) pluginStateIn (saved).getSize());
    ASSERT_NE (savedXml, nullptr);
    auto upgraded = *originalXml;
    for (const auto* id : { "pedal_source", "env_sensitivity", "env_attack", "env_release", "env_direction", "lfo_rate",
                            "lfo_sync", "lfo_shape" })
        if (auto* entry = savedXml->getChildByAttribute ("id", id))
            upgraded.addChildElement (new juce::XmlElement (*entry));
    EXPECT_TRUE (savedXml->isEquivalentTo (&upgraded, false)) << savedXml->toString();

    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    runOneBlock (*first.instance);
    runOneBlock (*second.instance);
    EXPECT_EQ (parameterNamed (*second.instance, "Mode")->getCurrentValueAsText(), "Chicago");
    EXPECT_EQ (differingValues (valuesOf (*second.instance), valuesOf (*first.instance)), "");

    juce::MemoryBlock again;
    second.instance->getStateInformation (again);
    EXPECT_TRUE (pluginStateIn (again) == pluginStateIn (saved)) << "another instance restores and saves it whole";
}

// A damaged or foreign state restored by an LV2 host is ignored, as by a VST3 host: the
// settings stay as they were and the plug-in saves the same bytes as before.
TEST (HostedLv2, AMalformedOrForeignStateChangesNothing)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2.instance, nullptr) << lv2.error;

    // Settings away from their defaults, the last parameter the host lists among them.
    const auto mode = parameterNamed (*lv2.instance, "Mode");
    mode->setValueNotifyingHost (2.0f / 3.0f);
    parameterNamed (*lv2.instance, "Shush")->setValueNotifyingHost (0.45f);
    runOneBlock (*lv2.instance);
    juce::MemoryBlock before;
    lv2.instance->getStateInformation (before);
    const auto valuesBefore = valuesOf (*lv2.instance);

    const juce::String foreignXml = "<OtherPlugin><PARAM id=\"mode\" value=\"0\"/></OtherPlugin>";
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (foreignXml), foreign);

    const std::pair<const char*, juce::MemoryBlock> states[] = {
        { "plug-in bytes that are no state", juce::MemoryBlock ("\x01\x02garbage", 9) },
        { "another plug-in's state", foreign },
        { "the plug-in's state cut short", juce::MemoryBlock (corpusState ("memory-chicago.state").getData(), 40) },
    };

    for (const auto& [name, plugin] : states)
    {
        const auto given = withPluginState (before, plugin);
        lv2.instance->setStateInformation (given.getData(), (int) given.getSize());
        runOneBlock (*lv2.instance);

        EXPECT_EQ (differingValues (valuesOf (*lv2.instance), valuesBefore), "") << name;
        EXPECT_EQ (mode->getCurrentValueAsText(), "Seattle") << name;

        juce::MemoryBlock after;
        lv2.instance->getStateInformation (after);
        EXPECT_TRUE (pluginStateIn (after) == pluginStateIn (before)) << name;
    }
}

// Both formats run the same processor: the same input, settings and block sizes give the same
// samples. The settings reach each plug-in before its first block, after prepareToPlay, as
// an LV2 host's patch:Set messages do.
TEST (HostedLv2, SoundsSampleForSampleLikeTheVst3)
{
    constexpr int blockSize = 256, numBlocks = 200;

    struct Setting
    {
        const char* name;
        const char* vst3Text;
        float real, minimum, maximum;
    };
    const Setting settings[] = {
        { "Mode", "Manual", 3.0f, 0.0f, 3.0f },
        { "Low Freq", "420 Hz", 420.0f, 50.0f, 1500.0f },
        { "High Freq", "2600 Hz", 2600.0f, 500.0f, 5000.0f },
        { "Output", "-3.0", -3.0f, -12.0f, 12.0f },
        { "Iron", "0.40", 0.4f, -1.0f, 1.0f },
        { "Sag", "-0.30", -0.3f, -1.0f, 1.0f },
        { "Presence", "2.5 dB", 2.5f, -6.0f, 6.0f },
        { "Air", "3.0 dB", 3.0f, 0.0f, 6.0f },
        { "Glow", "60 %", 0.6f, 0.0f, 1.0f },
        { "Shush", "35 %", 0.35f, 0.0f, 1.0f },
    };

    auto lv2 = loadLv2();
    auto vst3 = loadVst3();
    ASSERT_NE (lv2.instance, nullptr) << lv2.error;
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;

    for (auto* instance : { lv2.instance.get(), vst3.instance.get() })
        instance->prepareToPlay (48000.0, blockSize);

    for (const auto& s : settings)
    {
        // LV2 carries each control's real value over its range, linearly.
        parameterNamed (*lv2.instance, s.name)->setValueNotifyingHost ((s.real - s.minimum) / (s.maximum - s.minimum));
        auto* vst3Parameter = parameterNamed (*vst3.instance, s.name);
        vst3Parameter->setValueNotifyingHost (vst3Parameter->getValueForText (s.vst3Text));
    }

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                a.setSample (ch, i, noise (random) * (ch == 0 ? 1.0f : 0.3f));

        b.makeCopyOf (a);
        lv2.instance->processBlock (a, midi);
        vst3.instance->processBlock (b, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                    << "block " << block << ", channel " << ch << ", sample " << i;
    }

    for (auto* instance : { lv2.instance.get(), vst3.instance.get() })
        instance->releaseResources();
}

TEST (HostedLv2, OpensTheSameWindowAsTheVst3)
{
    for (const auto percent : { 100, 150 })
        dravik::test::expectEditorWindowAsDesigned (DRAVIK_LV2_BUNDLE_PATH, percent);
}

// The LV2 host hears of the new size only through the UI's resize request.
TEST (HostedLv2, ZoomsFromItsMenuAndTheHostsWindowFollows)
{
    dravik::test::expectZoomFromTheMenu (DRAVIK_LV2_BUNDLE_PATH);
}

// The LV2 of our own: its window, in a binary of its own, is the same window, in JUCE's LV2
// hosting as in Ardour or Carla, and its zoom reaches the host through the resize request.
TEST (HostedOwnLv2, OpensTheSameWindowAsTheVst3)
{
    for (const auto percent : { 100, 150 })
        dravik::test::expectEditorWindowAsDesigned (DRAVIK_OWN_LV2_BUNDLE_PATH, percent);
}

TEST (HostedOwnLv2, ZoomsFromItsMenuAndTheHostsWindowFollows)
{
    dravik::test::expectZoomFromTheMenu (DRAVIK_OWN_LV2_BUNDLE_PATH);
}
