#include "editor/ControllerList.h"

#include "dsp/MidiPedal.h"

namespace
{
// The item IDs: "Off" first, then CC 0 to 119.
constexpr int offItemId = 1;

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
    if (! isPopupActive())
        setSelectedId (itemIdFor (controller), juce::dontSendNotification);
}

void ControllerList::showPopup()
{
    if (onOpen != nullptr)
        onOpen();

    juce::ComboBox::showPopup();
}
