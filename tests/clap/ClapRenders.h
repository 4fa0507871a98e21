#pragma once

// What the CLAP tests share: the built CLAP in the tests' own host and the built VST3 through
// JUCE's VST3 hosting, rendering one scenario each way, and comparing bit for bit.

#include <gtest/gtest.h>

#include "hosts/ClapHost.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "support/Signals.h"
#include "tools/BundleHost.h"
#include "tools/OfflineRender.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace dravik::test::clap
{
using dravik::test::ClapHost;

inline const std::string clapPath = DRAVIK_CLAP_PATH;
inline const std::string pluginId = "com.kovrin.dravik-orrel";

inline clap_id idOf (const char* parameterId)
{
    return dravik::BundleHost::parameterNumberFor (parameterId);
}

inline constexpr clap_id bypassId = 0x62797073;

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

/** The reference lives while the tests run: its processor's timers must end before the
    framework does, when the test program's main ends. */
inline std::unique_ptr<Reference>& referenceHolder()
{
    static std::unique_ptr<Reference> held;
    return held;
}

struct ReferenceEnvironment : public ::testing::Environment
{
    void TearDown() override { referenceHolder().reset(); }
};

inline const auto* const referenceEnvironment = ::testing::AddGlobalTestEnvironment (new ReferenceEnvironment);

inline Reference& reference()
{
    if (referenceHolder() == nullptr)
        referenceHolder() = std::make_unique<Reference>();

    return *referenceHolder();
}

using Settings = std::vector<std::pair<const char*, double>>;

/** Noise and two tones, different left and right. */
inline juce::AudioBuffer<float> testInput (int channels, int length, double rate)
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
inline Settings automationAt (int block)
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

inline std::ostream& operator<< (std::ostream& os, const Scenario& s)
{
    return os << s.name;
}

/** The scenario through the VST3: after prepareToPlay, what `prepare` does (loads a preset or a
    state), then the settings, then the automation at each block's start. */
inline juce::AudioBuffer<float> renderVst3 (const Scenario& s, juce::String& error,
                                            const std::function<bool (juce::AudioPluginInstance&)>& prepare = {})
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

    if (prepare && ! prepare (instance))
        error = "the VST3 refused what the test gave it";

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

inline std::vector<ClapHost::Event> eventsFor (const Settings& settings, std::uint32_t frame = 0)
{
    std::vector<ClapHost::Event> events;
    for (const auto& [id, real] : settings)
        events.push_back (ClapHost::parameter (frame, idOf (id), real));
    return events;
}

inline bool selectMono (ClapHost& host)
{
    const auto* configs = host.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    return configs != nullptr && configs->select (host.plugin(), 1);
}

/** The scenario through the CLAP: after activate, what `prepare` does (loads a preset or a
    state), then the settings as events at the first block's start, the automation at each
    block's, the song as each block's transport. */
inline juce::AudioBuffer<float> renderClap (ClapHost& host, const Scenario& s,
                                            const std::function<bool (ClapHost&)>& prepare = {})
{
    if (host.plugin() == nullptr || (s.channels == 1 && ! selectMono (host)) ||
        ! host.activate (s.rate, (std::uint32_t) s.blockSize))
        return {};

    if (prepare && ! prepare (host))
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
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0,
                            int to = -1)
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

inline void expectQuietAudioThread (const ClapHost& host, const std::string& what)
{
    const auto& counts = host.audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0u) << what;
    EXPECT_EQ (counts.frees, 0u) << what;
    EXPECT_EQ (counts.locks, 0u) << what;
    EXPECT_EQ (counts.systemCalls, 0u) << what;
}

} // namespace dravik::test::clap
