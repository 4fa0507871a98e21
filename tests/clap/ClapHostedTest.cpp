// The built CLAP in the tests' own CLAP host (tests/hosts/ClapHost), beside the built VST3
// through JUCE's VST3 hosting: what a host sees of it, the same sound bit for bit (every
// scenario and factory preset), events that take effect at their own frame, states that move
// between the formats, and a host that sends what it should not. Every process call is counted:
// no allocation, lock or system call on the audio thread.

#include <gtest/gtest.h>

#include "hosts/ClapHost.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "presets/PresetLibrary.h"
#include "support/Signals.h"
#include "tools/BundleHost.h"
#include "tools/OfflineRender.h"

#include <cmath>
#include <limits>

using dravik::test::ClapHost;

namespace
{
const std::string clapPath = DRAVIK_CLAP_PATH;
const std::string pluginId = "com.kovrin.dravik-orrel";

clap_id idOf (const char* parameterId)
{
    return dravik::BundleHost::parameterNumberFor (parameterId);
}

constexpr clap_id bypassId = 0x62797073;

/** The plug-in's own parameters, for the normalised value the VST3 gets for a real one. */
struct Reference
{
    ZelmarAudioProcessor processor;

    float normalised (const char* id, double real)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertTo0to1 ((float) real);
    }
};

Reference& reference()
{
    static Reference r;
    return r;
}

using Settings = std::vector<std::pair<const char*, double>>;

/** Noise and two tones, different left and right. */
juce::AudioBuffer<float> testInput (int channels, int length, double rate)
{
    const auto noise = dravik::test::makeNoise (length, 0.3f, 5);
    const auto low = dravik::test::makeSine (110.0, rate, 0.4f, length);
    const auto high = dravik::test::makeSine (660.0, rate, 0.2f, length, 0.5);
    juce::AudioBuffer<float> input (channels, length);

    for (int i = 0; i < length; ++i)
    {
        input.setSample (0, i, low[(size_t) i] + 0.5f * noise[(size_t) i]);
        if (channels > 1)
            input.setSample (1, i, high[(size_t) i] - 0.3f * noise[(size_t) i]);
    }

    return input;
}

/** A host's automation lanes: every parameter named moves at each block's start, in real units. */
Settings automationAt (int block)
{
    const auto t = block * 0.037;
    return { { "position", 0.5 + 0.5 * std::sin (2.0 * t) },   { "output", -4.0 + 5.0 * std::sin (0.6 * t) },
             { "elec_glow", 0.5 + 0.45 * std::sin (1.1 * t) }, { "hush", 0.4 + 0.3 * std::sin (0.8 * t) },
             { "wahlow", 400.0 + 300.0 * std::sin (1.4 * t) }, { "mode", (double) ((block / 40) % 4) } };
}

/** A song at 132 beats a minute from beat 21.3, given as CLAP gives it (in 2^-31 beats). */
struct Song
{
    double rate;
    static constexpr double tempo = 132.0;

    double beatsAt (juce::int64 sample) const
    {
        const auto beats = 21.3 + (double) sample * tempo / 60.0 / rate;
        return (double) std::llround (beats * (double) CLAP_BEATTIME_FACTOR) / (double) CLAP_BEATTIME_FACTOR;
    }
};

struct SongHead : public juce::AudioPlayHead
{
    explicit SongHead (Song s)
        : song (s)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (Song::tempo);
        info.setPpqPosition (song.beatsAt (sample));
        info.setIsPlaying (true);
        info.setTimeInSamples (sample);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    Song song;
    juce::int64 sample = 0;
};

struct Scenario
{
    const char* name;
    int channels;
    double rate;
    int blockSize;
    Settings settings;
    bool automated = false;
    bool synced = false;             // the song plays, for the synced LFO
    const char* bypassPattern = "0"; // a character a block, repeated: '1' bypasses it
    double seconds = 0.5;
};

std::ostream& operator<< (std::ostream& os, const Scenario& s)
{
    return os << s.name;
}

