/*
 * Checks the built VST3 from the host's side: what it reports about itself, how its parameters and
 * MIDI mapping behave, and which bus layouts it takes. The fixture loads an instance before each
 * test and keeps it for that test alone, so no test sees what another one changed. Tests that
 * compare two sounds or two states load further instances themselves and expect equal results to
 * the bit or to float precision, so they rely on the plug-in playing the same input the same way
 * each time. Audio is processed only after prepareToPlay, since that is where rate and block size
 * are set.
 */
#include <gtest/gtest.h>

#include "tools/BundleHost.h"
#include "tools/OfflineRender.h"

namespace
{
// Loads the built bundle once per test through JUCE's VST3 hosting, as a DAW would.
class HostedPlugin : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use plugin()
    // without checking for null again.
    void SetUp() override
    {
        loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    }

    // A reference into loaded: it holds only as long as the fixture does, and needs the instance
    // SetUp has asserted.
    juce::AudioPluginInstance& plugin() { return *loaded.instance; }

    // Keeps the instance together with its description and, when loading fails, the error text
    // SetUp prints.
    dravik::BundleHost::Loaded loaded;
};

// What a host should see of one parameter. Row i of the table is compared with the plug-in's
// parameter i, so the order counts as much as the content.
struct ParameterCase
{
    // Not seen by the host as such: parameterNumberFor turns it into the ID the host knows. It
    // also labels a failed check.
    const char* id;
    const char* name;
    // The text of the default value, with its unit where the plug-in shows one: "300 Hz", but a
    // bare "0.0" for Output.
    const char* defaultText;
};

// StateRoundTripsThroughTheHost addresses parameters by their index in this order (0 position, 1
// mode, 14 hush), so a row inserted ahead of those means changing its numbers too.
const ParameterCase parameterCases[] = {
    { "position", "Position", "0.5000" },
    { "mode", "Mode", "Kingston" },
    { "output", "Output", "0.0" },
    { "pedallow", "Pedal Low", "0.0000" },
    { "pedalhigh", "Pedal High", "1.0000" },
    { "invert", "Invert", "Off" },
    { "wahlow", "Low Freq", "300 Hz" },
    { "wahhigh", "High Freq", "2000 Hz" },
    { "elec_iron", "Iron", "0.00" },
    { "elec_sag", "Sag", "0.00" },
    { "elec_presence", "Presence", "0.0 dB" },
    { "elec_depth", "Depth", "0.0 dB" },
    { "elec_air", "Air", "0.0 dB" },
    { "elec_glow", "Glow", "0 %" },
    { "hush", "Shush", "0 %" },
    { "pedal_source", "Source", "Pedal" },
    { "env_sensitivity", "Sensitivity", "0.0 dB" },
    { "env_attack", "Attack", "10 ms" },
    { "env_release", "Release", "200 ms" },
    { "env_direction", "Direction", "Up" },
    { "lfo_rate", "Rate", "1.00 Hz" },
    { "lfo_sync", "Sync", "Off" },
    { "lfo_shape", "Shape", "Sine" },
    { "engage_mode", "Engage", "Always" },
    { "engage_threshold", "Threshold", "5 %" },
    { "engage_delay", "Off Delay", "500 ms" },
};
} // namespace

TEST_F (HostedPlugin, ReportsItsIdentity)
{
    const auto& d = loaded.description;
    EXPECT_EQ (d.name, "Dravik Orrel");
    EXPECT_EQ (d.manufacturerName, "Kovrin");
    EXPECT_EQ (d.version, "0.5.0");
    EXPECT_EQ (d.category, "Fx|Filter");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (plugin().hasEditor());
    EXPECT_TRUE (plugin().acceptsMidi());
    EXPECT_FALSE (plugin().producesMidi());
    EXPECT_EQ (plugin().getTailLengthSeconds(), 0.0);
    // JUCE's hosting shows a one-program plug-in as having no program list of its own.
    EXPECT_LE (plugin().getNumPrograms(), 1);
}

