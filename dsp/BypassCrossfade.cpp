/*
 * Each channel has one line holding `latency` past input samples followed by room for a chunk, so
 * the start of the line is the delayed input without a ring buffer. takeDry() fills the chunk
 * part, blend() reads from the front and then slides the line along, and keepHistory() refreshes
 * only the front. All channels share one fade position, and takeDry() and blend() must be given
 * the same chunk length.
 */
#include "dsp/BypassCrossfade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik
{
void BypassCrossfade::prepare (double sampleRate, int latencySamples, int maximumChunkSize)
{
    latency = std::max (0, latencySamples);
    capacity = std::max (1, maximumChunkSize);

    for (auto& line : lines)
        line.samples.assign ((size_t) (latency + capacity), 0.0f);

    const auto length = (int) std::max (1.0, std::round (fadeSeconds * sampleRate));
    // Carries a settled playing position over to the new length, so getProcessedGain() still reads
    // 1; any other position becomes 0.
    fadePosition = fadePosition >= fadeLength ? length : 0;
    fadeLength = length;
    reset();
}

void BypassCrossfade::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.samples.begin(), line.samples.end(), 0.0f);

    started = false;
}

bool BypassCrossfade::needsBlend (bool bypassed) const noexcept
{
    return capacity > 0 && (bypassed || (started && fadePosition < fadeLength));
}

void BypassCrossfade::keepHistory (const float* const* input, int numChannels, int numSamples) noexcept
{
    if (! started)
    {
        fadePosition = fadeLength;
        started = true;
    }

    if (latency == 0 || numSamples <= 0)
        return;

    for (int ch = 0; ch < std::min (numChannels, maxChannels); ++ch)
    {
        auto* history = lines[(size_t) ch].samples.data();

        // Only the last `latency` inputs matter. With a latency of 15 and a block of 4, 11 old
        // samples move to the front and the 4 new ones follow; the ranges can overlap, hence
        // memmove.
        if (numSamples >= latency)
        {
            std::memcpy (history, input[ch] + numSamples - latency, sizeof (float) * (size_t) latency);
        }
        else
        {
            std::memmove (history, history + numSamples, sizeof (float) * (size_t) (latency - numSamples));
            std::memcpy (history + latency - numSamples, input[ch], sizeof (float) * (size_t) numSamples);
        }
    }
}

void BypassCrossfade::takeDry (const float* const* input, int numChannels, int numSamples) noexcept
{
    const auto length = std::min (numSamples, capacity);

    for (int ch = 0; ch < std::min (numChannels, maxChannels); ++ch)
        if (length > 0)
            std::memcpy (lines[(size_t) ch].samples.data() + latency, input[ch], sizeof (float) * (size_t) length);
}

void BypassCrossfade::blend (float* const* processed, int numChannels, int numSamples, bool bypassed) noexcept
{
    const int target = bypassed ? 0 : fadeLength;

    if (! started)
    {
        fadePosition = target;
        started = true;
    }

    const auto length = std::max (0, std::min (numSamples, capacity));
    // At the target this would step down, so the loop has to test for arrival first.
    const auto stepped = [target] (int position) { return target > position ? position + 1 : position - 1; };

    for (int ch = 0; ch < std::min (numChannels, maxChannels); ++ch)
    {
        auto* line = lines[(size_t) ch].samples.data();
        const float* dry = line; // the input `latency` samples ago
        float* out = processed[ch];
        // A local copy, so that each channel runs through the same gains.
        int position = fadePosition;
        int i = 0;

        for (; i < length && position != target; ++i)
        {
            position = stepped (position);
            const float processedGain = (float) position / (float) fadeLength;
            out[i] = dry[i] + processedGain * (out[i] - dry[i]);
        }

        // Settled: bypassed plays the delayed input itself, playing leaves the processed sound.
        if (i < length && target == 0)
            std::memcpy (out + i, dry + i, sizeof (float) * (size_t) (length - i));

        // Makes the newest `latency` inputs the history of the next chunk.
        std::memmove (line, line + length, sizeof (float) * (size_t) latency);
    }

    // The fade moves on with the chunk's length, whether or not any channel plays.
    fadePosition =
        target > fadePosition ? std::min (fadePosition + length, target) : std::max (fadePosition - length, target);
}
} // namespace dravik