juce::AudioBuffer<float> renderVst3 (const Scenario& s, juce::String& error, const juce::MemoryBlock& preset = {})
{
    auto vst3 = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), s.rate, s.blockSize);

    if (vst3.instance == nullptr)
    {
        error = vst3.error;
        return {};
    }

    auto& instance = *vst3.instance;

    if (s.channels == 1)
        instance.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

    instance.prepareToPlay (s.rate, s.blockSize);

    if (preset.getSize() > 0 && ! dravik::BundleHost::loadVstPreset (instance, preset))
        error = "the VST3 refused the preset";

    const auto set = [&] (const Settings& settings)
    {
        for (const auto& [id, real] : settings)
            dravik::findParameter (instance, id)->setValueNotifyingHost (reference().normalised (id, real));
    };
    set (s.settings);

    SongHead head (Song { s.rate });
    if (s.synced)
        instance.setPlayHead (&head);

    const int length = (int) (s.seconds * s.rate);
    auto audio = testInput (s.channels, length, s.rate);
    juce::MidiBuffer midi;
    auto* bypass = instance.getBypassParameter();
    const juce::String pattern (s.bypassPattern);

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int n = juce::jmin (s.blockSize, length - start);

        if (s.automated)
            set (automationAt (block));

        const bool bypassed = pattern[block % pattern.length()] == '1';
        if (bypass != nullptr && bypassed != (bypass->getValue() >= 0.5f))
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        head.sample = start;
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), s.channels, start, n);
        instance.processBlock (view, midi);
        start += n;
    }

    instance.setPlayHead (nullptr);
    instance.releaseResources();
    return audio;
}

std::vector<ClapHost::Event> eventsFor (const Settings& settings, std::uint32_t frame = 0)
{
    std::vector<ClapHost::Event> events;
    for (const auto& [id, real] : settings)
        events.push_back (ClapHost::parameter (frame, idOf (id), real));
    return events;
}

bool selectMono (ClapHost& host)
{
    const auto* configs = host.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    return configs != nullptr && configs->select (host.plugin(), 1);
}

/** The scenario through the CLAP: the settings as events at the first block's start, the
    automation at each block's, the song as each block's transport. */
juce::AudioBuffer<float> renderClap (ClapHost& host, const Scenario& s, const ClapHost::Preset* preset = nullptr)
{
    if (host.plugin() == nullptr || (s.channels == 1 && ! selectMono (host)) ||
        ! host.activate (s.rate, (std::uint32_t) s.blockSize))
        return {};

    if (preset != nullptr && ! host.loadPreset (*preset))
        return {};

    const Song song { s.rate };
    const int length = (int) (s.seconds * s.rate);
    auto audio = testInput (s.channels, length, s.rate);
    const juce::String pattern (s.bypassPattern);

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int n = juce::jmin (s.blockSize, length - start);
        auto events = block == 0 ? eventsFor (s.settings) : std::vector<ClapHost::Event> {};

        if (s.automated)
            for (auto& e : eventsFor (automationAt (block)))
                events.push_back (std::move (e));

        events.push_back (ClapHost::parameter (0, bypassId, pattern[block % pattern.length()] == '1' ? 1.0 : 0.0));

        const auto transport = ClapHost::transportAt (song.beatsAt (start), Song::tempo, true);
        std::vector<float*> channels;
        for (int ch = 0; ch < s.channels; ++ch)
            channels.push_back (audio.getWritePointer (ch, start));

        if (host.process (channels, (std::uint32_t) n, events, s.synced ? &transport : nullptr) !=
            CLAP_PROCESS_CONTINUE)
            return {};

        start += n;
    }

    host.deactivate();
    return audio;
}

