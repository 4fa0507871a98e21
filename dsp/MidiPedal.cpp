/*
 * Names controllers for menus, guards which numbers can be chosen, and reduces a block's MIDI to
 * the last value.
 */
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

int MidiPedal::lastValueIn (const juce::MidiBuffer& midi, int otherController) noexcept
{
    int value = -1;
    // The scan may learn a controller midway, and the very message that taught it already counts
    // as a value.
    forEachValueIn (midi, otherController, [&value] (int each, int) { value = each; });
    return value;
}
} // namespace dravik
