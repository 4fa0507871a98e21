/*
 * Pins down what a host sees of the processor's parameters: their order, IDs, names, ranges,
 * steps, defaults and texts, and how typed text is read back. Each test builds its own processor,
 * so values set in one cannot reach another. Most tests walk a table of expected rows and fetch
 * each parameter by ID through one helper. Values cross between three forms, the host's 0..1
 * value, the real value in the parameter's units and the text, and the checks convert between them
 * in both directions. The expected figures are written out here rather than taken from the plugin,
 * so changing a range or a text there means changing its row too.
 */
#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"

namespace
{
// One expected row for a float parameter. Rows are filled by position, so the field order here
// must match the order in the table.
struct ParameterCase
{
    // A literal in the tables rather than a constant from the ids header, so renaming an ID there
    // fails here. Saved states find their parameters by these strings.
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* defaultText;
};

// Floats only; the choice and the bool are checked separately.
const ParameterCase floatCases[] = {
    { "position", "Position", 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f, "0.5000" },
    { "output", "Output", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "0.0" },
    { "pedallow", "Pedal Low", -0.25f, 1.25f, 0.0001f, 1.0f, 0.0f, "0.0000" },
    { "pedalhigh", "Pedal High", -0.25f, 1.25f, 0.0001f, 1.0f, 1.0f, "1.0000" },
    { "wahlow", "Low Freq", 50.0f, 1500.0f, 1.0f, 0.5f, 300.0f, "300 Hz" },
    { "wahhigh", "High Freq", 500.0f, 5000.0f, 1.0f, 0.5f, 2000.0f, "2000 Hz" },
    { "elec_iron", "Iron", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0.00" },
    { "elec_sag", "Sag", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0.00" },
    { "elec_presence", "Presence", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, "0.0 dB" },
    { "elec_depth", "Depth", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, "0.0 dB" },
    { "elec_air", "Air", 0.0f, 6.0f, 0.1f, 1.0f, 0.0f, "0.0 dB" },
    { "elec_glow", "Glow", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %" },
    { "hush", "Shush", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %" },
};

// Looks a parameter up by ID and names the ID in the failure if there is none. The reference
// points into the processor, so it must not outlive it.
juce::RangedAudioParameter& parameter (ZelmarAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

TEST (ParameterLayout, ListsTheOriginalFifteenThenThePedalDriversThenEngagingInHostOrder)
{
    ZelmarAudioProcessor processor;
    const auto& list = processor.getParameters();
    // Built by appending the three groups in turn, so a parameter's index here is the index the
    // host must see.
    std::vector<std::pair<const char*, int>> expected; // ID, version hint
    for (const auto* id : dravik::ids::all)
        expected.emplace_back (id, 1);
    for (const auto* id : dravik::ids::drivers)
        expected.emplace_back (id, 2);
    for (const auto* id : dravik::ids::engage)
        expected.emplace_back (id, 3);
    // Stops the test on a mismatch, because the loop below uses the processor's index to read the
    // expected list.
    ASSERT_EQ (list.size(), (int) expected.size());

    for (int i = 0; i < list.size(); ++i)
    {
        const auto [expectedId, versionHint] = expected[(size_t) i];

        // The host's list holds plain parameters; the ID and version hint exist only on this
        // subclass.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (expectedId)) << "index " << i;
        EXPECT_EQ (withId->getVersionHint(), versionHint) << withId->getParameterID();
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        // Units belong to the value text, as in "300 Hz", so a label as well would let a host show
        // the unit twice.
        EXPECT_EQ (withId->getLabel(), juce::String());
    }
}

TEST (ParameterLayout, PedalDriversAndEngagingRangesDefaultsAndTexts)
{
    ZelmarAudioProcessor processor;

    struct Case
    {
        const char* id;
        const char* name;
        // The middle is the real value at 0.5 of the travel. Threshold is linear, (1 + 25) / 2 =
        // 13, but Attack gives 10 where a linear range would give 100.5. Choices land on a whole
        // index, with halves going to the even one: 0.5 gives 0 for Direction and 1.5 gives 2 for
        // Engage.
        float start, end, middle, defaultValue;
        const char* defaultText;
        const char* typed;
        const char* readBack;
    };
    const Case cases[] = {
        { "pedal_source", "Source", 0, 2, 1, 0, "Pedal", "LFO", "LFO" },
        { "env_sensitivity", "Sensitivity", -24, 24, 0, 0, "0.0 dB", "6", "6.0 dB" },
        { "env_attack", "Attack", 1, 200, 10, 10, "10 ms", "10", "10 ms" },
        { "env_release", "Release", 10, 2000, 200, 200, "200 ms", "350 ms", "350 ms" },
        { "env_direction", "Direction", 0, 1, 0, 0, "Up", "Down", "Down" },
        { "lfo_rate", "Rate", 0.05f, 10, 1, 1, "1.00 Hz", "2.5", "2.50 Hz" },
        { "lfo_sync", "Sync", 0, 10, 5, 0, "Off", "1/4", "1/4" },
        { "lfo_shape", "Shape", 0, 2, 1, 0, "Sine", "Random", "Random" },
        { "engage_mode", "Engage", 0, 3, 2, 0, "Always", "Toggle", "Toggle" },
        { "engage_threshold", "Threshold", 1, 25, 13, 5, "5 %", "12 %", "12 %" },
        { "engage_delay", "Off Delay", 0, 3000, 1500, 500, "500 ms", "1200", "1200 ms" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        const juce::AudioProcessorParameter& asHostSees = p;
        EXPECT_EQ (p.getName (100), juce::String (c.name)) << c.id;
        EXPECT_EQ (p.convertFrom0to1 (0.0f), c.start) << c.id;
        EXPECT_EQ (p.convertFrom0to1 (1.0f), c.end) << c.id;
        // The tolerance is 2 % of the middle itself, so 0.2 ms for Attack, and a row whose middle
        // is 0 must match exactly.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.middle, c.middle * 0.02f) << c.id << ": the middle of its travel";
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.defaultValue) << c.id;
        EXPECT_EQ (asHostSees.getText (asHostSees.getDefaultValue(), 100), juce::String (c.defaultText)) << c.id;

        // Text becomes a 0..1 value, is set, and is then shown again as text. This comes after the
        // default checks because it moves the parameter.
        p.setValueNotifyingHost (p.getValueForText (c.typed));
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String (c.readBack)) << c.id << " <- " << c.typed;
    }

    // The order is part of the contract: a choice is stored and set by index, so an entry inserted
    // in the middle would shift the meaning of those after it.
    EXPECT_EQ (
        parameter (processor, "lfo_sync").getAllValueStrings(),
        juce::StringArray ({ "Off", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4 T", "1/8 T", "1/16 T" }));
}

TEST (ParameterLayout, FloatRangesDefaultsAndTexts)
{
    ZelmarAudioProcessor processor;

    for (const auto& c : floatCases)
    {
        // The cast checks the kind of parameter and also gives access to its range, whose fields
        // are compared exactly.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (processor, c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), juce::String (c.name)) << c.id;
        EXPECT_EQ (p->range.start, c.start) << c.id;
        EXPECT_EQ (p->range.end, c.end) << c.id;
        EXPECT_EQ (p->range.interval, c.interval) << c.id;
        EXPECT_EQ (p->range.skew, c.skew) << c.id;
        EXPECT_FALSE (p->range.symmetricSkew) << c.id;
        EXPECT_EQ (p->get(), c.defaultValue) << c.id;
        // AudioParameterFloat makes these two overrides private, so they are called through the
        // public base class.
        const juce::AudioProcessorParameter& asHostSees = *p;
        EXPECT_EQ (asHostSees.getText (asHostSees.getDefaultValue(), 100), juce::String (c.defaultText)) << c.id;
        // The framework leaves the published default unsnapped, a float step away at most.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.defaultValue) << c.id;
    }
}

TEST (ParameterLayout, ModeAndInvert)
{
    ZelmarAudioProcessor processor;

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getName (100), "Mode");
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Kingston", "Chicago", "Seattle", "Manual" }));
    EXPECT_EQ (mode->getIndex(), 0);
    EXPECT_EQ (mode->getCurrentValueAsText(), "Kingston");
    // "Seattle" is index 2 of 0..3, so the text must give 2/3 as a 0..1 value. The cast reaches a
    // function that is private in AudioParameterChoice.
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (mode)->getValueForText ("Seattle"),
                     mode->convertTo0to1 (2.0f));

    auto* invert = dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "invert"));
    ASSERT_NE (invert, nullptr);
    EXPECT_EQ (invert->getName (100), "Invert");
    EXPECT_FALSE (invert->get());
}

TEST (ParameterLayout, ValueTextsAndTypedText)
{
    ZelmarAudioProcessor processor;

    struct TextCase
    {
        const char* id;
        float real;
        const char* text;
    };
    const TextCase texts[] = {
        { "elec_glow", 0.25f, "25 %" }, { "hush", 1.0f, "100 %" },       { "elec_depth", -6.0f, "-6.0 dB" },
        { "elec_air", 2.5f, "2.5 dB" }, { "elec_iron", -0.5f, "-0.50" }, { "wahlow", 412.0f, "412 Hz" },
        { "output", -3.0f, "-3.0" },    { "position", 0.25f, "0.2500" },
    };

    for (const auto& c : texts)
    {
        auto& p = parameter (processor, c.id);
        // getText takes the 0..1 value, so the real one is converted first: 412 Hz on the skewed
        // 50..1500 range is the square root of 362/1450, about 0.4997.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.real), 100), juce::String (c.text)) << c.id;
    }

    struct TypedCase
    {
        const char* id;
        const char* typed;
        float expectedReal;
    };
    // A typed value beyond the range is limited to its end, so "-40" on the output gives -12.
    const TypedCase typed[] = {
        { "elec_glow", "50", 0.5f },         { "hush", "100 %", 1.0f },
        { "elec_presence", "-3 dB", -3.0f }, { "wahlow", "412.6 Hz", 413.0f }, // snapped to whole hertz
        { "output", "-40", -12.0f },
    };

    for (const auto& c : typed)
    {
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (p.getValueForText (c.typed));
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.id)->load(), c.expectedReal, 1.0e-4f)
            << c.id << " <- " << c.typed;
    }

    // Depends on the loop above, which left Glow at 0.5 by typing "50".
    EXPECT_EQ (parameter (processor, "elec_glow").getCurrentValueAsText(), "50 %");
}

// Glow and Shush show a percentage, and a number typed into either is read as one, with
// or without the sign; every other parameter reads a typed number in its own units.
TEST (ParameterLayout, TypedNumbersArePercentagesWhereTheTextIsAPercentage)
{
    ZelmarAudioProcessor processor;

    struct Case
    {
        const char* typed;
        // The real value on 0..1, not the percentage: "0.5" means half a percent, 0.005, and "250
        // %" would be 2.5 but is limited to 1. Text without a number reads as 0.
        float glowOrShush;
        float position; // the same text typed into a 0..1 parameter without a percentage
    };
    const Case cases[] = {
        { "25", 0.25f, 1.0f },   { "25 %", 0.25f, 1.0f },   { "25%", 0.25f, 1.0f },  { " 7.5 % ", 0.075f, 1.0f },
        { "100 %", 1.0f, 1.0f }, { "0", 0.0f, 0.0f },       { "0.5", 0.005f, 0.5f }, { "250 %", 1.0f, 1.0f },
        { "-20 %", 0.0f, 0.0f }, { "Seattle", 0.0f, 0.0f }, { "40 %", 0.4f, 1.0f }, // kept: 40 on 0..1 is limited
    };

    for (const auto& c : cases)
    {
        for (const auto* id : { "elec_glow", "hush", "position" })
        {
            auto& p = parameter (processor, id);
            const auto expected = juce::String (id) == "position" ? c.position : c.glowOrShush;
            // Converts the text without setting the parameter, so no row depends on the one
            // before.
            EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.typed)), expected, 1.0e-6f) << id << " <- " << c.typed;
        }
    }
}

TEST (ParameterLayout, SkewedFrequenciesPutTheMiddleAQuarterUp)
{
    ZelmarAudioProcessor processor;
    auto& low = parameter (processor, "wahlow");
    // A skew of 0.5 squares the travel: 50 + 1450 * 0.5² = 412.5, and the parameter's own
    // conversion then snaps to its 1 Hz step.
    EXPECT_NEAR (low.convertFrom0to1 (0.5f), 413.0f, 0.5f); // 412.5 snapped to whole hertz
    // The range's conversion does not snap, so the fraction stays: 50 + 1450 * 0.25² = 140.625.
    EXPECT_NEAR (low.getNormalisableRange().convertFrom0to1 (0.25f), 140.625f, 1.0f);
}
