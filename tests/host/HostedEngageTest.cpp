// Engaging through the VST3 as a DAW plays it: "Auto" following automation of "Pedal", and
// "Toggle" following a footswitch's MIDI through the host's controller mapping, with the host's
// bypass on top. Engaged, the VST3 plays what it plays in "Always"; disengaged, the input
// delayed by the latency, bit for bit once each 10 ms crossfade has passed.

#include <gtest/gtest.h>

#include "tools/BundleHost.h"

#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256, numBlocks = 90, latency = 15, fade = 480;

using BeforeBlock = std::function<void (juce::AudioProcessor&, juce::MidiBuffer&, int block)>;

// By the name hosts show.
void setText (juce::AudioProcessor& processor, const char* name, const char* text)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter->setValueNotifyingHost (parameter->getValueForText (text));

    FAIL() << "no parameter " << name;
}

std::vector<float> input()
{
    std::vector<float> samples ((size_t) (numBlocks * blockSize));
    juce::Random noise (9);
    for (auto& sample : samples)
        sample = noise.nextFloat() * 0.6f - 0.3f;
    return samples;
}

/** The input through the VST3 in blocks, `before` ahead of each, in the engage mode given;
    bypassed by the host where it says. The left channel. */
std::vector<float> play (const char* engageMode, const BeforeBlock& before,
                         const std::function<bool (int)>& hostBypassed)
{
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, blockSize);
    auto& vst3 = *loaded.instance;
    vst3.prepareToPlay (rate, blockSize);
    setText (vst3, "Engage", engageMode);

    const auto in = input();
    std::vector<float> output;

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in.data() + block * blockSize, blockSize);

        juce::MidiBuffer midi;
        before (vst3, midi, block);
        vst3.getBypassParameter()->setValueNotifyingHost (hostBypassed (block) ? 1.0f : 0.0f);
        vst3.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    vst3.releaseResources();
    return output;
}

/** What the VST3 should play in each stretch: 'w' the wah as in "Always", 'd' the delayed
    input; the stretches start at block boundaries and are checked from the end of their fade. */
struct Stretch
{
    int fromBlock;
    char plays;
};

void expectStretches (const std::vector<float>& played, const std::vector<float>& always,
                      const std::vector<Stretch>& stretches, const char* name)
{
    const auto in = input();

    for (size_t s = 0; s < stretches.size(); ++s)
    {
        const auto from = stretches[s].fromBlock * blockSize + (s == 0 ? 0 : fade);
        const auto to = s + 1 < stretches.size() ? stretches[s + 1].fromBlock * blockSize : numBlocks * blockSize;
        int differing = 0;

        for (int i = from; i < to; ++i)
        {
            const auto expected =
                stretches[s].plays == 'w' ? always[(size_t) i] : (i < latency ? 0.0f : in[(size_t) (i - latency)]);
            differing += played[(size_t) i] != expected ? 1 : 0;
        }

        EXPECT_EQ (differing, 0) << name << ": stretch from block " << stretches[s].fromBlock << " ("
                                 << stretches[s].plays << ")";
    }
}
} // namespace

TEST (HostedEngage, AutoFollowsAutomationAndToggleTheFootswitchUnderTheHostsBypass)
{
    const auto noBypass = [] (int) { return false; };

    // Off delay 100 ms: 19 blocks of 256 samples at 48 kHz after the pedal rests.
    const BeforeBlock pedal = [] (juce::AudioProcessor& p, juce::MidiBuffer&, int block)
    {
        if (block == 0)
        {
            setText (p, "Off Delay", "100");
            setText (p, "Position", "0");
        }
        if (block == 10)
            setText (p, "Position", "0.6");
        if (block == 40)
            setText (p, "Position", "0.01");
    };
    expectStretches (play ("Auto", pedal, noBypass), play ("Always", pedal, noBypass),
                     { { 0, 'd' }, { 10, 'w' }, { 59, 'd' } }, "Auto");

    const BeforeBlock presses = [] (juce::AudioProcessor&, juce::MidiBuffer& midi, int block)
    {
        if (block == 10 || block == 50)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 17);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 130);
        }
    };
    const auto bypassed = [] (int block) { return block >= 60 && block < 70; };
    expectStretches (play ("Toggle", presses, bypassed), play ("Always", presses, bypassed),
                     { { 0, 'w' }, { 10, 'd' }, { 50, 'w' }, { 60, 'd' }, { 70, 'w' } }, "Toggle");
}
