/*
 * Compares each block's reported position with the one predicted from the block before, which
 * moved stores on every call.
 */
#include "dsp/TransportWatch.h"

#include <cmath>

namespace dravik
{
void TransportWatch::prepare (double rate) noexcept
{
    sampleRate = rate;
    known = false;
}

bool TransportWatch::moved (const Position& position, int numSamples) noexcept
{
    // Must run before last is overwritten; the first block after prepare never counts.
    const bool changed = known && (position.isPlaying != last.isPlaying || (position.isPlaying && jumped (position)));

    known = true;
    last = position;
    lastNumSamples = numSamples;
    return changed;
}

// Where the last block should have brought the song, against where the host says it is.
bool TransportWatch::jumped (const Position& position) const noexcept
{
    if (position.sample.has_value() && last.sample.has_value())
        return *position.sample != *last.sample + lastNumSamples;

    if (position.quarterNotes.has_value() && last.quarterNotes.has_value() && last.bpm > 0.0 && sampleRate > 0.0)
    {
        // 480 samples at 120 bpm and 48000 Hz make 0.02, so a start expected at 4.02 may drift
        // between about 4.00 and 4.04.
        const auto block = (double) lastNumSamples * last.bpm / 60.0 / sampleRate;
        return std::abs (*position.quarterNotes - (*last.quarterNotes + block)) > block;
    }

    return false;
}
} // namespace dravik
