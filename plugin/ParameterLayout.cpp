#include "plugin/ParameterLayout.h"

#include "dsp/VoicingModes.h"
#include "plugin/ParameterIds.h"

namespace dravik
{
juce::StringArray voicingChoices()
{
    return juce::StringArray (voicingNames.data(), (int) voicingNames.size());
}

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

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// A typed number is read as the percentage that percentText shows, with or without
// its sign: "25", "25 %" and "25%" all mean a quarter.
float percentValue (const juce::String& text)
{
    return text.getFloatValue() / 100.0f;
}

//==============================================================================
namespace
{
    constexpr int versionHint = 1;

    using TextFunction = juce::String (*) (float, int);
    using ValueFunction = float (*) (const juce::String&);

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float start, float end,
                                                          float interval, float skew, float defaultValue,
                                                          TextFunction text = nullptr, ValueFunction value = nullptr)
    {
        juce::AudioParameterFloatAttributes attributes;

        if (text != nullptr)
            attributes = attributes.withStringFromValueFunction (text);

        if (value != nullptr)
            attributes = attributes.withValueFromStringFunction (value);

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                            juce::NormalisableRange<float> (start, end, interval, skew),
                                                            defaultValue, attributes);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat (ids::position, "Position", 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::mode, versionHint }, "Mode",
                                                              voicingChoices(), 0));
    layout.add (makeFloat (ids::output, "Output", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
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
    layout.add (makeFloat (ids::elecGlow, "Glow", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, percentText, percentValue));
    layout.add (makeFloat (ids::hush, "Shush", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, percentText, percentValue));

    return layout;
}
} // namespace dravik
