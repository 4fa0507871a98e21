/*
 * Moves stereo audio between JUCE buffers and headerless files of floats, and compares two such
 * buffers exactly. Reader and writer share one layout, frame by frame with channel 0 first, so a
 * change to one has to be made to the other.
 */
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik::test
{
/** A stereo render as the lilv host reads and writes it: interleaved 32-bit floats. */
inline juce::AudioBuffer<float> readInterleaved (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // A frame takes 8 bytes, and the division drops an incomplete one at the end: 20 bytes give 2
    // frames.
    const auto numFrames = (int) (bytes.getSize() / (2 * sizeof (float)));
    juce::AudioBuffer<float> audio (2, numFrames);

    for (int i = 0; i < numFrames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, static_cast<const float*> (bytes.getData())[i * 2 + ch]);

    return audio;
}

inline void writeInterleaved (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::MemoryOutputStream bytes;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            bytes.writeFloat (audio.getSample (ch, i));

    // The whole file is replaced, so nothing of a longer, earlier render remains behind the new
    // samples.
    file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

/** Two stereo renders the same to the bit, or where they first differ. */
inline ::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual,
                                               const juce::AudioBuffer<float>& expected)
{
    // Lengths are settled first because the loop below reads both buffers up to the length of
    // expected.
    if (actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure()
               << actual.getNumSamples() << " samples instead of " << expected.getNumSamples();

    for (int i = 0; i < expected.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (actual.getSample (ch, i) != expected.getSample (ch, i))
                return ::testing::AssertionFailure()
                       << "channel " << ch << ", sample " << i << ": " << actual.getSample (ch, i) << " instead of "
                       << expected.getSample (ch, i);

    return ::testing::AssertionSuccess();
}
} // namespace dravik::test
