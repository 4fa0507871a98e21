#include "standalone/StandaloneTempo.h"

#include <cmath>

namespace dravik
{
juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneTempo::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm.load());
    info.setIsPlaying (false);
    return info;
}

juce::String StandaloneTempo::describe() const
{
    const auto shown = juce::String (getBpm(), std::abs (getBpm() - std::round (getBpm())) < 0.05 ? 0 : 1);
    return juce::String (source == Source::tap ? "Tap " : "Typed ") + shown + " BPM";
}

bool StandaloneTempo::type (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") ||
        trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.'))
        return false;

    const auto value = trimmed.getDoubleValue();

    if (! (value >= lowest && value <= highest))
        return false;

    bpm = value;
    source = Source::typed;
    return true;
}

bool StandaloneTempo::tap (double seconds)
{
    if (numTaps > 0)
    {
        const auto since = seconds - taps[(size_t) numTaps - 1];

        if (since >= 0.0 && since < sameTapSeconds)
            return false;

        if (since < 0.0 || since > restartSeconds)
            numTaps = 0;
    }

    if (numTaps == (int) taps.size())
    {
        std::copy (taps.begin() + 1, taps.end(), taps.begin());
        --numTaps;
    }

    taps[(size_t) numTaps++] = seconds;

    if (numTaps < 2)
        return false;

    const auto beat = (taps[(size_t) numTaps - 1] - taps[0]) / (double) (numTaps - 1);
    bpm = juce::jlimit (lowest, highest, 60.0 / beat);
    source = Source::tap;
    return true;
}
} // namespace dravik
