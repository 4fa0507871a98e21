/*
 * Reads zooms and controller numbers from saved text through one strict digit reader, then checks
 * the number against the permitted values, so unfit text gives nothing.
 */
#include "plugin/StateKeys.h"

#include "dsp/MidiPedal.h"

#include <algorithm>

namespace dravik::stateKeys
{
namespace
{
    // Digits only, at most three of them: "0007" or "1e2" is nothing the plug-in wrote.
    std::optional<int> readSmallWholeNumber (const juce::String& digits)
    {
        // An empty string would pass containsOnly, so it is refused by itself; the three-digit
        // limit also keeps getIntValue from overflowing.
        if (digits.isEmpty() || digits.length() > 3 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        return digits.getIntValue();
    }
} // namespace

bool isOfferedZoom (int percent) noexcept
{
    return std::find (zoomPercents.begin(), zoomPercents.end(), percent) != zoomPercents.end();
}

std::optional<int> readZoomPercent (const juce::String& text)
{
    const auto percent = readSmallWholeNumber (text.trim());
    return percent && isOfferedZoom (*percent) ? percent : std::nullopt;
}

std::optional<int> readControllerNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const bool negative = trimmed.startsWithChar ('-');
    // Only one minus is taken off: "-1" leaves "1", while "--1" leaves "-1", whose sign the digit
    // check refuses.
    const auto magnitude = readSmallWholeNumber (negative ? trimmed.substring (1) : trimmed);

    if (! magnitude)
        return std::nullopt;

    const auto number = negative ? -*magnitude : *magnitude;
    return number == MidiPedal::off || MidiPedal::isControllerNumber (number) ? std::optional<int> (number)
                                                                              : std::nullopt;
}
} // namespace dravik::stateKeys
