// The LV2 of our own in hosts that drive control ports: the project's lilv host and lilv's own
// lv2apply. Every parameter set through its port sounds sample for sample like the VST3 with the
// same settings, and so does a fresh instance given the saved state and the ports' values; a
// port moved at a block sounds like the VST3's automation there; and the plug-in runs without a
// display, never loading the X11 client library. (A factory preset applied as port values alone
// is compared with the VST3's preset in PresetsInHostsTest.cpp.)

#include <gtest/gtest.h>

#include "lv2/LilvRuns.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 36000;

// Ports set before the first block reach a plug-in already prepared at the defaults, whose pedal
// then glides to its new place: the opening silence lets that glide pass unheard, as the VST3
// here gets its settings before it is prepared.
constexpr int openingSilence = 9600;

juce::AudioBuffer<float> testInput()
{
    const auto noise = makeNoise (length, 0.2f, 41);
    const auto toneLeft = makeSine (220.0, rate, 0.4f, length), toneRight = makeSine (330.0, rate, 0.3f, length, 1.0);
    juce::AudioBuffer<float> input (2, length);
    input.clear();

    for (int i = openingSilence; i < length; ++i)
    {
        const auto gate = ((i - openingSilence) / 5000) % 2 == 0 ? 1.0f : 0.05f;
        input.setSample (0, i, gate * (toneLeft[(size_t) i] + noise[(size_t) i]));
        input.setSample (1, i, gate * (toneRight[(size_t) i] - noise[(size_t) i]));
    }

    return input;
}

/** A parameter's port value and the text the VST3 reads as the same value. */
struct PortSetting
{
    const char* id;
    float value;
    const char* vst3Text;
};

// Every parameter away from its default, the envelope driving the pedal.
const PortSetting everyParameter[] = {
    { "position", 0.3f, "0.3" },      { "mode", 3.0f, "Manual" },
    { "output", -3.0f, "-3" },        { "pedallow", 0.1f, "0.1" },
    { "pedalhigh", 0.9f, "0.9" },     { "invert", 1.0f, "On" },
    { "wahlow", 420.0f, "420" },      { "wahhigh", 2600.0f, "2600" },
    { "elec_iron", 0.4f, "0.4" },     { "elec_sag", -0.3f, "-0.3" },
    { "elec_presence", 2.5f, "2.5" }, { "elec_depth", -1.5f, "-1.5" },
    { "elec_air", 3.0f, "3" },        { "elec_glow", 0.6f, "60" },
    { "hush", 0.35f, "35" },          { "pedal_source", 1.0f, "Envelope" },
    { "env_sensitivity", 6.0f, "6" }, { "env_attack", 25.0f, "25" },
    { "env_release", 400.0f, "400" }, { "env_direction", 1.0f, "Down" },
};

juce::String portArgument (const char* symbol, float value)
{
    // Nine significant digits carry a float exactly.
    return juce::String (symbol) + "=" + juce::String::formatted ("%.9g", (double) value);
}

class ControlPortLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        writeInterleaved (inputFile, input);
    }

    void TearDown() override { folder.deleteRecursively(); }

    Lv2Run run (const juce::String& name, const juce::StringArray& extra)
    {
        auto result = runLv2 (bundle, folder.getChildFile (name), inputFile, {}, extra, rate, blockSize);
        EXPECT_EQ (result.exitCode, 0) << name << "\n" << result.log;
        EXPECT_FALSE (result.log.contains ("JUCE Assertion failure")) << name << "\n" << result.log;
        return result;
    }

    static inline const juce::String bundle = DRAVIK_LV2_BUNDLE_PATH;
    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravik-ports", "");
    const juce::File inputFile = folder.getChildFile ("input.f32");
    const juce::AudioBuffer<float> input = testInput();
};
} // namespace

TEST_F (ControlPortLv2, EveryParameterThroughItsPortSoundsLikeTheVst3AndSoDoesItsSavedState)
{
    std::vector<Setting> vst3Settings;
    juce::StringArray ports;

    for (const auto& s : everyParameter)
    {
        vst3Settings.push_back ({ s.id, s.vst3Text });
        ports.addArray ({ "--control", portArgument (s.id, s.value) });
    }

    const auto vst3 = renderVst3 (vst3Settings, input, {}, rate, blockSize);
    ASSERT_TRUE (vst3.error.isEmpty()) << vst3.error;

    const auto lv2 = run ("every", ports);
    EXPECT_TRUE (lv2.log.contains ("played: latency 15\n")) << lv2.log;
    EXPECT_TRUE (soundsLike (lv2.played, vst3.audio, vst3.latency));
    EXPECT_TRUE (soundsLike (lv2.restored, vst3.audio, vst3.latency)) << "a fresh instance given the state and ports";
}

