/*
 * Labels controllers for display, guards controller changes, and reduces a block's MIDI to one
 * pedal value using the header's event scan.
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
    // A rejected number, such as 120, leaves the previous controller in place.
    if (number == off || isControllerNumber (number))
        controller = number;
}

int MidiPedal::lastValueIn (const juce::MidiBuffer& midi) noexcept
{
    int value = -1;
    // Later events overwrite earlier ones, so 10, 50, 30 gives 30; without a match, -1 remains.
    forEachValueIn (midi, [&value] (int each, int) { value = each; });
    return value;
}
} // namespace dravik
