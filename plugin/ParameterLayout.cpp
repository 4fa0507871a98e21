/*
 * Builds the effect's parameter set and the functions that turn values into text and typed text
 * back into values. createParameterLayout combines the choice lists with small factories, giving
 * each parameter its range, default and version hint, and returns them all in one layout. The text
 * functions are handed over as plain function pointers, which JUCE calls later with values in real
 * units. Typed text goes through numberValue, which first shortens an oversized exponent;
 * percentages add percentValue on top. None of these functions keeps any state.
 */
#include "plugin/ParameterLayout.h"

#include "dsp/VoicingModes.h"
#include "plugin/ParameterIds.h"

namespace dravik
{
// The names come from the array that also sizes numVoicings, so the "mode" choice and the mode
// numbers in the memory keys cover the same range.
juce::StringArray voicingChoices()
{
    return juce::StringArray (voicingNames.data(), (int) voicingNames.size());
}

juce::StringArray pedalSourceChoices()
{
    return { "Pedal", "Envelope", "LFO" };
}

juce::StringArray envelopeDirectionChoices()
{
    return { "Up", "Down" };
}

juce::StringArray lfoSyncChoices()
{
    return { "Off", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4 T", "1/8 T", "1/16 T" };
}

juce::StringArray lfoShapeChoices()
{
    return { "Sine", "Triangle", "Random" };
}

juce::StringArray engageModeChoices()
{
    return { "Always", "Auto", "Latch", "Toggle" };
}

// The unnamed second argument is JUCE's maximum text length. It is ignored here and in the other
// text functions, so the result can be longer than asked for.
juce::String hertzText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String twoDecimalText (float value, int)
{
    return juce::String (value, 2);
}

// Expects a fraction: 0.25 gives "25 %". A parameter using it needs percentValue for the way back.
// The engage threshold already holds whole percents, so it uses neither.
juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// The framework's number reader gathers an exponent's digits in an int, which overflows
// past nine of them. Beyond three digits (leading zeros aside) a float is at infinity or
// zero whatever they say, so a longer run is read as 999.
juce::String withExponentInRange (const juce::String& text)
{
    // The first "e" counts even inside a word, but "level" has no digits after it and so comes
    // back unchanged.
    const auto e = text.indexOfAnyOf ("eE");

    if (e < 0)
        return text;

    auto head = text.substring (0, e + 1);
    auto rest = text.substring (e + 1);

    // The sign moves to the head so that a tiny number stays tiny: "1e-12345" must become
    // "1e-999", not "1e999".
    if (rest.startsWithChar ('-') || rest.startsWithChar ('+'))
    {
        head += rest.substring (0, 1);
        rest = rest.substring (1);
    }

    // Leading zeros add nothing to the exponent, so "1e0005" counts as one digit and is returned
    // as typed.
    const auto significant = rest.trimCharactersAtStart ("0");
    const auto digits = significant.initialSectionContainingOnly ("0123456789").length();

    // For "1e-0012345 Hz" the head is "1e-", the significant part "12345 Hz" and the digit count
    // 5, which gives "1e-999 Hz".
    return digits > 3 ? head + "999" + significant.substring (digits) : text;
}

// A typed number, read as the framework reads it; "nan" reads as 0, as any other text that
// is no number does, since no parameter can hold not-a-number.
float numberValue (const juce::String& text)
{
    // The exponent has to be shortened before getFloatValue sees the text, since the overflow
    // would happen inside that call.
    const auto value = withExponentInRange (text).getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

// A typed number is read as the percentage that percentText shows, with or without
// its sign: "25", "25 %" and "25%" all mean a quarter.
float percentValue (const juce::String& text)
{
    // The number reader stops at the first character that cannot belong to a number, so the
    // percent sign needs no stripping.
    return numberValue (text) / 100.0f;
}

juce::String millisecondText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " ms";
}

juce::String rateText (float value, int)
{
    return juce::String (value, 2) + " Hz";
}

//==============================================================================
namespace
{
    // JUCE's Audio Unit wrapper sorts parameters by version hint first, so a group added later
    // takes a higher hint and the earlier parameters keep their places.
    constexpr int versionHint = 1;
    // The pedal drivers came with the second version of the parameter set, engaging with the third.
    constexpr int driversVersionHint = 2;
    constexpr int engageVersionHint = 3;

    using TextFunction = juce::String (*) (float, int);
    using ValueFunction = float (*) (const juce::String&);

    // Makes a float with the first version hint. A skew of 1 is linear; 0.5 squares the knob's
    // proportion, so halfway on 50 to 1500 Hz is 50 + 1450 * 0.25, about 412 Hz, which leaves more
    // travel for the low end.
    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float start, float end,
                                                          float interval, float skew, float defaultValue,
                                                          TextFunction text = nullptr, ValueFunction value = nullptr)
    {
        juce::AudioParameterFloatAttributes attributes;

        if (text != nullptr)
            attributes = attributes.withStringFromValueFunction (text);

        // A parser is set even when the caller passes none, so typed "nan" becomes 0 instead of
        // reaching the range.
        attributes = attributes.withValueFromStringFunction (value != nullptr ? value : numberValue);

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                            juce::NormalisableRange<float> (start, end, interval, skew),
                                                            defaultValue, attributes);
    }

