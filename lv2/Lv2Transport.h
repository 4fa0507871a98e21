#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace dravik
{
/** The song as an LV2 host tells it: time:Position objects on the plug-in's atom input, sent
    when the transport changes and, by most hosts, with every block. Between them the song is
    carried on at its tempo, so a host that speaks only on changes still gives a smooth sweep.

    Hosts count in whole beats or fractions of them. A position given in whole beats only
    ("beat 4" for all of the fifth beat) by a host that told the song in the block before is
    taken as lying somewhere within that beat: while the song as carried on stays inside the
    beat the host told before, or has just crossed into the next, the carried-on position
    stands, and the synced LFO glides instead of jumping back at every block. Any other
    position (after blocks without one, or a beat the song was not crossing into) is a
    relocation and is taken as told.

    When a host sends the bar and the beat within it, those are the position, whatever
    time:beat says (mod-host sends the beat within the bar there).
*/
class Lv2Transport : public juce::AudioPlayHead
{
public:
    /** One time:Position object; each field only when the host sent it. */
    struct Position
    {
        std::optional<double> bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute, speed;
    };

    void prepare (double sampleRate) noexcept;

    /** Takes a position the host sent, at the start of the samples still to come. */
    void update (const Position& position) noexcept;

    /** Carries the song on by a number of samples played. */
    void advance (int numSamples) noexcept;

    /** A block has ended: what the host tells in the next one follows what it told in this one. */
    void nextBlock() noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

    /** Where the song is, in quarter notes, while the host has said. */
    std::optional<double> getQuarterNotes() const noexcept;

private:
    bool carriesOnFrom (double told) const noexcept;

    double sampleRate = 48000.0;
    bool known = false; // a position has been heard
    double beats = 0.0; // in the host's beats, since the song's start
    double beatUnit = 4.0;
    double beatsPerBar = 4.0;
    double beatsPerMinute = 120.0;
    bool tempoKnown = false;
    double speed = 0.0;

    // What the host told last, and how far the song has been carried on since.
    std::optional<double> lastTold;
    double beatsSinceTold = 0.0;
    int blocksSinceTold = 0;
};
} // namespace dravik
