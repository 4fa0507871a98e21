#pragma once

#include "dsp/MidiPedal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A list of the MIDI controllers a pedal or a switch can follow: "Off", then CC 0 to 119 by
    name. Opening it means the musician chooses by hand, which ends Learn even when the
    controller picked is the one already chosen.
*/
class ControllerList : public juce::ComboBox
{
public:
    ControllerList();

    /** Called as the list opens, before it shows. */
    std::function<void()> onOpen;

    /** Called with the controller (or -1 for "Off") the musician picks. */
    std::function<void (int controller)> onChoose;

    /** Shows a controller without telling anyone, unless the list is open. */
    void show (int controller);

    /** Chooses the controller of a pedal or switch, with its Learn button: a controller picked
        from the list, or the list opening, ends Learn; arming Learn ends the other's, so that
        the next controller that moves can only be one of them. */
    void follow (dravik::MidiPedal& pedal, dravik::MidiPedal& other, juce::Button& learnButton);

    /** Shows what the followed pedal has chosen or learnt; the window's timer calls it. */
    void refresh();

    void showPopup() override;

private:
    dravik::MidiPedal* followed = nullptr;
    juce::Button* learn = nullptr;
};
