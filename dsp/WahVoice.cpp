#include "dsp/WahVoice.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik
{
namespace
{
    // Fifty times what the low-pass integrator holds with an input 24 dB over full scale
    // (about 20). An input thousands of dB too loud would otherwise charge it so far that,
    // with the band integrator held at its soft limit, it drains for many seconds: at the
    // bottom of a 50 Hz sweep at 384 kHz, a minute after a burst of 1e30.
    constexpr float lowPassStateLimit = 1000.0f;
} // namespace

float WahVoice::mapPedal (float position, float pedalLow, float pedalHigh, float invert) noexcept
{
    const float span = pedalHigh - pedalLow;
    float p = 0.0f;

    if (std::abs (span) >= 1.0e-6f)
    {
        p = (position - pedalLow) / span;
        if (p < 0.0f)
            p = 0.0f;
        if (p > 1.0f)
            p = 1.0f;
    }

    if (invert > 0.5f)
        p = 1.0f - p;

    return p;
}

void WahVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    modeIndex = -1;
    designCurrent = false;
    reset();
}

void WahVoice::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        ic1eq[ch] = 0.0f;
        ic2eq[ch] = 0.0f;
        shelf[ch].z1 = 0.0f;
        shelf[ch].z2 = 0.0f;
    }
}

void WahVoice::selectMode (int index) noexcept
{
    const auto& row = voicingModes[(size_t) index];
    modeIndex = index;
    lowHz = row.lowHz;
    highHz = row.highHz;
    dampingBase = row.dampingBase;
    dampingDrop = row.dampingDrop;
    bandMix = row.bandMix;
    driveMix = std::clamp (row.driveMix, 0.0f, 1.0f);
    dryMix = 1.0f - driveMix;
    taper = row.taper;
    outputTrim = std::pow (10.0f, row.trimDb / 20.0f);
    designShelf (row.shelfGainDb, row.shelfHz);
    designCurrent = false;
    updateCoefficients (lastPosition);
}

// The RBJ cookbook high shelf with alpha = sin (w0) / 1.2, computed in float.
void WahVoice::designShelf (float gainDb, float cornerHz) noexcept
{
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float w0 = cornerHz * 6.2831855f / (float) sampleRate;
    const float cs = std::cos (w0);
    const float sn = std::sin (w0);
    const float alpha = sn / 1.2f;
    const float s = 2.0f * std::sqrt (A) * alpha;
    const float r = 1.0f / ((A + 1.0f) - (A - 1.0f) * cs + s);

    auto& c = shelf[0];
    c.b0 = A * ((A + 1.0f) + (A - 1.0f) * cs + s) * r;
    c.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs) * r;
    c.b2 = A * ((A + 1.0f) + (A - 1.0f) * cs - s) * r;
    c.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cs) * r;
    c.a2 = ((A + 1.0f) - (A - 1.0f) * cs - s) * r;

    shelf[1].b0 = c.b0;
    shelf[1].b1 = c.b1;
    shelf[1].b2 = c.b2;
    shelf[1].a1 = c.a1;
    shelf[1].a2 = c.a2;
}

void WahVoice::applyManualRange (float wahLow, float wahHigh) noexcept
{
    const float low = wahLow < 20.0f ? 20.0f : std::min (wahLow, 2000.0f);
    const float high = wahHigh < low + 20.0f ? low + 20.0f : std::min (wahHigh, 5000.0f);

    if (! juce::exactlyEqual (low, lowHz) || ! juce::exactlyEqual (high, highHz))
        designCurrent = false;

    lowHz = low;
    highHz = high;
}

void WahVoice::updateCoefficients (float position) noexcept
{
    const float p = std::clamp (position, 0.0f, 1.0f);
    lastPosition = p;

    if (designCurrent && std::memcmp (&p, &designedPosition, sizeof (p)) == 0)
        return;

    designedPosition = p;
    designCurrent = true;

    const float f = lowHz * std::pow (highHz / lowHz, std::pow (p, taper));
    const float fc = f < 20.0f ? 20.0f : std::min (f, (float) (0.45 * sampleRate));
    const float g = std::tan (fc * 3.1415927f / (float) sampleRate);
    const float k = std::clamp ((1.0f - p * dampingDrop) * dampingBase, 0.02f, 4.0f);

    svf = SvfCoefficients::design (g, k);
}

void WahVoice::flushStates() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        ic1eq[ch] = flushedFilterState (ic1eq[ch]);
        ic2eq[ch] = std::clamp (flushedFilterState (ic2eq[ch]), -lowPassStateLimit, lowPassStateLimit);
        shelf[ch].z1 = flushedFilterState (shelf[ch].z1);
        shelf[ch].z2 = flushedFilterState (shelf[ch].z2);
    }
}
} // namespace dravik
