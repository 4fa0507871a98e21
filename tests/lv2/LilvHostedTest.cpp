// The LV2 bundle in the project's own lilv host (dravik_lilv_host), as Ardour or Carla load it,
// beside the VST3 through JUCE's VST3 hosting: the same input, settings and uneven block
// lengths give the same samples and the same latency; the saved state restores into a fresh
// instance that sounds the same; a damaged or foreign state changes nothing.

#include <gtest/gtest.h>

#include "support/StereoRenders.h"
#include "support/Signals.h"
#include "tools/BundleHost.h"
#include "tools/OfflineRender.h"

#include <limits>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;
constexpr int length = 24000;
const juce::String pluginUri = "urn:kovrin:dravik-orrel";

// Uneven on purpose: single samples, odd lengths and the longest block the plug-in prepared for.
const int blockLengths[] = { 1, 17, 512, 64, 333, 2, 480, 100 };

// Every parameter away from its default: the LV2 gets each value on its control port, the VST3
// the text the plug-in reads as that value.
struct Setting
{
    const char* id;
    float value;
    const char* vst3Text;
};

const Setting settings[] = {
    { "position", 0.3f, "0.3" },   { "mode", 3.0f, "Manual" },       { "output", -3.0f, "-3" },
    { "pedallow", 0.1f, "0.1" },   { "pedalhigh", 0.9f, "0.9" },     { "invert", 1.0f, "On" },
    { "wahlow", 420.0f, "420" },   { "wahhigh", 2600.0f, "2600" },   { "elec_iron", 0.4f, "0.4" },
    { "elec_sag", -0.3f, "-0.3" }, { "elec_presence", 2.5f, "2.5" }, { "elec_depth", -1.5f, "-1.5" },
    { "elec_air", 3.0f, "3" },     { "elec_glow", 0.6f, "60" },      { "hush", 0.35f, "35" },
};

/** Noise, an impulse that rings out into silence, then two tones; left and right differ. */
juce::AudioBuffer<float> testInput()
{
    const auto noiseLeft = makeNoise (length, 0.5f, 11), noiseRight = makeNoise (length, 0.3f, 12);
    const auto toneLeft = makeSine (220.0, rate, 0.4f, length), toneRight = makeSine (330.0, rate, 0.25f, length, 1.0);
    juce::AudioBuffer<float> input (2, length);
    input.clear();

    for (int i = 0; i < length; ++i)
    {
        if (i < 6000)
        {
            input.setSample (0, i, noiseLeft[(size_t) i]);
            input.setSample (1, i, noiseRight[(size_t) i]);
        }
        else if (i >= 12000)
        {
            input.setSample (0, i, toneLeft[(size_t) i] + 0.1f * noiseRight[(size_t) i]);
            input.setSample (1, i, toneRight[(size_t) i] - 0.1f * noiseLeft[(size_t) i]);
        }
    }

    input.setSample (0, 6000, 0.9f);
    input.setSample (1, 6003, -0.7f);
    return input;
}

template <typename Play>
void inBlocks (int numSamples, Play&& play)
{
    for (int start = 0, block = 0; start < numSamples; ++block)
    {
        const auto samples = juce::jmin (blockLengths[block % (int) std::size (blockLengths)], numSamples - start);
        play (start, samples);
        start += samples;
    }
}

struct Vst3Render
{
    juce::AudioBuffer<float> audio;
    int latency = -1;
    juce::String error;
};

/** The VST3 gets the settings after prepareToPlay, before its first block. The host's bypass
    follows the pattern, a character a block, repeated: '1' bypasses the block. */
Vst3Render renderVst3 (const juce::AudioBuffer<float>& input, const juce::String& bypass = "0")
{
    auto vst3 = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, maxBlock);

    if (vst3.instance == nullptr)
        return { {}, -1, vst3.error };

    auto& instance = *vst3.instance;
    instance.prepareToPlay (rate, maxBlock);

    for (const auto& s : settings)
    {
        auto* parameter = dravik::findParameter (instance, s.id);
        const auto value = parameter != nullptr ? dravik::parseParameterValue (*parameter, s.vst3Text) : -1.0f;

        if (value < 0.0f)
            return { {}, -1, juce::String ("no VST3 value for ") + s.id };

        parameter->setValueNotifyingHost (value);
    }

    Vst3Render render { input, -1, {} };
    juce::MidiBuffer midi;
    int index = 0;
    inBlocks (length,
              [&] (int start, int samples)
              {
                  juce::AudioBuffer<float> block (render.audio.getArrayOfWritePointers(), 2, start, samples);

                  if (bypass[index++ % bypass.length()] == '1')
                      instance.processBlockBypassed (block, midi);
                  else
                      instance.processBlock (block, midi);
              });

    render.latency = instance.getLatencySamples();
    instance.releaseResources();
    return render;
}

