#include "lv2/Lv2Transport.h"

#include <cmath>

namespace dravik
{
namespace
{
    bool usable (const std::optional<double>& value, double lowest, double highest) noexcept
    {
        return value.has_value() && std::isfinite (*value) && *value >= lowest && *value <= highest;
    }

    // A song is never this long; anything beyond is a garbled host.
    constexpr double largestBeats = 1.0e9;
} // namespace

void Lv2Transport::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
}

void Lv2Transport::update (const Position& position) noexcept
{
    if (usable (position.beatUnit, 1.0, 64.0))
        beatUnit = *position.beatUnit;

    if (usable (position.beatsPerBar, 1.0, 256.0))
        beatsPerBar = *position.beatsPerBar;

    if (usable (position.beatsPerMinute, 1.0, 10000.0))
    {
        beatsPerMinute = *position.beatsPerMinute;
        tempoKnown = true;
    }

    if (usable (position.speed, -1000.0, 1000.0))
        speed = *position.speed;

    std::optional<double> told;

    if (usable (position.bar, -largestBeats, largestBeats) && usable (position.barBeat, 0.0, 256.0))
        told = *position.bar * beatsPerBar + *position.barBeat;
    else if (usable (position.beat, -largestBeats, largestBeats))
        told = *position.beat;

    if (! told)
        return;

    if (! (known && carriesOnFrom (*told)))
        beats = *told;

    known = true;
    lastTold = told;
    beatsSinceTold = 0.0;
    blocksSinceTold = 0;
}

// A whole beat from a host that told the song in the block before says nothing new while the
// song as carried on is in the beat it told then, or has crossed into this one since.
bool Lv2Transport::carriesOnFrom (double told) const noexcept
{
    const bool wholeBeat = juce::exactlyEqual (told, std::floor (told));

    if (! wholeBeat || ! lastTold || blocksSinceTold > 1 || beats < told || beats >= told + 1.0)
        return false;

    // (Within rounding: the song carried on and the distance since add up the same steps apart.)
    return juce::exactlyEqual (told, *lastTold) || beats - told <= beatsSinceTold + 1.0e-9;
}

void Lv2Transport::advance (int numSamples) noexcept
{
    if (known && ! juce::exactlyEqual (speed, 0.0))
    {
        const auto carried = speed * (double) numSamples * beatsPerMinute / 60.0 / sampleRate;
        beats += carried;
        beatsSinceTold += std::abs (carried);
    }
}

void Lv2Transport::nextBlock() noexcept
{
    blocksSinceTold = juce::jmin (blocksSinceTold + 1, 2);
}

std::optional<double> Lv2Transport::getQuarterNotes() const noexcept
{
    if (! known)
        return std::nullopt;

    // With eighths as the beat, 6 beats are 3 quarter notes.
    return beats * 4.0 / beatUnit;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2Transport::getPosition() const
{
    PositionInfo info;

    // The plug-in counts in quarter notes, whatever note the host's beat is.
    if (tempoKnown)
        info.setBpm (beatsPerMinute * 4.0 / beatUnit);

    if (const auto quarterNotes = getQuarterNotes())
        info.setPpqPosition (*quarterNotes);

    info.setIsPlaying (known && ! juce::exactlyEqual (speed, 0.0));
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { (int) beatsPerBar, (int) beatUnit });
    return info;
}
} // namespace dravik
