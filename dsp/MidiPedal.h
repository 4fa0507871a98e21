#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace dravik
{
/** The MIDI expression pedal: reads the Control Change messages of one controller (CC 11,
    expression, unless another is chosen, learned or "Off") on any channel from the MIDI a
    block brings. Controllers 120 to 127 are channel mode messages ("All Notes Off" and the
    like), never a pedal, and are never learned.

    The audio thread reads the MIDI; the controller and learning may be changed from any
    other thread at any time.
*/
class MidiPedal
{
public:
    static constexpr int off = -1;
    static constexpr int expressionController = 11;
    static constexpr int footswitchController = 64; // the sustain pedal's
    static constexpr int highestController = 119;

    static bool isControllerNumber (int number) noexcept { return number >= 0 && number <= highestController; }

    MidiPedal() = default;

    /** A pedal or switch listening to another controller until one is chosen (CC 64 for the
        footswitch). */
    explicit MidiPedal (int defaultController) noexcept
        : controller (isControllerNumber (defaultController) ? defaultController : off)
    {
    }

    /** What a controller is called in menus: "CC 11 Expression", "Off". */
    static juce::String controllerName (int number);

    int getController() const noexcept { return controller.load(); }

    /** Takes a controller number or `off`; anything else is ignored. */
    void setController (int number) noexcept;

    /** While learning, the next controller that moves becomes the pedal's controller, passing
        over the other control's (the pedal's for the footswitch, the footswitch's for the
        pedal), which a foot may be moving meanwhile. */
    void setLearning (bool shouldLearn) noexcept { learning = shouldLearn; }
    bool isLearning() const noexcept { return learning.load(); }

    /** Learns from the block's MIDI if asked to (never `otherController`), and returns the
        last value (0..127) of the pedal's controller in it, or -1 when the pedal did not move. */
    int lastValueIn (const juce::MidiBuffer&, int otherController) noexcept;

    /** Learns from the block's MIDI if asked to (never `otherController`), and calls
        use (value, samplePosition) for each value (0..127) of the controller in it, in order. */
    template <typename Use>
    void forEachValueIn (const juce::MidiBuffer& midi, int otherController, Use&& use) noexcept
    {
        for (const auto event : midi)
        {
            // Read from the raw bytes: nothing is copied on the audio thread.
            if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
                continue;

            const int number = event.data[1] & 0x7f;

            if (! isControllerNumber (number))
                continue;

            if (number != otherController && learning.load (std::memory_order_relaxed) && learning.exchange (false))
                controller = number;

            if (number == controller.load (std::memory_order_relaxed))
                use (event.data[2] & 0x7f, event.samplePosition);
        }
    }

private:
    std::atomic<int> controller { expressionController };
    std::atomic<bool> learning { false };
};
} // namespace dravik