//==============================================================================
struct HostRun
{
    int exitCode = -1;
    juce::String log;
    juce::AudioBuffer<float> played, restored;
    juce::String playedState, restoredState;
};

/** Runs the lilv host on the test input with the settings; it writes into the folder. */
HostRun runHost (const juce::File& folder, const juce::File& input, const juce::StringArray& extra = {},
                 const juce::String& bundle = DRAVIK_LV2_BUNDLE_PATH, const juce::String& plugin = pluginUri)
{
    folder.createDirectory();
    juce::StringArray blocks;

    for (const auto samples : blockLengths)
        blocks.add (juce::String (samples));

    juce::StringArray command { DRAVIK_LILV_HOST, "--bundle", bundle, "--plugin", plugin };
    command.addArray ({ "--input", input.getFullPathName(), "--output", folder.getFullPathName() });
    command.addArray ({ "--rate", juce::String (rate), "--max-block", juce::String (maxBlock) });
    command.addArray ({ "--blocks", blocks.joinIntoString (",") });

    // Nine significant digits carry a float exactly.
    for (const auto& s : settings)
        command.addArray (
            { "--control", juce::String (s.id) + "=" + juce::String::formatted ("%.9g", (double) s.value) });

    command.addArray (extra);

    HostRun run;
    juce::ChildProcess host;

    if (! host.start (command))
    {
        run.log = "could not start " + command.joinIntoString (" ");
        return run;
    }

    if (! host.waitForProcessToFinish (60000))
    {
        host.kill();
        run.log = "the host did not finish within a minute";
        return run;
    }

    run.log = host.readAllProcessOutput();
    run.exitCode = (int) host.getExitCode();
    run.played = readInterleaved (folder.getChildFile ("played.f32"));
    run.restored = readInterleaved (folder.getChildFile ("restored.f32"));
    run.playedState = folder.getChildFile ("played.state").loadFileAsString();
    run.restoredState = folder.getChildFile ("restored.state").loadFileAsString();
    return run;
}

//==============================================================================
// A state as the lilv host writes and reads it: "key type flags hex-bytes" a line. The plug-in
// keeps its settings beyond the ports as text under stateKey; 0.3.x kept its whole state, in
// JUCE's base-64 text, under oldStateKey.
const juce::String atomUri = "http://lv2plug.in/ns/ext/atom#";
const juce::String stateKey = pluginUri + ":state";
const juce::String oldStateKey = pluginUri + ":StateString";

juce::String stateLine (const juce::String& key, const juce::String& type, const juce::MemoryBlock& bytes)
{
    return key + " " + atomUri + type + " 3 " + juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0) +
           "\n";
}

/** The plug-in's saved bytes as 0.3.x's LV2 state carried them: JUCE's base-64 text, with its end. */
juce::MemoryBlock oldStateText (const juce::MemoryBlock& plugin)
{
    const auto text = plugin.toBase64Encoding();
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() + 1 };
}

juce::MemoryBlock text (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() + 1 };
}

juce::MemoryBlock corpusState (const char* name)
{
    juce::MemoryBlock block;
    juce::File (DRAVIK_STATE_CORPUS).getChildFile (name).loadFileAsData (block);
    return block;
}

//==============================================================================
class LilvHostedLv2 : public ::testing::Test
{
protected:
    struct Shared
    {
        juce::File folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravik-lilv-host", "");
        juce::File input = folder.getChildFile ("input.f32");
        Vst3Render vst3;
        HostRun clean;
    };

    static void SetUpTestSuite()
    {
        shared = std::make_unique<Shared>();
        shared->folder.createDirectory();
        const auto input = testInput();
        writeInterleaved (shared->input, input);
        shared->vst3 = renderVst3 (input);
        shared->clean = runHost (shared->folder.getChildFile ("clean"), shared->input);
    }

    static void TearDownTestSuite()
    {
        shared->folder.deleteRecursively();
        shared.reset();
    }

    void SetUp() override
    {
        ASSERT_EQ (shared->vst3.latency, 15) << shared->vst3.error;
        ASSERT_EQ (shared->clean.exitCode, 0) << shared->clean.log;
        EXPECT_FALSE (shared->clean.log.contains ("JUCE Assertion failure")) << shared->clean.log;
    }

