// The host's bypass through JUCE's VST3 hosting, as a DAW switches it: the plug-in's bypass
// parameter set with the block (processBlockBypassed), from before the first block, every
// block, and with the window open.

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "tools/BareXServer.h"
#include "tools/BundleHost.h"

#include <functional>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 128, latency = 15, fadeLength = 480;
constexpr int length = 96 * blockLength;

juce::AudioBuffer<float> testInput()
{
    const auto left = makeNoise (length, 0.5f, 31), right = makeSine (220.0, rate, 0.5f, length);
    juce::AudioBuffer<float> input (2, length);
    input.copyFrom (0, 0, left.data(), length);
    input.copyFrom (1, 0, right.data(), length);
    return input;
}

struct Played
{
    juce::AudioBuffer<float> audio;
    juce::String error;
};

/** Plays the input through a freshly loaded VST3, bypassed in the blocks the switch names;
    with the window open if asked. */
Played play (const juce::AudioBuffer<float>& input, const std::function<bool (int)>& bypassed, bool windowOpen = false)
{
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, blockLength);

    if (loaded.instance == nullptr)
        return { {}, loaded.error };

    auto& plugin = *loaded.instance;

    if (plugin.getBypassParameter() == nullptr)
        return { {}, "the VST3 offers the host no bypass parameter" };

    std::unique_ptr<juce::AudioProcessorEditor> window;

    if (windowOpen)
    {
        window.reset (plugin.createEditorIfNeeded());

        if (window == nullptr)
            return { {}, "the plug-in opened no window" };

        window->addToDesktop (0);
        window->setVisible (true);
    }

    plugin.prepareToPlay (rate, blockLength);
    Played played { input, {} };
    juce::MidiBuffer midi;

    for (int block = 0; block * blockLength < length; ++block)
    {
        juce::AudioBuffer<float> view (played.audio.getArrayOfWritePointers(), 2, block * blockLength, blockLength);

        if (bypassed (block))
            plugin.processBlockBypassed (view, midi);
        else
            plugin.processBlock (view, midi);
    }

    plugin.releaseResources();
    return played;
}

::testing::AssertionResult delayedInput (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& input,
                                         int from, int to)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            if (out.getSample (ch, i) != (i < latency ? 0.0f : input.getSample (ch, i - latency)))
                return ::testing::AssertionFailure()
                       << "channel " << ch << ", sample " << i << ": " << out.getSample (ch, i) << " is not the input "
                       << latency << " samples before";

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameFrom (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < length; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return ::testing::AssertionFailure() << "channel " << ch << ", sample " << i;

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (HostedBypass, BypassedBeforeTheFirstBlockPlaysTheInputInTimeBitForBit)
{
    const auto input = testInput();
    const auto played = play (input, [] (int) { return true; });
    ASSERT_TRUE (played.error.isEmpty()) << played.error;
    EXPECT_TRUE (delayedInput (played.audio, input, 0, length));
}

// Switched every block for a while with the window open, then bypassed for good, then playing
// again: in time while bypassed, and once back the same sound as an instance never bypassed.
TEST (HostedBypass, SwitchedEveryBlockWithTheWindowOpenItKeepsTimeAndSound)
{
    // The window is a real X window, on a server made fit for a plug-in's editor before
    // anything loads the plug-in.
    const dravik::BareXServer screen;
    ASSERT_TRUE (screen.isOpen()) << "the window needs an X display";

    const auto input = testInput();
    const auto never = play (input, [] (int) { return false; });
    const auto switched = play (
        input,
        [] (int block)
        {
            if (block < 40)
                return block % 2 == 0;

            return block < 70;
        },
        true);

    ASSERT_TRUE (never.error.isEmpty()) << never.error;
    ASSERT_TRUE (switched.error.isEmpty()) << switched.error;

    EXPECT_TRUE (delayedInput (switched.audio, input, 40 * blockLength + fadeLength, 70 * blockLength));
    EXPECT_TRUE (sameFrom (switched.audio, never.audio, 70 * blockLength + fadeLength));
}
