// The factory presets as complete states, and a preset's way into the processor: through the
// host parameter by parameter, with the per-voicing memory, leaving the MIDI pedal alone.

#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "presets/PresetFile.h"
#include "presets/PresetState.h"
#include "support/GestureEar.h"
#include "support/ProcessorFixture.h"

#include <map>
#include <set>

using dravik::PresetState;

namespace
{
float value (ZelmarAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

float defaultOf (ZelmarAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** Every parameter away from its default and from every preset's value: a preset that left one
    alone would leave it here. */
void scramble (ZelmarAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.377f);
}
} // namespace

TEST (PresetState, EveryFactoryPresetSetsEachParameterToItsValueOrTheDefault)
{
    for (const auto& preset : dravik::factoryPresets())
    {
        ZelmarAudioProcessor processor;
        scramble (processor);
        PresetState::apply (PresetState::fromFactory (preset, processor.parameters), processor);

        for (auto* p : processor.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
            auto expected = defaultOf (processor, id);

            for (const auto& [named, setting] : preset.settings)
                if (id == named)
                    expected = setting;

            EXPECT_NEAR (value (processor, id), expected, 1.0e-4f * std::max (1.0f, std::abs (expected)))
                << preset.name << ": " << id;
        }

        EXPECT_FALSE (PresetState::differs (PresetState::fromFactory (preset, processor.parameters), processor))
            << preset.name;
    }
}

TEST (PresetState, FactoryPresetsHaveDistinctNamesAndEachNamesSomethingBeyondTheDefaults)
{
    std::set<juce::String> names;

    for (const auto& preset : dravik::factoryPresets())
    {
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase()).second) << preset.name;
        EXPECT_EQ (dravik::findFactoryPreset (juce::String (preset.name).toUpperCase()), &preset) << preset.name;

        for (const auto& [id, setting] : preset.settings)
        {
            ZelmarAudioProcessor processor;
            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << preset.name << " names no parameter " << id;
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->convertTo0to1 (setting)), setting)
                << preset.name << ": " << id << " lies outside its range or between its steps";
        }
    }
}

// A host that records changes sees each moved parameter in a gesture of its own, as if the
// musician had moved it; what the preset leaves as it is, it does not hear about at all.
TEST (PresetState, LoadingMovesEachChangedParameterInsideAGestureAndNoOther)
{
    ZelmarAudioProcessor processor;
    const auto* preset = dravik::findFactoryPreset ("Glow Lead");
    ASSERT_NE (preset, nullptr);

    GestureEar ear (processor);
    PresetState::apply (PresetState::fromFactory (*preset, processor.parameters), processor);

    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        const bool named = std::any_of (preset->settings.begin(), preset->settings.end(),
                                        [&id] (const auto& setting) { return id == setting.first; });
        EXPECT_EQ (ear.events[p->getParameterIndex()], named ? "(c)" : "") << id;
    }
}

TEST (PresetState, AFactoryPresetRemembersItsOwnTravelForItsVoicingAndTheDefaultsForTheOthers)
{
    ZelmarAudioProcessor processor;
    scramble (processor);
    const auto* preset = dravik::findFactoryPreset ("Glow Lead"); // Seattle, travel 0.2 to 0.95, -1.5 dB
    PresetState::apply (PresetState::fromFactory (*preset, processor.parameters), processor);

    const auto& state = processor.parameters.state;
    EXPECT_FLOAT_EQ ((float) state["m2_plow"], 0.2f);
    EXPECT_FLOAT_EQ ((float) state["m2_phigh"], 0.95f);
    EXPECT_FLOAT_EQ ((float) state["m2_out"], -1.5f);

    for (const auto* key : { "m0_plow", "m1_plow", "m3_plow", "m0_inv", "m3_out" })
        EXPECT_FLOAT_EQ ((float) state[key], 0.0f) << key;

    for (const auto* key : { "m0_phigh", "m1_phigh", "m3_phigh" })
        EXPECT_FLOAT_EQ ((float) state[key], 1.0f) << key;
}

// The state a host keeps as a preset (VST3 and LV2 alike) sets the sound and leaves the MIDI
// pedal's controller as the musician chose it; a project's state still restores its own.
TEST (PresetState, AHostsPresetLeavesTheMidiPedalAsTheMusicianSetIt)
{
    ZelmarAudioProcessor scratch;
    const auto* preset = dravik::findFactoryPreset ("Quiet Room");
    const auto hostState =
        PresetState::toHostState (PresetState::fromFactory (*preset, scratch.parameters), preset->name, scratch);

    ZelmarAudioProcessor processor;
    processor.getMidiPedal().setController (4);
    processor.setStateInformation (hostState.getData(), (int) hostState.getSize());

    EXPECT_EQ (processor.getMidiPedal().getController(), 4);
    EXPECT_FLOAT_EQ (value (processor, dravik::ids::hush), 0.6f);
    EXPECT_FALSE (processor.parameters.state.hasProperty (dravik::PresetFile::nameKey))
        << "the preset's name stays out of the project's state";

    juce::MemoryBlock project;
    ZelmarAudioProcessor fresh;
    fresh.getStateInformation (project);
    processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (processor.getMidiPedal().getController(), dravik::MidiPedal::expressionController);
}

// What this version saves loads unchanged into a fresh instance: every parameter and the
// memory of each voicing.
TEST (PresetState, APresetSavedByThisVersionLoadsUnchangedInAFreshInstance)
{
    ZelmarAudioProcessor processor;
    scramble (processor);
    dravik::test::setReal (processor, dravik::ids::mode, 3.0f);
    processor.parameters.state.setProperty ("m1_plow", 0.25, nullptr);

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset", "");
    const auto file = folder.getChildFile (juce::String ("Mine") + dravik::PresetFile::extension);
    const auto saved = PresetState::capture (processor);
    ASSERT_TRUE (dravik::PresetFile::write (file, "Mine", *saved.createXml()).wasOk());

    const auto contents = dravik::PresetFile::read (file);
    ASSERT_TRUE (contents.isUsable()) << contents.problem;
    EXPECT_EQ (contents.name, "Mine");

    ZelmarAudioProcessor fresh;
    PresetState::apply (PresetState::fromSaved (*contents.state, fresh.parameters), fresh);

    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        EXPECT_EQ (value (fresh, id), value (processor, id)) << id;
    }

    EXPECT_FLOAT_EQ ((float) fresh.parameters.state["m1_plow"], 0.25f);
    EXPECT_FALSE (PresetState::differs (saved, fresh));
    folder.deleteRecursively();
}

TEST (PresetState, MovingThePedalIsNoEditButAnyOtherParameterIs)
{
    ZelmarAudioProcessor processor;
    const auto preset = PresetState::fromFactory (*dravik::findFactoryPreset ("Bass Range"), processor.parameters);
    PresetState::apply (preset, processor);

    dravik::test::setReal (processor, dravik::ids::position, 0.9f);
    EXPECT_FALSE (PresetState::differs (preset, processor));

    dravik::test::setReal (processor, dravik::ids::lfoRate, 3.0f);
    EXPECT_TRUE (PresetState::differs (preset, processor));
}
