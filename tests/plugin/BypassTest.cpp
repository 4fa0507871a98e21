// The host's bypass, as the formats' wrappers call it (processBlockBypassed): the input delayed
// by the reported latency, crossfaded over 10 ms on each switch, with the processing running on.

#include <gtest/gtest.h>

#include "support/AllocationsInBlocks.h"
#include "support/ProcessorFixture.h"

#include <cmath>
#include <functional>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 15;
constexpr int fadeLength = 480; // 10 ms at 48 kHz

struct Stereo
{
    std::vector<float> left, right;
};

Stereo stereoInput (int length)
{
    return { makeNoise (length, 0.5f, 21), makeSine (330.0, rate, 0.4f, length) };
}

/** Plays a stereo signal through a fresh processor in blocks, bypassed in the blocks the
    switch names, with a setting away from the defaults so that the processed sound differs. */
Stereo play (const Stereo& input, const std::vector<int>& blockLengths, const std::function<bool (int)>& bypassed)
{
    ZelmarAudioProcessor processor;
    setReal (processor, "mode", 1.0f);
    setReal (processor, "position", 0.7f);
    processor.prepareToPlay (rate, 512);

    const auto length = input.left.size();
    Stereo out { std::vector<float> (length), std::vector<float> (length) };
    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;

    for (size_t start = 0, block = 0; start < length; ++block)
    {
        const auto n = std::min ((size_t) blockLengths[block % blockLengths.size()], length - start);
        buffer.setSize (2, (int) n, false, false, true);
        buffer.copyFrom (0, 0, input.left.data() + start, (int) n);
        buffer.copyFrom (1, 0, input.right.data() + start, (int) n);

        if (bypassed ((int) block))
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.left.begin() + (long) start);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, out.right.begin() + (long) start);
        start += n;
    }

    return out;
}

float delayed (const std::vector<float>& input, size_t i)
{
    return i < (size_t) latency ? 0.0f : input[i - (size_t) latency];
}

/** The largest step from one sample to the next within [from, to). */
float largestStep (const std::vector<float>& signal, size_t from, size_t to)
{
    float largest = 0.0f;

    for (size_t i = std::max (from, (size_t) 1); i < to; ++i)
        largest = std::max (largest, std::abs (signal[i] - signal[i - 1]));

    return largest;
}
} // namespace

// Bypassed before the first block, in blocks of every kind, longer than announced included.
TEST (Bypass, TheOutputIsTheInputDelayedByTheLatencyBitForBit)
{
    const auto input = stereoInput (30000);
    const std::vector<std::vector<int>> patterns { { 512 }, { 1 }, { 7, 15, 16 }, { 0, 64, 0, 3 }, { 20000 } };

    for (const auto& blocks : patterns)
    {
        const auto out = play (input, blocks, [] (int) { return true; });

        for (size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], delayed (input.left, i)) << "blocks of " << blocks[0] << "..., sample " << i;
            ASSERT_EQ (out.right[i], delayed (input.right, i)) << "blocks of " << blocks[0] << "..., sample " << i;
        }
    }
}

// The filters follow the sound while bypassed: once the fade back has ended, the output is what
// an instance that was never bypassed plays, sample for sample.
TEST (Bypass, LeavingFindsTheSoundWhereTheProcessingHasTakenIt)
{
    const auto input = stereoInput (24000);
    const auto never = play (input, { 256 }, [] (int) { return false; });
    const auto once = play (input, { 256 }, [] (int block) { return block >= 20 && block < 60; });

    const size_t settled = 60 * 256 + fadeLength;
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        if (i < 20 * 256 || i >= settled)
        {
            ASSERT_EQ (once.left[i], never.left[i]) << "sample " << i;
            ASSERT_EQ (once.right[i], never.right[i]) << "sample " << i;
        }
    }
}

// The crossfade's steps, against the steps of the two sounds it joins, around each switch: a
// sustained tone and noise, switched at block edges and every block. A hard switch, for scale,
// jumps by the difference of the two sounds.
TEST (Bypass, SwitchingStepsNoFurtherThanTheSoundsItJoins)
{
    struct Case
    {
        const char* name;
        Stereo input;
        int blockLength;
        std::function<bool (int)> bypassed;
        bool hardSwitchClicks;
    };

    const int length = 24000;
    const Stereo tone { makeSine (220.0, rate, 0.5f, length), makeSine (220.0, rate, 0.5f, length, 1.0) };
    const Stereo noise { makeNoise (length, 0.5f, 4), makeNoise (length, 0.5f, 8) };
    const auto inAndOut = [] (int block) { return block >= 30 && block < 60; };
    const auto everyBlock = [] (int block) { return block % 2 == 1; };

    const Case cases[] = {
        { "a sustained tone, in and out", tone, 256, inAndOut, true },
        { "noise, in and out", noise, 256, inAndOut, false },
        { "a sustained tone, switched every block", tone, 64, everyBlock, true },
        { "noise, switched every block", noise, 64, everyBlock, false },
    };

    for (const auto& c : cases)
    {
        const std::vector<int> blocks { c.blockLength };
        const auto processed = play (c.input, blocks, [] (int) { return false; });
        const auto bypassed = play (c.input, blocks, [] (int) { return true; });
        const auto switched = play (c.input, blocks, c.bypassed);

        for (const auto& [out, wet, dry] : { std::tie (switched.left, processed.left, bypassed.left),
                                             std::tie (switched.right, processed.right, bypassed.right) })
        {
            // From the first switch, after the sounds have settled, to the end.
            const size_t from = 30 * (size_t) c.blockLength;
            const auto ownSteps = std::max (largestStep (wet, from, wet.size()), largestStep (dry, from, dry.size()));
            float hardCut = 0.0f;
            for (size_t i = from; i < out.size(); ++i)
                hardCut = std::max (hardCut, std::abs (wet[i] - dry[i]));

            // Each weight moves by 1/480 a sample, which adds at most that much of the two
            // sounds' difference to a step: on a low tone about one per cent.
            EXPECT_LE (largestStep (out, from, out.size()), ownSteps + hardCut / (float) fadeLength) << c.name;

            if (c.hardSwitchClicks)
            {
                EXPECT_GT (hardCut, 2.0f * ownSteps) << c.name << ": a hard switch would click";
            }

            // Between the two sounds at every sample: the weights add up to one.
            for (size_t i = from; i < out.size(); ++i)
                ASSERT_LE (std::abs (out[i] - dry[i]), std::abs (wet[i] - dry[i]) * 1.0001f + 1.0e-7f)
                    << c.name << ", sample " << i;
        }
    }
}

TEST (Bypass, NeverAllocatesWhateverTheBlocks)
{
    ZelmarAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;

    const auto allocations = allocationsInBlocks (
        300, { 0, 1, 15, 16, 512, 700, 20000 }, [] (int) {},
        [&] (juce::AudioBuffer<float>& buffer, int block)
        {
            if ((block / 3) % 2 == 0)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        });

    EXPECT_EQ (allocations, 0u);
}
