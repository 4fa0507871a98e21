#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace dravik
{
/** Moves the pedal from a MIDI expression pedal: the value of one controller (CC 11,
    expression, unless the player picks or learns another) on any channel sets the
    processor's "position" parameter across its whole range, 0 at the heel and 127 at the
    toe. It sets the parameter as a host's automation does, so the window, its meter and
    the per-mode memory follow.

    MIDI input devices call it on their own thread; the choice of controller and learning
    may be changed from the message thread at any time.
*/
class PedalController : public juce::MidiInputCallback, private juce::AsyncUpdater
{
public:
    static constexpr int expressionController = 11;
    static constexpr int highestController = 119;

    explicit PedalController (juce::RangedAudioParameter& pedal);
    ~PedalController() override;

    //==============================================================================
    int getController() const noexcept { return controller.load(); }
    void setController (int controllerNumber);

    /** While learning, the next controller that moves becomes the pedal's controller. */
    void setLearning (bool shouldLearn) noexcept { learning = shouldLearn; }
    bool isLearning() const noexcept { return learning.load(); }

    /** Called on the message thread after a controller was learned. */
    std::function<void (int controllerNumber)> onLearned;

    /** Delivers a pending onLearned call at once (message thread). */
    using juce::AsyncUpdater::handleUpdateNowIfNeeded;

    //==============================================================================
    /** The remembered controller number, or CC 11 when none (or no valid one) is stored. */
    static int loadController (const juce::PropertySet&);
    static void saveController (juce::PropertySet&, int controllerNumber);

    //==============================================================================
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

private:
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter& pedal;
    std::atomic<int> controller { expressionController };
    std::atomic<bool> learning { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalController)
};
} // namespace dravik
