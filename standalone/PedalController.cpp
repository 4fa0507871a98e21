/*
 * Moves the pedal parameter from one MIDI controller and can learn which one.
 * handleIncomingMidiMessage takes over a message's number while learning is set and passes the
 * news to onLearned through an async update, on the message thread.
 */
#include "standalone/PedalController.h"

namespace dravik
{
namespace
{
    constexpr const char* controllerKey = "pedalController";

    // Controllers 120 to 127 are channel mode messages ("All Notes Off" and the like), never a pedal.
    bool isControllerNumber (int number) noexcept
    {
        return number >= 0 && number <= PedalController::highestController;
    }
} // namespace

PedalController::PedalController (juce::RangedAudioParameter& pedalParameter)
    : pedal (pedalParameter)
{
}

PedalController::~PedalController()
{
    // A pending update must not reach an object that is gone.
    cancelPendingUpdate();
}

void PedalController::setController (int controllerNumber)
{
    if (isControllerNumber (controllerNumber))
        controller = controllerNumber;
}

int PedalController::loadController (const juce::PropertySet& settings)
{
    const auto stored = settings.getValue (controllerKey).trim();
    const auto number = stored.getIntValue();

    // getIntValue reads text without a number as 0, a valid controller, so the digits are tested
    // too.
    if (stored.containsOnly ("0123456789") && stored.isNotEmpty() && isControllerNumber (number))
        return number;

    return expressionController;
}

void PedalController::saveController (juce::PropertySet& settings, int controllerNumber)
{
    if (isControllerNumber (controllerNumber))
        settings.setValue (controllerKey, controllerNumber);
}

void PedalController::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! message.isController())
        return;

    const auto number = message.getControllerNumber();

    if (! isControllerNumber (number))
        return;

    // exchange reads and clears the flag in one step, so one request learns one controller. That
    // same message then goes on to move the pedal.
    if (learning.exchange (false))
    {
        controller = number;
        triggerAsyncUpdate();
    }

    if (number != controller.load())
        return;

    // 0 to 127 becomes 0 to 1; 64 gives about 0.504.
    pedal.setValueNotifyingHost ((float) message.getControllerValue() / 127.0f);
}

void PedalController::handleAsyncUpdate()
{
    if (onLearned != nullptr)
        onLearned (controller.load());
}
} // namespace dravik