// The 26 table rows take indices 0 to 25, Bypass takes 26, and what follows must not be
// automatable. A parameter added to the plug-in without a row here fails this test.
TEST_F (HostedPlugin, ListsItsParametersWithBypassAfterThem)
{
    // Behind them come the controllers JUCE maps MIDI onto, which hosts list as not automatable.
    const auto& parameters = plugin().getParameters();
    constexpr int count = (int) std::size (parameterCases);
    // Asserted, because the checks below index as far as parameters[count]: 26 rows need at least
    // 27 parameters.
    ASSERT_GE (parameters.size(), count + 1);

    for (size_t i = 0; i < std::size (parameterCases); ++i)
    {
        const auto& c = parameterCases[i];
        // The ID is a member of JUCE's hosted parameters only; for any other kind the cast gives
        // null and the next line stops the test before it is used.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (64), juce::String (c.name)) << c.id;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 64), juce::String (c.defaultText)) << c.id;
        EXPECT_EQ (p->getParameterID(), juce::String (dravik::BundleHost::parameterNumberFor (c.id))) << c.id;
    }

    EXPECT_EQ (parameters[count]->getName (64), "Bypass");
    // The same object, not just the same name: the host must also recognise it as the plug-in's
    // bypass switch.
    EXPECT_TRUE (parameters[count] == plugin().getBypassParameter());

    for (int i = count + 1; i < parameters.size(); ++i)
        ASSERT_FALSE (parameters[i]->isAutomatable()) << parameters[i]->getName (64);
}

// A MIDI expression pedal reaches the VST3 as the host maps MIDI controllers onto it: CC 11 in
// a block sounds exactly like "Pedal" automated to the same value before that block, and
// another controller, a note or pitch bend changes nothing.
TEST_F (HostedPlugin, AMidiPedalInABlockSoundsLikeThePedalAutomatedBeforeIt)
{
    const auto render = [] (const std::function<void (juce::AudioPluginInstance&, juce::MidiBuffer&, int)>& before)
    {
        // A fresh instance and the same noise seed for each render, so two renders can differ only
        // through what `before` does.
        auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
        auto& instance = *loaded.instance;
        instance.prepareToPlay (48000.0, 256);

        std::vector<float> output;
        juce::Random noise (5);
        for (int block = 0; block < 24; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, noise.nextFloat() * 0.6f - 0.3f);

            juce::MidiBuffer midi;
            before (instance, midi, block);
            instance.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.insert (output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 256);
        }
        instance.releaseResources();
        return output;
    };

    const auto untouched = render ([] (auto&, auto&, int) {});
    const auto byMidi = render (
        [] (auto&, juce::MidiBuffer& midi, int block)
        {
            // 127 is the controller's highest value and so the counterpart of the 1.0 set in the
            // automated render. Blocks 0 to 5 play unchanged in both.
            if (block == 6)
                midi.addEvent (juce::MidiMessage::controllerEvent (2, 11, 127), 0);
        });
    const auto automated = render (
        [] (juce::AudioPluginInstance& instance, auto&, int block)
        {
            if (block == 6)
                dravik::findParameter (instance, "position")->setValueNotifyingHost (1.0f);
        });
    const auto others = render (
        [] (auto&, juce::MidiBuffer& midi, int block)
        {
            if (block == 6)
            {
                // The note has number 11, the same as the pedal's controller, so a mapping that
                // confused the kinds of message would show.
                midi.addEvent (juce::MidiMessage::controllerEvent (2, 1, 127), 0);
                midi.addEvent (juce::MidiMessage::noteOn (2, 11, 1.0f), 3);
                midi.addEvent (juce::MidiMessage::pitchWheel (2, 16383), 4);
            }
        });

    EXPECT_EQ (byMidi, automated);
    // Without this the check above would also pass if neither the controller nor the automation
    // moved anything.
    EXPECT_NE (byMidi, untouched);
    EXPECT_EQ (others, untouched);
}