// The pedal's port moved at block k plays what the VST3's pedal moved with block k plays.
TEST_F (ControlPortLv2, APortMovedAtABlockSoundsLikeTheVst3AutomatedThere)
{
    constexpr int moveBlock = 30;
    constexpr double blockSeconds = blockSize / rate;
    const auto moveSeconds = moveBlock * blockSeconds;

    const auto vst3 = renderVst3 (
        {}, input, { { moveSeconds - 0.5 * blockSeconds, 0.5f }, { moveSeconds - 0.25 * blockSeconds, 0.9f } }, rate,
        blockSize);
    ASSERT_TRUE (vst3.error.isEmpty()) << vst3.error;

    const auto lv2 = run ("moved", { "--control-at", juce::String (moveBlock), portArgument ("position", 0.9f) });
    EXPECT_TRUE (soundsLike (lv2.played, vst3.audio, vst3.latency));
}

// Pedalboards run headless, often without X installed: the DSP binary must run without a display
// and never load the X11 client library.
TEST_F (ControlPortLv2, RunsWithoutADisplayAndNeverLoadsX11)
{
    writeInterleaved (inputFile, input);
    juce::StringArray command { "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", DRAVIK_LILV_HOST, "--bundle" };
    command.addArray ({ bundle, "--plugin", lv2PluginUri, "--input", inputFile.getFullPathName() });
    command.addArray ({ "--output", folder.getFullPathName(), "--max-block", "512", "--report-x11" });

    juce::ChildProcess host;
    ASSERT_TRUE (host.start (command));
    const auto log = host.readAllProcessOutput();
    host.waitForProcessToFinish (60000);

    EXPECT_EQ (host.getExitCode(), 0u) << log;
    EXPECT_TRUE (log.contains ("X11 client library loaded: no")) << log;
}

// lilv's own command-line host drives nothing but control ports.
TEST_F (ControlPortLv2, Lv2applySetsItsPortsByName)
{
    const auto wavIn = folder.getChildFile ("in.wav"), wavOut = folder.getChildFile ("out.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (wavIn), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }

    juce::StringArray command { "env",
                                "LV2_PATH=" + juce::File (bundle).getParentDirectory().getFullPathName(),
                                "lv2apply",
                                "-i",
                                wavIn.getFullPathName(),
                                "-o",
                                wavOut.getFullPathName() };
    command.addArray ({ "-c", "mode", "2", "-c", "position", "0.8", "-c", "output", "-6", lv2PluginUri });

    juce::ChildProcess apply;
    ASSERT_TRUE (apply.start (command));
    const auto log = apply.readAllProcessOutput();
    apply.waitForProcessToFinish (120000);
    ASSERT_EQ (apply.getExitCode(), 0u) << log;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavOut), true));
    ASSERT_NE (reader, nullptr) << log;
    juce::AudioBuffer<float> applied (2, (int) reader->lengthInSamples);
    reader->read (&applied, 0, applied.getNumSamples(), 0, true, true);

    // The same ports in the project's host, one sample a block as lv2apply runs.
    const auto ours =
        runLv2 (bundle, folder.getChildFile ("ours"), inputFile, {},
                { "--blocks", "1", "--control", "mode=2", "--control", "position=0.8", "--control", "output=-6" }, rate,
                blockSize);
    ASSERT_EQ (ours.exitCode, 0) << ours.log;
    EXPECT_TRUE (sameSamples (applied, ours.played)) << log;
}

// The synced LFO follows the song a host tells through time:Position, sample for sample as the
// VST3 follows the same song through its play head; told in whole beats only, as some hosts do,
// the song carried on between them gives the same sweep to within rounding, never a jump.
TEST_F (ControlPortLv2, TheSyncedLfoFollowsTheSongInFractionalOrWholeBeats)
{
    const std::vector<Setting> synced { { "pedal_source", "LFO" }, { "lfo_sync", "1/2" }, { "lfo_shape", "Triangle" } };
    const auto vst3 = renderVst3 (synced, input, {}, rate, blockSize);
    ASSERT_TRUE (vst3.error.isEmpty()) << vst3.error;

    const juce::StringArray ports {
        "--control", "pedal_source=2", "--control", "lfo_sync=4", "--control", "lfo_shape=1"
    };
    auto fractional = ports, whole = ports;
    fractional.addArray ({ "--song", "120" });
    whole.addArray ({ "--song-whole-beats", "120" });

    const auto inFractions = run ("fractional", fractional);
    const auto inWholeBeats = run ("whole", whole);
    EXPECT_TRUE (soundsLike (inFractions.played, vst3.audio, vst3.latency));

    ASSERT_EQ (inWholeBeats.played.getNumSamples(), inFractions.played.getNumSamples());
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inFractions.played.getNumSamples(); ++i)
            largest = std::max (
                largest, std::abs (inWholeBeats.played.getSample (ch, i) - inFractions.played.getSample (ch, i)));

    EXPECT_LT (largest, 1.0e-4f) << "the sweep told in whole beats strays from the song";
}
