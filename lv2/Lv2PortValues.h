#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik::lv2
{
/** A control port's value as its parameter takes it: held to the parameter's range, then
    normalised. The port carries real units; the value must be finite. */
inline float normalisedFromPort (const juce::RangedAudioParameter& parameter, float portValue) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    return parameter.convertTo0to1 (juce::jlimit (range.start, range.end, portValue));
}
} // namespace dravik::lv2
