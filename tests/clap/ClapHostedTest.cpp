// The built CLAP in the tests' own CLAP host (tests/hosts/ClapHost), beside the built VST3
// through JUCE's VST3 hosting: what a host sees of it, the same sound bit for bit (every
// scenario and factory preset), events that take effect at their own frame, states that move
// between the formats, and a host that sends what it should not. Every process call is counted:
// no allocation, lock or system call on the audio thread.

#include "clap/ClapRenders.h"
#include "presets/PresetLibrary.h"

using namespace dravik::test::clap;

namespace
{
//==============================================================================
TEST (ClapPlugin, DescribesItselfAsTheOtherFormatsDo)
{
    // The VST3 serves as the yardstick: its name, vendor and version are read from the loaded
    // bundle, so a version bump in both formats needs no edit here, while the id is fixed text.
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
    // CLAP gives the features as an array of C strings ended by a null pointer, with no count. The
    // vectors are compared whole, so the order counts as well as the contents.
    for (auto* f = d.features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "filter", "mono", "stereo" }));

    const auto* ports = host.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    const auto* notes = host.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS);
    const auto* latency = host.extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
    // Asserted together, because the calls below go straight through these pointers.
    ASSERT_TRUE (ports != nullptr && notes != nullptr && latency != nullptr);

    for (const bool input : { true, false })
    {
        // Zeroed for each direction, so a field that `get` leaves unfilled fails its check and
        // does not keep the value from the other port.
        clap_audio_port_info info {};
        ASSERT_EQ (ports->count (host.plugin(), input), 1u);
        ASSERT_TRUE (ports->get (host.plugin(), 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }

    clap_note_port_info midi {};
    // One way only: MIDI comes in and nothing goes out. The dialects are compared for equality,
    // not masked, so offering a further dialect beside MIDI fails too.
    ASSERT_EQ (notes->count (host.plugin(), true), 1u);
    EXPECT_EQ (notes->count (host.plugin(), false), 0u);
    ASSERT_TRUE (notes->get (host.plugin(), 0, true, &midi));
    EXPECT_EQ (midi.supported_dialects, (uint32_t) CLAP_NOTE_DIALECT_MIDI);

    // A port configuration may be selected only while the plug-in is inactive, so this comes
    // before activate. The output port is then asked for again, since the first answers described
    // stereo.
    ASSERT_TRUE (selectMono (host));
    clap_audio_port_info mono {};
    ASSERT_TRUE (ports->get (host.plugin(), 0, false, &mono));
    EXPECT_EQ (mono.channel_count, 1u);

    // CLAP allows the latency to be asked for only once activation is under way, hence the order.
    // The value is in samples: 15 at 48 kHz is about 0.31 ms.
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
    // The extra one is the bypass, which the CLAP lists last and the loop below does not reach.
    // This check also keeps `infos[i]` within its bounds.
    ASSERT_EQ (infos.size(), (size_t) ours.size() + 1);

    for (int i = 0; i < ours.size(); ++i)
    {
        // The ranges come from the processor built into the test program: a hosted VST3 parameter
        // deals in 0 to 1 only, and the CLAP's limits are real values.
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (ours[i]);
        const auto& info = infos[(size_t) i];
        const auto name = p.getParameterID().toStdString();
        auto* hosted = dravik::findParameter (*vst3.instance, p.getParameterID());
        ASSERT_NE (hosted, nullptr) << name;

        EXPECT_EQ (info.id, idOf (p.getParameterID().toRawUTF8())) << name;
        EXPECT_EQ (juce::String (info.name), hosted->getName (1024)) << name;
        EXPECT_EQ (info.min_value, p.getNormalisableRange().start) << name;
        EXPECT_EQ (info.max_value, p.getNormalisableRange().end) << name;
        // `getDefaultValue` is normalised, so it is converted first; a range of 0 to 10 with a
        // default of 0.25 has to show as 2.5.
        EXPECT_EQ (info.default_value, p.convertFrom0to1 (p.getDefaultValue())) << name;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, p.isDiscrete()) << name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_ENUM) != 0, p.isDiscrete() || p.isBoolean()) << name;

        // The VST3's texts at a few points of the travel, and its reading of each back.
        for (const float at : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // The conversion snaps to a legal value, so the VST3 is asked for the text of the
            // snapped value and not of `at`. In a range of 0 to 3 by whole steps, 0.13 gives 0.39,
            // which snaps to 0, and 0 is what both formats are asked to show.
            const double real = p.convertFrom0to1 (at);
            const auto text = host.text (info.id, real);
            EXPECT_EQ (juce::String (text), hosted->getText (p.convertTo0to1 ((float) real), 128))
                << name << " at " << at;

            double back = -1.0;
            ASSERT_TRUE (host.valueOf (info.id, text, back)) << name << " " << text;
            // Compared with the VST3's reading of the same text, not with `real`, because a text
            // with rounded digits need not lead back to the exact value. The CLAP's double is
            // narrowed to the float that the parameter's range works in.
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
    // `renderClap` returns an empty buffer when any step is refused. Checked first, so that a
    // refusal is not reported as a difference at sample 0.
    ASSERT_GT (clap.getNumSamples(), 0) << s.name;
    EXPECT_EQ (firstDifference (vst3, clap), -1) << s.name;
    expectQuietAudioThread (host, s.name);
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique,
// which binds the `name` of every scenario.
INSTANTIATE_TEST_SUITE_P (Scenarios, ClapAgainstVst3, ::testing::ValuesIn (scenarios),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Every factory preset from the CLAP's preset discovery, loaded by preset-load, plays what its
// .vstpreset file plays in the VST3.
TEST (ClapPresets, EveryFactoryPresetPlaysAsInTheVst3)
{
    // This host only lists the presets; each one is played in a fresh host below, so nothing
    // carries over from the preset before.
    ClapHost lister (clapPath, pluginId);
    const auto presets = lister.presets();
    // Adding or removing a factory preset means changing this number.
    ASSERT_EQ (presets.size(), 12u);

    const auto folder = juce::File (DRAVIK_BUNDLE_PATH).getSiblingFile ("presets/Kovrin/Dravik Orrel");
    // The settings are empty, so the preset alone decides the sound, and the song plays for
    // presets that follow it. 0.3 s is 14400 samples: 28 blocks of 512 and a last one of 64.
    const Scenario s { "preset", 2, 48000.0, 512, {}, false, true, "0", 0.3 };

    for (const auto& preset : presets)
    {
        EXPECT_EQ (preset.pluginIds, (std::vector<std::string> { "clap:" + pluginId })) << preset.name;
        EXPECT_EQ (preset.locationKind, (std::uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) << preset.name;
        EXPECT_NE (preset.flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0u) << preset.name;
        EXPECT_FALSE (preset.description.empty()) << preset.name;

        juce::MemoryBlock file;
        // The file is found through the name the CLAP reports, so a preset named differently in
        // the two formats fails at the load.
        const auto path = folder.getChildFile (dravik::PresetLibrary::safeFileName (preset.name) + ".vstpreset");
        ASSERT_TRUE (path.loadFileAsData (file)) << path.getFullPathName();

        juce::String error;
        const auto vst3 =
            renderVst3 (s, error, [&] (auto& instance) { return dravik::BundleHost::loadVstPreset (instance, file); });
        ASSERT_TRUE (error.isEmpty()) << preset.name << ": " << error;

        ClapHost host (clapPath, pluginId);
        // The load happens after activate and before the first block, as the VST3's comes after
        // prepareToPlay.
        const auto clap = renderClap (host, s, [&] (ClapHost& h) { return h.loadPreset (preset); });
        ASSERT_GT (clap.getNumSamples(), 0) << preset.name;
        EXPECT_EQ (firstDifference (vst3, clap), -1) << preset.name;
        expectQuietAudioThread (host, preset.name);
    }
}
//==============================================================================
// The processor's state as the VST3 carries it inside its chunk, loaded into the CLAP, plays the
// VST3's sound; what the CLAP then saves, put back into a VST3, plays it again.
TEST (ClapState, MovesBetweenTheFormatsWithItsSound)
{
    // Carries no settings of its own: in the renders that use it as it stands, the values can come
    // only from the loaded state.
    const Scenario s { "state", 2, 48000.0, 512, {}, false, false, "0", 0.3 };
    const Settings settings { { "mode", 2.0 },         { "output", -2.5 },         { "elec_glow", 0.7 },
                              { "pedal_source", 1.0 }, { "env_sensitivity", 7.0 }, { "hush", 0.3 } };

    auto vst3 = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;
    for (const auto& [id, real] : settings)
        dravik::findParameter (*vst3.instance, id)->setValueNotifyingHost (reference().normalised (id, real));

    juce::MemoryBlock hosted;
    vst3.instance->getStateInformation (hosted);
    // JUCE's hosting wraps the plug-in's own state in XML, as base64 text under IComponent. It has
    // to be unwrapped, since the CLAP takes the bare bytes.
    auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock chunk;
    // This is the MemoryBlock's own base64 form, which begins with the size and is not the
    // standard encoding; the way back below uses its counterpart.
    ASSERT_TRUE (chunk.fromBase64Encoding (component->getAllSubText()));

    Scenario withSettings = s;
    withSettings.settings = settings;
    juce::String error;
    // The expected sound is made by setting the parameters directly, with no state involved, so a
    // value lost on the way into or out of a state shows up as a difference.
    const auto expected = renderVst3 (withSettings, error);
    ASSERT_TRUE (error.isEmpty()) << error;

    std::vector<std::uint8_t> saved;
    ClapHost host (clapPath, pluginId);
    const auto clap = renderClap (host, s,
                                  [&] (ClapHost& h)
                                  {
                                      const auto* bytes = static_cast<const std::uint8_t*> (chunk.getData());
                                      const bool loaded = h.loadState ({ bytes, bytes + chunk.getSize() });
                                      // Saved straight after loading, before any block is played,
                                      // so it holds what the load left and nothing that the
                                      // render's events do later.
                                      saved = h.saveState();
                                      return loaded;
                                  });
    ASSERT_GT (clap.getNumSamples(), 0);
    EXPECT_EQ (firstDifference (expected, clap), -1);
    ASSERT_FALSE (saved.empty());

    // Only the component's text is replaced; the rest of the wrapper stays as the VST3 wrote it.
    // The old text must go first, since adding appends and the two would be read as one.
    component->deleteAllTextElements();
    component->addTextElement (juce::MemoryBlock (saved.data(), saved.size()).toBase64Encoding());
    juce::MemoryBlock back;
    juce::AudioProcessor::copyXmlToBinary (*xml, back);
    const auto again = renderVst3 (s, error,
                                   [&] (auto& instance)
                                   {
                                       instance.setStateInformation (back.getData(), (int) back.getSize());
                                       // `setStateInformation` reports nothing back, so a state
                                       // the VST3 does not take up can show only in the samples
                                       // compared below.
                                       return true;
                                   });
    ASSERT_TRUE (error.isEmpty()) << error;
    // `firstDifference` answers 0 for unequal lengths as well as for a differing first sample;
    // this check tells the two apart.
    ASSERT_EQ (again.getNumSamples(), expected.getNumSamples());
    EXPECT_EQ (firstDifference (expected, again), -1);
}
} // namespace