    static inline std::unique_ptr<Shared> shared;
};
} // namespace

TEST_F (LilvHostedLv2, SoundsSampleForSampleLikeTheVst3WithTheSameLatency)
{
    EXPECT_TRUE (shared->clean.log.contains ("played: latency 15\n")) << shared->clean.log;
    EXPECT_TRUE (sameSamples (shared->clean.played, shared->vst3.audio));
}

// As when a DAW reopens the project: the fresh instance gets the state before its first block.
TEST_F (LilvHostedLv2, ItsSavedStateRestoresIntoAFreshInstanceThatSoundsTheSame)
{
    const auto& clean = shared->clean;
    EXPECT_TRUE (clean.playedState.startsWith (stateKey + " " + atomUri + "String ")) << clean.playedState;
    EXPECT_TRUE (clean.playedState.contains ("\nport position 0.3")) << clean.playedState;
    EXPECT_TRUE (clean.log.contains ("restored: restore at block 0: success\n")) << clean.log;
    EXPECT_TRUE (clean.log.contains ("restored: latency 15\n")) << clean.log;
    EXPECT_TRUE (sameSamples (clean.restored, shared->vst3.audio));
    EXPECT_EQ (clean.restoredState, clean.playedState);
}

// Restored into the playing instance after a few blocks. Another setting's state is the
// check that the host's restore reaches the plug-in at all.
TEST_F (LilvHostedLv2, ADamagedOrForeignStateChangesNothing)
{
    const auto chicago = corpusState ("memory-chicago.state");
    ASSERT_GT (chicago.getSize(), 0u);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<OtherPlugin><PARAM id=\"mode\" value=\"0\"/></OtherPlugin>"), foreign);
    const juce::MemoryBlock noState ("\x01\x02garbage", 9), cutShort (chicago.getData(), 40);
    const auto ownState = shared->clean.playedState.upToFirstOccurrenceOf ("\n", true, false);
    const juce::int32 program = 7;

    struct Case
    {
        const char* name;
        juce::String state;
        bool changesTheSound;
    };

    const Case cases[] = {
        { "another setting's state, as 0.3.x saved it", stateLine (oldStateKey, "String", oldStateText (chicago)),
          true },
        { "plug-in bytes that are no state", stateLine (oldStateKey, "String", oldStateText (noState)), false },
        { "another plug-in's state", stateLine (oldStateKey, "String", oldStateText (foreign)), false },
        { "the plug-in's state cut short", stateLine (oldStateKey, "String", oldStateText (cutShort)), false },
        { "text that is no encoded state", stateLine (oldStateKey, "String", text ("no state here")), false },
        { "an old state given as other than text", stateLine (oldStateKey, "Chunk", oldStateText (chicago)), false },
        { "the settings as text that is no XML", stateLine (stateKey, "String", text ("<Dravik")), false },
        { "the settings of another plug-in",
          stateLine (stateKey, "String", text ("<OtherPlugin><PARAM id=\"mode\" value=\"0\"/></OtherPlugin>")), false },
        { "the settings given as other than text", ownState.replace (atomUri + "String", atomUri + "Chunk"), false },
        { "a state under a key the plug-in does not read",
          stateLine ("urn:kovrin:other:StateString", "String", oldStateText (chicago)), false },
        { "a program number, as 0.3.x's hosts may keep",
          stateLine (pluginUri + ":Program", "Int", juce::MemoryBlock (&program, sizeof (program))), false },
        { "no property at all", {}, false },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        const auto folder = shared->folder.getChildFile ("damaged-" + juce::String (index++));
        const auto stateFile = folder.getSiblingFile (folder.getFileName() + ".state");
        stateFile.replaceWithText (c.state);
        const auto run = runHost (folder, shared->input, { "--restore-after", "3", stateFile.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.log;
        EXPECT_FALSE (run.log.contains ("JUCE Assertion failure")) << c.name << "\n" << run.log;
        EXPECT_TRUE (run.log.contains ("played: restore at block 3: ")) << c.name << "\n" << run.log;

        if (c.changesTheSound)
        {
            EXPECT_FALSE (sameSamples (run.played, shared->vst3.audio)) << c.name;
            EXPECT_NE (run.playedState, shared->clean.playedState) << c.name;
        }
        else
        {
            EXPECT_TRUE (sameSamples (run.played, shared->vst3.audio)) << c.name;
            EXPECT_EQ (run.playedState, shared->clean.playedState) << c.name;
        }
    }
}

// The host's bypass through the enabled port, from the first block or switched as the
// pattern says a block at a time: the same samples as the VST3's bypass parameter, and fully
// bypassed, the input delayed by the latency.
TEST_F (LilvHostedLv2, TheEnabledPortBypassesSampleForSampleLikeTheVst3)
{
    const auto input = testInput();
    int index = 0;

    for (const juce::String pattern : { "1", "10", "0011", "00000000111111111111100" })
    {
        const auto run = runHost (shared->folder.getChildFile ("bypass-" + juce::String (index++)), shared->input,
                                  { "--bypass", pattern });
        ASSERT_EQ (run.exitCode, 0) << pattern << "\n" << run.log;
        EXPECT_FALSE (run.log.contains ("JUCE Assertion failure")) << pattern << "\n" << run.log;

        const auto vst3 = renderVst3 (input, pattern);
        ASSERT_EQ (vst3.latency, 15) << vst3.error;
        EXPECT_TRUE (sameSamples (run.played, vst3.audio)) << "bypass " << pattern;
        EXPECT_TRUE (sameSamples (run.restored, vst3.audio)) << "bypass " << pattern << ", restored";

        if (pattern == "1")
        {
            juce::AudioBuffer<float> delayed (2, length);
            delayed.clear();

            for (int ch = 0; ch < 2; ++ch)
                delayed.copyFrom (ch, 15, input, ch, 0, length - 15);

            EXPECT_TRUE (sameSamples (run.played, delayed)) << "bypassed from the first block";
        }
    }
}

// Every failure stops the host with a message that says what is missing.
TEST_F (LilvHostedLv2, TheHostFailsWithAClearMessage)
{
    // A bundle whose plug-in asks for a feature no host has.
    const auto needy = shared->folder.getChildFile ("needy.lv2");
    needy.createDirectory();
    needy.getChildFile ("manifest.ttl")
        .replaceWithText ("@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                          "<urn:kovrin:needy> a lv2:Plugin ; doap:name \"Needy\" ; lv2:binary <needy.so> ;\n"
                          "    lv2:requiredFeature <urn:kovrin:teleport> ;\n"
                          "    lv2:port [ a lv2:InputPort , lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"in\" ;\n"
                          "               lv2:name \"In\" ] .\n");

    struct Case
    {
        const char* name;
        juce::String bundle, plugin, message;
    };

    const Case cases[] = {
        { "no bundle", "/nonexistent/Dravik Orrel.lv2", pluginUri, "no LV2 bundle at /nonexistent/Dravik Orrel.lv2" },
        { "a plug-in the bundle does not hold", DRAVIK_LV2_BUNDLE_PATH, "urn:kovrin:no-such-plugin",
          "no plug-in urn:kovrin:no-such-plugin in the bundle" },
        { "a feature the host lacks", needy.getFullPathName(), "urn:kovrin:needy",
          "the plug-in needs features this host does not provide: urn:kovrin:teleport" },
    };

    for (const auto& c : cases)
    {
        const auto run = runHost (shared->folder.getChildFile ("failing"), shared->input, {}, c.bundle, c.plugin);
        EXPECT_EQ (run.exitCode, 1) << c.name;
        EXPECT_TRUE (run.log.contains (c.message)) << c.name << "\n" << run.log;
    }
}

// A MIDI expression pedal on the LV2's MIDI input moves "Pedal" from the block it arrives in,
// exactly as the host setting "Pedal" with that block would; other messages change nothing.
TEST_F (LilvHostedLv2, AMidiPedalInABlockSoundsLikeThePedalSetWithThatBlock)
{
    const auto byMidi = runHost (shared->folder.getChildFile ("midi"), shared->input,
                                 { "--midi-at", "5", "9", "b20b7f" }); // CC 11 = 127 on channel 3
    const auto bySetting =
        runHost (shared->folder.getChildFile ("set-at"), shared->input, { "--control-at", "5", "position=1" });
    const auto others = runHost (shared->folder.getChildFile ("other-midi"), shared->input,
                                 { "--midi-at", "5", "9", "b2017f", "--midi-at", "6", "0", "923c64", "--midi-at", "7",
                                   "3", "e27f7f", "--midi-at", "8", "1", "b27b00" });

    for (const auto* run : { &byMidi, &bySetting, &others })
        ASSERT_EQ (run->exitCode, 0) << run->log;

    EXPECT_TRUE (sameSamples (byMidi.played, bySetting.played));
    EXPECT_FALSE (sameSamples (byMidi.played, shared->clean.played)) << "the pedal moved";
    EXPECT_TRUE (sameSamples (others.played, shared->clean.played));
}