    // A float whose range puts `centre` in the middle of its travel, for times and rates
    // that musicians set by ear across decades.
    std::unique_ptr<juce::AudioParameterFloat> makeSkewedDriverFloat (const char* id, const char* name, float start,
                                                                      float end, float interval, float centre,
                                                                      float defaultValue, TextFunction text)
    {
        juce::NormalisableRange<float> range (start, end, interval);
        // The centre must lie strictly between start and end, because the skew is worked out from
        // the logarithm of its proportion. For 1 to 200 with centre 10 the skew is about 0.22, and
        // half travel gives 10.
        range.setSkewForCentre (centre);

        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, driversVersionHint }, name, range, defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text).withValueFromStringFunction (
                numberValue));
    }

    // The default is index 0, so the first entry of each list passed here is what a new instance
    // starts with. The parameter's value is the index, not the name: reordering a list changes
    // what a saved value selects.
    std::unique_ptr<juce::AudioParameterChoice> makeDriverChoice (const char* id, const char* name,
                                                                  const juce::StringArray& choices)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, driversVersionHint }, name,
                                                             choices, 0);
    }
} // namespace

// The order of the add calls matters beyond display: Lv2UiInstance turns a parameter's index
// straight into a control port, firstParameter plus index. A parameter inserted in the middle
// would shift every port after it, so new ones belong at the end.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat (ids::position, "Position", 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::mode, versionHint }, "Mode",
                                                              voicingChoices(), 0));
    layout.add (makeFloat (ids::output, "Output", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    // Both pedal limits reach a quarter of the travel past either end of Position's 0 to 1.
    // Neither range restricts the other, so code reading them can meet a low above the high.
    layout.add (makeFloat (ids::pedalLow, "Pedal Low", -0.25f, 1.25f, 0.0001f, 1.0f, 0.0f));
    layout.add (makeFloat (ids::pedalHigh, "Pedal High", -0.25f, 1.25f, 0.0001f, 1.0f, 1.0f));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::invert, versionHint }, "Invert", false));
    layout.add (makeFloat (ids::wahLow, "Low Freq", 50.0f, 1500.0f, 1.0f, 0.5f, 300.0f, hertzText));
    layout.add (makeFloat (ids::wahHigh, "High Freq", 500.0f, 5000.0f, 1.0f, 0.5f, 2000.0f, hertzText));
    layout.add (makeFloat (ids::elecIron, "Iron", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, twoDecimalText));
    layout.add (makeFloat (ids::elecSag, "Sag", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, twoDecimalText));
    layout.add (makeFloat (ids::elecPresence, "Presence", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, decibelText));
    layout.add (makeFloat (ids::elecDepth, "Depth", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, decibelText));
    layout.add (makeFloat (ids::elecAir, "Air", 0.0f, 6.0f, 0.1f, 1.0f, 0.0f, decibelText));
    // These two need percentValue: read by numberValue, a typed "25" would be clamped to the
    // maximum of 1 instead of giving 0.25.
    layout.add (makeFloat (ids::elecGlow, "Glow", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, percentText, percentValue));
    layout.add (makeFloat (ids::hush, "Shush", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, percentText, percentValue));

    layout.add (makeDriverChoice (ids::pedalSource, "Source", pedalSourceChoices()));
    // Spelled out because makeFloat would stamp it with the first version hint; its range is
    // linear, with 0 dB at mid-travel.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::envSensitivity, driversVersionHint }, "Sensitivity",
        juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (decibelText)
            .withValueFromStringFunction (numberValue)));
    // In the skewed calls the centre equals the default, so Attack, Release and Rate all start at
    // the middle of their travel.
    layout.add (makeSkewedDriverFloat (ids::envAttack, "Attack", 1.0f, 200.0f, 1.0f, 10.0f, 10.0f, millisecondText));
    layout.add (
        makeSkewedDriverFloat (ids::envRelease, "Release", 10.0f, 2000.0f, 1.0f, 200.0f, 200.0f, millisecondText));
    layout.add (makeDriverChoice (ids::envDirection, "Direction", envelopeDirectionChoices()));
    layout.add (makeSkewedDriverFloat (ids::lfoRate, "Rate", 0.05f, 10.0f, 0.01f, 1.0f, 1.0f, rateText));
    layout.add (makeDriverChoice (ids::lfoSync, "Sync", lfoSyncChoices()));
    layout.add (makeDriverChoice (ids::lfoShape, "Shape", lfoShapeChoices()));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::engageMode, engageVersionHint },
                                                              "Engage", engageModeChoices(), 0));
    // The threshold in percent of the pedal's travel, as the window shows it.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::engageThreshold, engageVersionHint }, "Threshold",
        juce::NormalisableRange<float> (1.0f, 25.0f, 1.0f), 5.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float value, int)
                                          { return juce::String (juce::roundToInt (value)) + " %"; })
            .withValueFromStringFunction (numberValue)));
    // Linear, unlike the envelope times: mid-travel is 1500 ms, and 0 is allowed.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::engageDelay, engageVersionHint }, "Off Delay",
        juce::NormalisableRange<float> (0.0f, 3000.0f, 1.0f), 500.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (millisecondText)
            .withValueFromStringFunction (numberValue)));

    return layout;
}
} // namespace dravik
