#include "dsp/MidiPedal.h"

namespace dravik
{
juce::String MidiPedal::controllerName (int number)
{
    if (! isControllerNumber (number))
        return "Off";

    const juce::String name (juce::MidiMessage::getControllerName (number));
    return "CC " + juce::String (number) + (name.isEmpty() ? juce::String() : " " + name);
}

void MidiPedal::setController (int number) noexcept
{
    if (number == off || isControllerNumber (number))
        controller = number;
}

int MidiPedal::lastValueIn (const juce::MidiBuffer& midi) noexcept
{
    int value = -1;

    for (const auto event : midi)
    {
        // Read from the raw bytes: nothing is copied on the audio thread.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        const int number = event.data[1] & 0x7f;

        if (! isControllerNumber (number))
            continue;

        if (learning.load (std::memory_order_relaxed) && learning.exchange (false))
            controller = number;

        if (number == controller.load (std::memory_order_relaxed))
            value = event.data[2] & 0x7f;
    }

    return value;
}
} // namespace dravik
