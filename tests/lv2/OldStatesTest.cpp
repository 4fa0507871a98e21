// States that the LV2 of 0.3.2 saved, restored into the LV2 as a DAW reopening an old project
// restores them: each must sound sample for sample as the VST3 given the same settings, and so
// must a fresh instance given what the LV2 saves after the restore. Whatever form the LV2's own
// state takes, a project saved with these must keep its sound.
//
// The fixtures are what the lilv host wrote for the 0.3.2 bundle (one property a line, "key
// type flags hex-bytes", a form without comments). In 0.3.2 the state is one string property,
// StateString: the plug-in's saved state in JUCE's base-64 form, with its terminating zero.
//   state-0.3.2-default: a fresh instance.
//   state-0.3.2-seattle-envelope: Seattle with the pedal travel, the electronics, Shush and Glow
//     moved, and the envelope driving the pedal.
//   state-0.3.2-manual-lfo: Manual with its own range, and the free LFO driving the pedal.
//   state-0.3.2-chicago-pedal-cc-zoom-memory: Chicago with a few settings moved, the MIDI pedal
//     on CC 4, the window at 150 % and two voicings' memory.

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "lv2/LilvRuns.h"
#include "support/StereoRenders.h"

#include <vector>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;
const juce::String pluginUri = "urn:kovrin:dravik-orrel";

// A host hands a state over once the plug-in is prepared, and the plug-in then glides from its
// defaults to the restored pedal; the VST3 here gets its settings before it is prepared. Silence
// leaves every filter at rest, so an opening silence longer than every glide lets the comparison
// hear the state's sound rather than the moment the host handed it over.
constexpr int openingSilence = 9600;

/** The opening silence, then bursts of a tone with noise and near-silences between them, so an
    envelope opens and closes; left and right differ. */
juce::AudioBuffer<float> testInput()
{
    const auto noise = makeNoise (length, 0.1f, 31);
    const auto toneLeft = makeSine (196.0, rate, 0.4f, length), toneRight = makeSine (294.0, rate, 0.3f, length, 1.0);
    juce::AudioBuffer<float> input (2, length);
    input.clear();

    for (int i = openingSilence; i < length; ++i)
    {
        const auto gate = ((i - openingSilence) / 6000) % 2 == 0 ? 1.0f : 0.05f;
        input.setSample (0, i, gate * (toneLeft[(size_t) i] + noise[(size_t) i]));
        input.setSample (1, i, gate * (toneRight[(size_t) i] - noise[(size_t) i]));
    }

    return input;
}

const char* const pedalControllerFixture = "state-0.3.2-chicago-pedal-cc-zoom-memory.lv2state";
constexpr float pedalControllerFixturePedal = 0.25f; // "position" below

const std::vector<Setting> pedalControllerFixtureSettings {
    { "mode", "Chicago" },   { "position", "0.25" },  { "output", "1.5" },      { "pedallow", "0.05" },
    { "pedalhigh", "0.95" }, { "elec_iron", "-0.2" }, { "elec_presence", "1" }, { "elec_air", "1.5" },
    { "elec_glow", "30" },   { "hush", "20" },
};

const char* const bundle = DRAVIK_LV2_BUNDLE_PATH;

//==============================================================================
class OldLv2States : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        writeInterleaved (inputFile, input);
    }

    void TearDown() override { folder.deleteRecursively(); }

    const juce::File fixtures { DRAVIK_LV2_STATE_FIXTURES };
    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravik-old-states", "");
    const juce::File inputFile = folder.getChildFile ("input.f32");
    const juce::AudioBuffer<float> input = testInput();
};
} // namespace

