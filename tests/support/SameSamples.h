/*
 * Checks two stereo buffers for exactly equal samples, with no tolerance, and returns a GoogleTest
 * result whose failure text names the first difference.
 */
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik::test
{
/** Two stereo renders the same to the bit, or where they first differ. */
inline ::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual,
                                               const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure()
               << actual.getNumSamples() << " samples instead of " << expected.getNumSamples();

    // Frames run outside and channels inside, so the earliest difference in time is reported:
    // frame 5 of channel 1 comes before frame 9 of channel 0.
    for (int i = 0; i < expected.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (actual.getSample (ch, i) != expected.getSample (ch, i))
                return ::testing::AssertionFailure()
                       << "channel " << ch << ", sample " << i << ": " << actual.getSample (ch, i) << " instead of "
                       << expected.getSample (ch, i);

    return ::testing::AssertionSuccess();
}
} // namespace dravik::test
