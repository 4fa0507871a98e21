// The LV2 bundle as an LV2 host sees it, through JUCE's LV2 hosting: the same plug-in as the
// VST3 in identity, parameters, latency, sound and window.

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
    // writes their values as plain numbers but for the voicings' and the switches' names. It
    // lists the song's tempo, meter and speed ports last, as it lists every control input.
    const std::pair<const char*, const char*> defaults[] = {
        { "Bypass", "Off" },
        { "Position", "0.5" },
        { "Mode", "Kingston" },
        { "Output", "0" },
        { "Pedal Low", "0" },
        { "Pedal High", "1" },
        { "Invert", "Off" },
        { "Low Freq", "300" },
        { "High Freq", "2000" },
        { "Iron", "0" },
        { "Sag", "0" },
        { "Presence", "0" },
        { "Depth", "0" },
        { "Air", "0" },
        { "Glow", "0" },
        { "Shush", "0" },
        { "Source", "Pedal" },
        { "Sensitivity", "0" },
        { "Attack", "10" },
        { "Release", "200" },
        { "Direction", "Up" },
        { "Rate", "1" },
        { "Sync", "Off" },
        { "Shape", "Sine" },
        { "Engage", "Always" },
        { "Threshold", "5" },
        { "Off Delay", "500" },
        { "Song Tempo", "120" },
        { "Song Beats per Bar", "4" },
        { "Song Speed", "1" },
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

// A host opening a project gives the hosted plug-in its settings before prepareToPlay: they play
// as the same settings given after it do, and not as the defaults.
TEST (HostedLv2, SettingsGivenBeforePrepareToPlayPlayAsThoseGivenAfter)
{
    constexpr int blockSize = 256, numBlocks = 188; // a second at 48 kHz
    const std::pair<const char*, float> settings[] = { { "Mode", 1.0f / 3.0f }, { "Output", 0.75f } }; // Chicago, +6 dB

    enum class When
    {
        before,
        after,
        never
    };

    const auto render = [&] (When when)
    {
        auto lv2 = loadLv2();
        juce::AudioBuffer<float> out (2, blockSize * numBlocks);
        if (lv2.instance == nullptr)
            return out;

        const auto set = [&]
        {
            for (const auto& [name, value] : settings)
                parameterNamed (*lv2.instance, name)->setValueNotifyingHost (value);
        };

        if (when == When::before)
            set();
        lv2.instance->prepareToPlay (48000.0, blockSize);
        if (when == When::after)
            set();

        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    chunk.setSample (ch, i, noise (random));
            lv2.instance->processBlock (chunk, midi);
        }

        lv2.instance->releaseResources();
        return out;
    };

    const auto before = render (When::before), after = render (When::after), defaults = render (When::never);
    const auto same = [] (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
    { return std::equal (x.getReadPointer (0), x.getReadPointer (0) + x.getNumSamples(), y.getReadPointer (0)); };

    EXPECT_FALSE (same (after, defaults)) << "the settings change nothing";
    EXPECT_TRUE (same (before, after)) << "the settings given before prepareToPlay were lost";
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

// The window, in a binary of its own, is the same window as the VST3's, and its zoom reaches the
// host through the resize request.
TEST (HostedLv2, OpensTheSameWindowAsTheVst3)
{
    for (const auto percent : { 100, 150 })
        dravik::test::expectEditorWindowAsDesigned (DRAVIK_LV2_BUNDLE_PATH, percent);
}

TEST (HostedLv2, ZoomsFromItsMenuAndTheHostsWindowFollows)
{
    dravik::test::expectZoomFromTheMenu (DRAVIK_LV2_BUNDLE_PATH);
}

// JUCE's LV2 hosting builds its buses from the audio ports' groups and its parameter tree from
// the controls' pages: the stereo plug-in takes a stereo layout and the mono one a mono layout,
// and both show the controls on the pages a pedalboard shows.
TEST (HostedLv2, LaysOutStereoAndMonoAudioAndGroupsTheControlsInPages)
{
    // Given the bundle, JUCE's LV2 hosting loads it and describes its first plug-in; a host that
    // has scanned creates each plug-in from its URI.
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, DRAVIK_LV2_BUNDLE_PATH);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->fileOrIdentifier, "urn:kovrin:dravik-orrel");

    struct Case
    {
        const char* uri;
        const char* name;
        juce::AudioChannelSet layout;
    };
    const Case cases[] = {
        { "urn:kovrin:dravik-orrel", "Dravik Orrel", juce::AudioChannelSet::stereo() },
        { "urn:kovrin:dravik-orrel:mono", "Dravik Orrel Mono", juce::AudioChannelSet::mono() },
    };
    const std::pair<const char*, juce::StringArray> pages[] = {
        { "Wah", { "Position", "Mode", "Output", "Source" } },
        { "Pedal Travel", { "Pedal Low", "Pedal High", "Invert" } },
        { "Frequencies", { "Low Freq", "High Freq" } },
        { "Electronics", { "Iron", "Sag", "Presence", "Depth" } },
        { "Air, Glow, Shush", { "Air", "Glow", "Shush" } },
        { "Envelope", { "Sensitivity", "Attack", "Release", "Direction" } },
        { "LFO", { "Rate", "Sync", "Shape" } },
        { "Engage", { "Engage", "Threshold", "Off Delay" } },
    };

    for (const auto& c : cases)
    {
        auto description = *found[0];
        description.fileOrIdentifier = c.uri;

        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << c.uri << ": " << error;
        EXPECT_EQ (instance->getName(), c.name);

        EXPECT_EQ (instance->getBusCount (true), 1) << c.uri;
        EXPECT_EQ (instance->getBusCount (false), 1) << c.uri;
        EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0).getDescription(), c.layout.getDescription()) << c.uri;
        EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0).getDescription(), c.layout.getDescription()) << c.uri;
        EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input") << c.uri;
        EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output") << c.uri;

        // A host asking for the plug-in's own layout is given it.
        juce::AudioProcessor::BusesLayout asked;
        asked.inputBuses.add (c.layout);
        asked.outputBuses.add (c.layout);
        EXPECT_TRUE (instance->setBusesLayout (asked)) << c.uri;

        std::map<juce::String, juce::StringArray> seen;
        for (const auto* group : instance->getParameterTree().getSubgroups (false))
            for (const auto* parameter : group->getParameters (false))
                seen[group->getName()].add (parameter->getName (64));

        EXPECT_EQ (seen.size(), std::size (pages)) << c.uri;
        for (const auto& [page, names] : pages)
            EXPECT_EQ (seen[page], names) << c.uri << ", the page " << page;
    }
}