TEST_F (OldLv2States, EachRestoresWithItsSoundSampleForSampleLikeTheVst3)
{
    struct Case
    {
        const char* fixture;
        std::vector<Setting> settings;
    };

    const Case cases[] = {
        { "state-0.3.2-default.lv2state", {} },
        { "state-0.3.2-seattle-envelope.lv2state",
          { { "mode", "Seattle" },
            { "position", "0.3" },
            { "output", "-2.5" },
            { "pedallow", "0.1" },
            { "pedalhigh", "0.85" },
            { "invert", "On" },
            { "elec_iron", "0.4" },
            { "elec_sag", "-0.3" },
            { "elec_presence", "2.5" },
            { "elec_depth", "-1.5" },
            { "elec_air", "3" },
            { "elec_glow", "60" },
            { "hush", "35" },
            { "pedal_source", "Envelope" },
            { "env_sensitivity", "6" },
            { "env_attack", "25" },
            { "env_release", "400" },
            { "env_direction", "Down" } } },
        { "state-0.3.2-manual-lfo.lv2state",
          { { "mode", "Manual" },
            { "wahlow", "420" },
            { "wahhigh", "2600" },
            { "output", "-1" },
            { "elec_sag", "0.5" },
            { "elec_depth", "2" },
            { "pedal_source", "LFO" },
            { "lfo_rate", "2.5" },
            { "lfo_shape", "Triangle" } } },
        { pedalControllerFixture, pedalControllerFixtureSettings },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        const auto state = fixtures.getChildFile (c.fixture);
        ASSERT_TRUE (state.existsAsFile()) << state.getFullPathName();

        const auto vst3 = renderVst3 (c.settings, input);
        ASSERT_TRUE (vst3.error.isEmpty()) << c.fixture << ": " << vst3.error;

        const auto run = runLv2 (bundle, folder.getChildFile ("state-" + juce::String (index++)), inputFile, state);
        ASSERT_EQ (run.exitCode, 0) << c.fixture << "\n" << run.log;
        EXPECT_FALSE (run.log.contains ("JUCE Assertion failure")) << c.fixture << "\n" << run.log;
        EXPECT_TRUE (run.log.contains ("played: restore at block 0: success\n")) << c.fixture << "\n" << run.log;
        EXPECT_TRUE (run.log.contains ("played: latency " + juce::String (vst3.latency) + "\n")) << c.fixture << "\n"
                                                                                                 << run.log;

        EXPECT_TRUE (soundsLike (run.played, vst3.audio, vst3.latency)) << c.fixture;
        EXPECT_TRUE (soundsLike (run.restored, vst3.audio, vst3.latency))
            << c.fixture << ", saved by the LV2 and restored into a fresh instance";
    }
}

// The controller an old state gave the MIDI pedal stays the pedal's, after the LV2 saves the
// state again too: CC 4 moves the pedal from the block it arrives in, exactly as the VST3's pedal
// moved with that block, and the expression controller (CC 11) changes nothing.
TEST_F (OldLv2States, TheMidiPedalKeepsTheControllerTheStateGaveIt)
{
    constexpr int moveBlock = 40; // well after the opening silence
    constexpr double blockSeconds = blockSize / rate;
    const auto moveSeconds = moveBlock * blockSeconds;

    const auto fixture = fixtures.getChildFile (pedalControllerFixture);
    ASSERT_TRUE (fixture.existsAsFile()) << fixture.getFullPathName();

    {
        const auto resaved = runLv2 (bundle, folder.getChildFile ("resaved"), inputFile, fixture);
        ASSERT_EQ (resaved.exitCode, 0) << resaved.log;

        // The VST3's pedal steps to the toe between the starts of the block before and the block of
        // the message.
        const auto still = renderVst3 (pedalControllerFixtureSettings, input);
        const auto moved = renderVst3 (pedalControllerFixtureSettings, input,
                                       { { moveSeconds - 0.5 * blockSeconds, pedalControllerFixturePedal },
                                         { moveSeconds - 0.25 * blockSeconds, 1.0f } });
        ASSERT_TRUE (still.error.isEmpty() && moved.error.isEmpty()) << still.error << moved.error;
        ASSERT_FALSE (sameSamples (moved.audio, still.audio)) << "the VST3's pedal moved";

        struct Case
        {
            const char* name;
            juce::File state;
            const char* message; // a controller at the toe on channel 4
            bool movesThePedal;
        };

        const Case cases[] = {
            { "CC 4 after the old state", fixture, "b3047f", true },
            { "CC 11 after the old state", fixture, "b30b7f", false },
            { "CC 4 after the state the LV2 saved from it", folder.getChildFile ("resaved/played.state"), "b3047f",
              true },
        };

        int index = 0;

        for (const auto& c : cases)
        {
            const auto run = runLv2 (bundle, folder.getChildFile ("midi-" + juce::String (index++)), inputFile, c.state,
                                     { "--midi-at", juce::String (moveBlock), "100", c.message });
            ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.log;
            EXPECT_FALSE (run.log.contains ("JUCE Assertion failure")) << c.name << "\n" << run.log;
            EXPECT_TRUE (soundsLike (run.played, (c.movesThePedal ? moved : still).audio, still.latency)) << c.name;
        }
    }
}
