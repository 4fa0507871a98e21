#pragma once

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

    void showPopup() override;
};
