#include "plugin/PedalHostRelay.h"

namespace dravik
{
PedalHostRelay::PedalHostRelay (juce::RangedAudioParameter& pedalParameter)
    : pedal (pedalParameter)
{
    // Without a message loop (a test that runs the processor alone) there is nothing to tick.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (intervalMs);
}

PedalHostRelay::~PedalHostRelay()
{
    stopTimer();

    if (inGesture)
        pedal.endChangeGesture();
}

void PedalHostRelay::deliver()
{
    const float value = pending.exchange (-1.0f);

    if (value < 0.0f)
        return;

    if (! inGesture)
    {
        pedal.beginChangeGesture();
        inGesture = true;
    }

    restTicks = 0;
    pedal.setValueNotifyingHost (value);
}

void PedalHostRelay::timerCallback()
{
    deliver();

    if (inGesture && ++restTicks > restTicksBeforeGestureEnds)
    {
        pedal.endChangeGesture();
        inGesture = false;
    }
}
} // namespace dravik
