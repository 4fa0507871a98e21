#include "dsp/EngageSwitch.h"

#include <algorithm>

namespace dravik
{
namespace
{
    // Far enough back that the first message is after a pause and the first press no bounce.
    constexpr std::int64_t longAgo = -1'000'000'000;
} // namespace

void EngageSwitch::prepare (double rate) noexcept
{
    sampleRate = rate;
    reset();
}

void EngageSwitch::reset() noexcept
{
    fresh = true;
    restingSamples = 0;
    lastMessageAt = longAgo;
    lastPressAt = longAgo;
}

void EngageSwitch::switchMoved (Mode mode, int value, int samplePosition) noexcept
{
    const auto at = (std::int64_t) samplePosition;

    if (mode == Mode::latch)
    {
        switchedOn = value >= pressValue;
    }
    else if (mode == Mode::toggle && value >= pressValue)
    {
        const bool afterRelease = lastValue < pressValue;
        const bool afterPause = (double) (at - lastMessageAt) >= pauseSeconds * sampleRate;
        const bool bounce = (double) (at - lastPressAt) < bounceSeconds * sampleRate;

        if ((afterRelease || afterPause) && ! bounce)
        {
            switchedOn = ! switchedOn.load();
            lastPressAt = at;
        }
    }

    lastValue = value;
    lastMessageAt = at;
}

bool EngageSwitch::nextBlock (Mode mode, float pedal, float threshold, float offDelayMs, int numSamples) noexcept
{
    bool now = true;

    if (mode == Mode::automatic)
        now = followPedal (pedal, threshold, offDelayMs, numSamples);
    else if (mode == Mode::latch || mode == Mode::toggle)
        now = switchedOn.load();

    // Whatever mode plays, "Auto" carries on from what is heard when it is chosen.
    if (mode != Mode::automatic)
    {
        autoEngaged = now;
        restingSamples = 0;
    }

    fresh = false;
    lastMessageAt = std::max (longAgo, lastMessageAt - numSamples);
    lastPressAt = std::max (longAgo, lastPressAt - numSamples);
    return now;
}

// The pedal that rests below the threshold (less the hysteresis) counts its time from the start
// of the first block it rests in; the wah disengages at the first block that starts once the off
// delay has passed.
bool EngageSwitch::followPedal (float pedal, float threshold, float offDelayMs, int numSamples) noexcept
{
    const float offLevel = threshold - std::min (hysteresisTravel, 0.5f * threshold);

    if (fresh)
    {
        autoEngaged = pedal > threshold;
        restingSamples = 0;
        return autoEngaged;
    }

    if (pedal > threshold)
    {
        autoEngaged = true;
        restingSamples = 0;
    }
    else if (pedal < offLevel)
    {
        if (autoEngaged && (double) restingSamples >= (double) offDelayMs * 0.001 * sampleRate)
            autoEngaged = false;

        restingSamples += numSamples;
    }
    else
    {
        restingSamples = 0;
    }

    return autoEngaged;
}
} // namespace dravik