TEST_F (HostedPlugin, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    // Equal widths alone are not enough: 5.1 in and out match and are still refused.
    const Case cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks and leaves the instance's layout as it is, so the cases do not influence
        // one another.
        EXPECT_EQ (plugin().checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST_F (HostedPlugin, ReportsFifteenSamplesOfLatencyOncePrepared)
{
    plugin().prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin().getLatencySamples(), 15);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // The block is run to see that processing with a note in it completes; its output is not
    // checked.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    plugin().processBlock (buffer, midi);
    plugin().releaseResources();
}

TEST_F (HostedPlugin, StateRoundTripsThroughTheHost)
{
    auto& parameters = plugin().getParameters();
    // All three values lie away from their defaults, so a restore that did nothing would fail.
    parameters[0]->setValueNotifyingHost (0.25f); // position
    parameters[1]->setValueNotifyingHost (1.0f);  // mode: Manual
    parameters[14]->setValueNotifyingHost (0.5f); // hush

    juce::MemoryBlock saved;
    plugin().getStateInformation (saved);

    auto second = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
    ASSERT_NE (second.instance, nullptr);
    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto& restored = second.instance->getParameters();
    // Up to hush at index 14: the three values changed above and the twelve between them that
    // stayed at their defaults.
    for (int i = 0; i < 15; ++i)
        EXPECT_FLOAT_EQ (restored[i]->getValue(), parameters[i]->getValue()) << parameters[i]->getName (64);

    EXPECT_EQ (restored[1]->getCurrentValueAsText(), "Manual");
}

TEST_F (HostedPlugin, SwitchingTheInputOffAndOnAgainKeepsTheSoundWhole)
{
    // A DAW may switch the input bus off (a track with its input removed) and on again. A
    // VST3 host may switch any bus off, so the switch always takes, even though the processor
    // plays only an input as wide as its output: the wrapper then hands the processor silence.
    // With the input off only silence comes out, whatever the host's buffer held; with it back
    // on the same signal sounds as in a fresh instance.
    const auto processHeld = [] (juce::AudioPluginInstance& instance, float held)
    {
        // The block is processed in place and starts out full of `held`, so with the input off a
        // buffer left untouched would come back as 0.5 instead of silence.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, held);

        instance.processBlock (buffer, midi);
        return buffer;
    };

    const juce::AudioProcessor::BusesLayout stereo { { juce::AudioChannelSet::stereo() },
                                                     { juce::AudioChannelSet::stereo() } };
    const juce::AudioProcessor::BusesLayout inputOff { { juce::AudioChannelSet::disabled() },
                                                       { juce::AudioChannelSet::stereo() } };

    ASSERT_TRUE (plugin().setBusesLayout (inputOff)) << "a VST3 host switches a bus off without asking";
    EXPECT_EQ (plugin().getTotalNumInputChannels(), 0);
    plugin().prepareToPlay (48000.0, 256);
    EXPECT_EQ (processHeld (plugin(), 0.5f).getMagnitude (0, 256), 0.0f);
    plugin().releaseResources();

    // The layout is changed again only after releaseResources, and prepareToPlay follows with the
    // new one.
    ASSERT_TRUE (plugin().setBusesLayout (stereo));
    plugin().prepareToPlay (48000.0, 256);
    const auto afterwards = processHeld (plugin(), 0.5f);
    plugin().releaseResources();

    // The reference has never had its input off; it gets the same preparation and the same first
    // block.
    auto fresh = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
    ASSERT_NE (fresh.instance, nullptr) << fresh.error;
    fresh.instance->prepareToPlay (48000.0, 256);
    const auto expected = processHeld (*fresh.instance, 0.5f);

    // Keeps the comparison below from passing on two silent blocks.
    EXPECT_GT (afterwards.getMagnitude (0, 256), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (afterwards.getSample (ch, i), expected.getSample (ch, i))
                << "channel " << ch << ", sample " << i;
}
