#include "fuzz/TextChecks.h"

#include "plugin/SavedStateText.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <cmath>
#include <cstring>

namespace dravik::fuzz
{
namespace
{
    // Hosts give parameter texts 128 characters (a VST3 String128).
    constexpr int hostTextLength = 128;

    juce::String textFromBytes (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);
        const auto length = (int) juce::jmin (size, (size_t) 4096);

        if (dravik::isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (bytes), length))
            return juce::String::fromUTF8 (bytes, length);

        juce::String text;
        for (int i = 0; i < length; ++i)
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);

        return text;
    }

    float valueFromBytes (const void* data, size_t size)
    {
        unsigned char raw[4] = {};
        std::memcpy (raw, data, juce::jmin (size, sizeof (raw)));

        float asFloat;
        std::memcpy (&asFloat, raw, sizeof (asFloat));

        if (asFloat >= 0.0f && asFloat <= 1.0f)
            return asFloat;

        juce::uint32 asInt;
        std::memcpy (&asInt, raw, sizeof (asInt));
        return (float) ((double) asInt / 4294967295.0);
    }

    // The step of the last digit a value text shows, in the parameter's own units: "0.2500"
    // shows ten-thousandths, "413 Hz" whole hertz, "25 %" hundredths. Zero for a text
    // without digits (a voicing name, "On").
    float resolutionShownBy (const juce::String& text)
    {
        const auto firstDigit = text.indexOfAnyOf ("0123456789");

        if (firstDigit < 0)
            return 0.0f;

        auto i = firstDigit;
        while (juce::CharacterFunctions::isDigit (text[i]))
            ++i;

        int decimals = 0;
        if (text[i] == '.')
            while (juce::CharacterFunctions::isDigit (text[i + 1 + decimals]))
                ++decimals;

        const auto unit = std::pow (10.0f, (float) -decimals);
        return text.containsChar ('%') ? unit / 100.0f : unit;
    }

    juce::String describe (const juce::RangedAudioParameter& parameter, const juce::String& what)
    {
        return parameter.getParameterID() + ": " + what;
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\n", "\\n") + "\"";
    }
} // namespace

juce::String checkParameterTexts (juce::AudioProcessor& processor, const void* data, size_t size)
{
    const auto typed = textFromBytes (data, size);
    const auto value = valueFromBytes (data, size);

    for (auto* each : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);

        if (parameter == nullptr)
            return "a parameter without a range: " + each->getName (100);

        const auto& range = parameter->getNormalisableRange();

        // Typed text, whatever it says.
        const auto typedValue = parameter->getValueForText (typed);
        if (! (typedValue >= 0.0f && typedValue <= 1.0f))
            return describe (*parameter, quoted (typed) + " gives the normalised value " + juce::String (typedValue));

        const auto typedReal = parameter->convertFrom0to1 (typedValue);
        if (! (typedReal >= range.start && typedReal <= range.end))
            return describe (*parameter, quoted (typed) + " gives " + juce::String (typedReal) + ", outside " +
                                             juce::String (range.start) + ".." + juce::String (range.end));

        // The text shown for a value reads back as that value.
        const auto shown = parameter->getText (value, hostTextLength);
        const auto readBack = parameter->getValueForText (shown);
        // A switch shows "On" from half way up, as the framework's switch reads itself. Its
        // range snaps a value a hair below a half (0.49999997) up to on, so that sliver is
        // judged by what the switch shows, not by its snapped value.
        const auto real = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                              ? (value >= 0.5f ? 1.0f : 0.0f)
                              : parameter->convertFrom0to1 (value);
        const auto realBack = parameter->convertFrom0to1 (readBack);
        const auto tolerance =
            (resolutionShownBy (shown) + range.interval) * 0.5f + (range.end - range.start) * 1.0e-6f;

        if (! (std::abs (realBack - real) <= tolerance))
            return describe (*parameter, juce::String (real, 7) + " shows as " + quoted (shown) +
                                             ", which reads back as " + juce::String (realBack, 7));

        // Shown again, the value read back stays put. (The texts themselves may differ in the
        // sign of a zero: -0.004 shows as "-0.00" and reads back as 0, shown as "0.00".)
        const auto shownAgain = parameter->getText (readBack, hostTextLength);
        if (const auto readAgain = parameter->getValueForText (shownAgain); ! juce::exactlyEqual (readAgain, readBack))
            return describe (*parameter, quoted (shown) + " reads back as a value shown as " + quoted (shownAgain) +
                                             ", which reads back as another value");
    }

    return {};
}
} // namespace dravik::fuzz
