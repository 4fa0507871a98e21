#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace dravik
{
/** The standalone's tempo, which the synced LFO follows as it follows a host's: typed (20 to
    999 BPM) or tapped (the average of the last four intervals; a pause of 2 s starts over, and
    taps closer than 60 ms are one). It reaches the plug-in through a play head of its own, whose
    song never plays, so the LFO runs on at the tempo and keeps its phase when the tempo changes.
    Typed and tapped on the message thread; read by the audio thread.
*/
class StandaloneTempo : public juce::AudioPlayHead
{
public:
    static constexpr double lowest = 20.0, highest = 999.0, initial = 120.0;
    static constexpr double restartSeconds = 2.0, sameTapSeconds = 0.06;

    enum class Source
    {
        typed,
        tap
    };

    juce::Optional<PositionInfo> getPosition() const override;

    double getBpm() const noexcept { return bpm.load(); }
    Source getSource() const noexcept { return source; }

    /** What the bar shows: "Typed 120 BPM", "Tap 92 BPM". */
    juce::String describe() const;

    /** A typed tempo: a number from 20 to 999 sets it; anything else changes nothing. */
    bool type (const juce::String& text);

    /** A tap at a time in seconds; true once the taps set a tempo. */
    bool tap (double seconds);

private:
    std::atomic<double> bpm { initial };
    Source source = Source::typed;

    std::array<double, 5> taps {};
    int numTaps = 0;
};
} // namespace dravik
