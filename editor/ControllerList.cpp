/*
 * Lets a combo box choose the MIDI controller of a pedal or switch, in both directions. A pick
 * goes from its item ID through controllerFor to onChoose, which follow wires to the pedal; the
 * pedal's state comes back through refresh and show without notification, so displaying it does
 * not count as a pick. refresh does nothing until follow has been called.
 */
#include "editor/ControllerList.h"

namespace
{
// The item IDs: "Off" first, then CC 0 to 119.
constexpr int offItemId = 1;

// Shifted by two, since JUCE keeps ID 0 for no selection and Off takes 1: CC 0 becomes 2 and CC
// 119 becomes 121.
int itemIdFor (int controller)
{
    return dravik::MidiPedal::isControllerNumber (controller) ? controller + 2 : offItemId;
}

int controllerFor (int itemId)
{
    return itemId == offItemId ? dravik::MidiPedal::off : itemId - 2;
}
} // namespace

ControllerList::ControllerList()
{
    addItem (dravik::MidiPedal::controllerName (dravik::MidiPedal::off), offItemId);

    for (int number = 0; number <= dravik::MidiPedal::highestController; ++number)
        addItem (dravik::MidiPedal::controllerName (number), itemIdFor (number));

    onChange = [this]
    {
        if (const auto id = getSelectedId(); id != 0 && onChoose != nullptr)
            onChoose (controllerFor (id));
    };
}

void ControllerList::show (int controller)
{
    // An open list is left alone, or refresh would change the selection while the musician is
    // choosing.
    if (! isPopupActive())
        setSelectedId (itemIdFor (controller), juce::dontSendNotification);
}

void ControllerList::follow (dravik::MidiPedal& pedal, dravik::MidiPedal& other, juce::Button& learnButton)
{
    followed = &pedal;
    learn = &learnButton;

    onOpen = [&pedal] { pedal.setLearning (false); };
    onChoose = [&pedal] (int controller)
    {
        // A controller picked by hand is the musician's choice: Learn has nothing left to do.
        pedal.setLearning (false);
        pedal.setController (controller);
    };

    learnButton.setClickingTogglesState (true);
    learnButton.onClick = [&pedal, &other, &learnButton]
    {
        if (learnButton.getToggleState())
            other.setLearning (false);

        pedal.setLearning (learnButton.getToggleState());
    };
}

void ControllerList::refresh()
{
    if (followed == nullptr)
        return;

    show (followed->getController());
    learn->setToggleState (followed->isLearning(), juce::dontSendNotification);
}

void ControllerList::showPopup()
{
    if (onOpen != nullptr)
        onOpen();

    juce::ComboBox::showPopup();
}
