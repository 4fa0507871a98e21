#pragma once

#include "support/AudioThreadProbe.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace dravik::test
{
/** Plays blocks of stereo noise, the block sizes taken in turn, and counts the heap
    allocations of the audio thread's calls alone. For each block, `betweenBlocks (block)` runs
    first and is not counted: it stands for what the host does between blocks (moves parameters,
    brings MIDI, moves its transport). Then `playBlock (buffer, block)` plays the block's
    samples, counted. Needs AudioThreadProbe.cpp in the test program.
*/
template <typename BetweenBlocks, typename PlayBlock>
std::size_t allocationsInBlocks (int numBlocks, const std::vector<int>& sizes, BetweenBlocks&& betweenBlocks,
                                 PlayBlock&& playBlock)
{
    const int longest = *std::max_element (sizes.begin(), sizes.end());
    const auto input = makeNoise (longest, 0.3f, 7);
    juce::AudioBuffer<float> buffer (2, longest);
    std::size_t allocations = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        betweenBlocks (block);

        const int n = sizes[(size_t) block % sizes.size()];
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data(), n);

        const AudioThreadProbe probe;
        playBlock (buffer, block);
        allocations += probe.calls().allocations;
    }

    return allocations;
}
} // namespace dravik::test