/** Where two renders first differ, or -1 when they are the same bit for bit. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;

    const int end = to < 0 ? a.getNumSamples() : to;

    for (int i = from; i < end; ++i)
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
                return i;

    return -1;
}

void expectQuietAudioThread (const ClapHost& host, const std::string& what)
{
    const auto& counts = host.audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0u) << what;
    EXPECT_EQ (counts.locks, 0u) << what;
    EXPECT_EQ (counts.systemCalls, 0u) << what;
}

//==============================================================================
TEST (ClapPlugin, DescribesItselfAsTheOtherFormatsDo)
{
    ClapHost host (clapPath, pluginId);
    ASSERT_NE (host.plugin(), nullptr) << host.error();
    const auto vst3 = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;

    const auto& d = *host.plugin()->desc;
    EXPECT_STREQ (d.id, "com.kovrin.dravik-orrel");
    EXPECT_EQ (juce::String (d.name), vst3.description.name);
    EXPECT_EQ (juce::String (d.vendor), vst3.description.manufacturerName);
    EXPECT_EQ (juce::String (d.version), vst3.description.version);
    EXPECT_GT (std::strlen (d.description), 20u);

    std::vector<std::string> features;
    for (auto* f = d.features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "filter", "mono", "stereo" }));

    const auto* ports = host.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    const auto* notes = host.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS);
    const auto* latency = host.extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
    ASSERT_TRUE (ports != nullptr && notes != nullptr && latency != nullptr);

    for (const bool input : { true, false })
    {
        clap_audio_port_info info {};
        ASSERT_EQ (ports->count (host.plugin(), input), 1u);
        ASSERT_TRUE (ports->get (host.plugin(), 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }

    clap_note_port_info midi {};
    ASSERT_EQ (notes->count (host.plugin(), true), 1u);
    EXPECT_EQ (notes->count (host.plugin(), false), 0u);
    ASSERT_TRUE (notes->get (host.plugin(), 0, true, &midi));
    EXPECT_EQ (midi.supported_dialects, (uint32_t) CLAP_NOTE_DIALECT_MIDI);

    ASSERT_TRUE (selectMono (host));
    clap_audio_port_info mono {};
    ASSERT_TRUE (ports->get (host.plugin(), 0, false, &mono));
    EXPECT_EQ (mono.channel_count, 1u);

    ASSERT_TRUE (host.activate (48000.0, 512));
    EXPECT_EQ (latency->get (host.plugin()), 15u);
}

// Every parameter in the host's order, named and shown as the VST3 shows it, in real units.
TEST (ClapPlugin, ParametersAreTheVst3sInRealUnits)
{
    ClapHost host (clapPath, pluginId);
    ASSERT_NE (host.plugin(), nullptr) << host.error();
    auto vst3 = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;

    const auto infos = host.parameters();
    auto& processor = reference().processor;
    const auto ours = processor.getParameters();
    ASSERT_EQ (infos.size(), (size_t) ours.size() + 1);

    for (int i = 0; i < ours.size(); ++i)
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (ours[i]);
        const auto& info = infos[(size_t) i];
        const auto name = p.getParameterID().toStdString();
        auto* hosted = dravik::findParameter (*vst3.instance, p.getParameterID());
        ASSERT_NE (hosted, nullptr) << name;

        EXPECT_EQ (info.id, idOf (p.getParameterID().toRawUTF8())) << name;
        EXPECT_EQ (juce::String (info.name), hosted->getName (1024)) << name;
        EXPECT_EQ (info.min_value, p.getNormalisableRange().start) << name;
        EXPECT_EQ (info.max_value, p.getNormalisableRange().end) << name;
        EXPECT_EQ (info.default_value, p.convertFrom0to1 (p.getDefaultValue())) << name;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, p.isDiscrete()) << name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_ENUM) != 0, p.isDiscrete() || p.isBoolean()) << name;

        // The VST3's texts at a few points of the travel, and its reading of each back.
        for (const float at : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const double real = p.convertFrom0to1 (at);
            const auto text = host.text (info.id, real);
            EXPECT_EQ (juce::String (text), hosted->getText (p.convertTo0to1 ((float) real), 128))
                << name << " at " << at;

            double back = -1.0;
            ASSERT_TRUE (host.valueOf (info.id, text, back)) << name << " " << text;
            EXPECT_EQ ((float) back, p.convertFrom0to1 (hosted->getValueForText (text))) << name << " " << text;
        }
    }

    const auto& bypass = infos.back();
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_NE (bypass.flags & CLAP_PARAM_IS_BYPASS, 0u);
    EXPECT_NE (bypass.flags & CLAP_PARAM_IS_STEPPED, 0u);
}

//==============================================================================
// clang-format off
const Scenario scenarios[] = {
    { "KingstonStereo48k512Automated", 2, 48000.0, 512,  {}, true },
    { "ChicagoMono44k31Automated",     1, 44100.0, 31,   { { "mode", 1.0 } }, true },
    { "EverythingStereo96k33",         2, 96000.0, 33,   { { "elec_iron", 0.5 }, { "elec_sag", 0.4 }, { "elec_presence", 3.0 },
                                                           { "elec_depth", -2.0 }, { "elec_air", 4.0 }, { "elec_glow", 0.7 },
                                                           { "hush", 0.5 } }, true },
    { "ManualCrossedStereo44k1",       2, 44100.0, 1,    { { "mode", 3.0 }, { "wahlow", 1400.0 }, { "wahhigh", 600.0 } }, false, false, "0", 0.1 },
    { "EnvelopeStereo44k64",           2, 44100.0, 64,   { { "pedal_source", 1.0 }, { "env_sensitivity", 9.5 }, { "env_attack", 3.0 } } },
    { "SyncedLfoStereo48k512",         2, 48000.0, 512,  { { "pedal_source", 2.0 }, { "lfo_sync", 9.0 }, { "lfo_shape", 1.0 } }, false, true },
    { "HushMono96k4096",               1, 96000.0, 4096, { { "hush", 0.8 }, { "mode", 2.0 } } },
    { "BypassSwitchedStereo48k256",    2, 48000.0, 256,  { { "elec_glow", 0.6 } }, true, false, "0000011111" },
};
// clang-format on

class ClapAgainstVst3 : public ::testing::TestWithParam<Scenario>
{
};

// The VST3 automated at a block's start and the CLAP given the same value at frame 0 of that
// block play the same samples.
TEST_P (ClapAgainstVst3, PlaysTheSameSamples)
{
    const auto& s = GetParam();
    juce::String error;
    const auto vst3 = renderVst3 (s, error);
    ASSERT_TRUE (error.isEmpty()) << error;

    ClapHost host (clapPath, pluginId);
    ASSERT_NE (host.plugin(), nullptr) << host.error();
    const auto clap = renderClap (host, s);
    ASSERT_GT (clap.getNumSamples(), 0) << s.name;
    EXPECT_EQ (firstDifference (vst3, clap), -1) << s.name;
    expectQuietAudioThread (host, s.name);
}

INSTANTIATE_TEST_SUITE_P (Scenarios, ClapAgainstVst3, ::testing::ValuesIn (scenarios),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Every factory preset from the CLAP's preset discovery, loaded by preset-load, plays what its
// .vstpreset file plays in the VST3.
TEST (ClapPresets, EveryFactoryPresetPlaysAsInTheVst3)
{
    ClapHost lister (clapPath, pluginId);
    const auto presets = lister.presets();
    ASSERT_EQ (presets.size(), 12u);

    const auto folder = juce::File (DRAVIK_BUNDLE_PATH).getSiblingFile ("presets/Kovrin/Dravik Orrel");
    const Scenario s { "preset", 2, 48000.0, 512, {}, false, true, "0", 0.3 };

    for (const auto& preset : presets)
    {
        EXPECT_EQ (preset.pluginIds, (std::vector<std::string> { "clap:" + pluginId })) << preset.name;
        EXPECT_EQ (preset.locationKind, (std::uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) << preset.name;
        EXPECT_NE (preset.flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0u) << preset.name;
        EXPECT_FALSE (preset.description.empty()) << preset.name;

        juce::MemoryBlock file;
        const auto path = folder.getChildFile (dravik::PresetLibrary::safeFileName (preset.name) + ".vstpreset");
        ASSERT_TRUE (path.loadFileAsData (file)) << path.getFullPathName();

        juce::String error;
        const auto vst3 = renderVst3 (s, error, file);
        ASSERT_TRUE (error.isEmpty()) << preset.name << ": " << error;

        ClapHost host (clapPath, pluginId);
        const auto clap = renderClap (host, s, &preset);
        ASSERT_GT (clap.getNumSamples(), 0) << preset.name;
        EXPECT_EQ (firstDifference (vst3, clap), -1) << preset.name;
        expectQuietAudioThread (host, preset.name);
    }
}
} // namespace
