#include "dsp/TransportWatch.h"

namespace dravik
{
bool TransportWatch::moved (bool isPlaying, std::optional<std::int64_t> startSample, int numSamples) noexcept
{
    bool changed = false;

    if (known)
        changed = isPlaying != wasPlaying || (isPlaying && startSample.has_value() && expectedSample.has_value() &&
                                              *startSample != *expectedSample);

    known = true;
    wasPlaying = isPlaying;
    expectedSample.reset();

    if (startSample.has_value())
        expectedSample = *startSample + numSamples;

    return changed;
}
} // namespace dravik
