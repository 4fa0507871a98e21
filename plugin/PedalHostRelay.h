#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace dravik
{
/** Tells the host of pedal moves that MIDI made on the audio thread: the audio thread posts
    the pedal's new value, and the message thread hands it to the "position" parameter as a
    musician's move would, inside a gesture that ends once the pedal has rested a moment.
    So the window, the meter, the saved state and a host recording automation all follow.
*/
class PedalHostRelay : private juce::Timer
{
public:
    explicit PedalHostRelay (juce::RangedAudioParameter& pedal);
    ~PedalHostRelay() override;

    /** Audio thread: the pedal's new value, normalised. Never blocks. */
    void post (float normalisedValue) noexcept { pending.store (normalisedValue); }

    /** Message thread: hands a posted value to the host now, as the timer does. */
    void deliver();

    /** Audio thread: takes the posted value not yet handed over (negative when there is none),
        for a format that hands it to the host itself. */
    float take() noexcept { return pending.exchange (-1.0f); }

    /** Forgets a posted value not yet handed over: a restored state is newer than it. Any
        thread. */
    void discardPending() noexcept { pending.store (-1.0f); }

private:
    void timerCallback() override;

    static constexpr int intervalMs = 20;
    static constexpr int restTicksBeforeGestureEnds = 10;

    juce::RangedAudioParameter& pedal;
    std::atomic<float> pending { -1.0f };
    bool inGesture = false;
    int restTicks = 0;

    friend struct PedalHostRelayProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalHostRelay)
};
} // namespace dravik
