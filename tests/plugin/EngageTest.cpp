// Engaging the wah by itself ("Auto", from the pedal) or by a footswitch ("Latch", "Toggle"):
// disengaged plays exactly what the host's bypass plays, the input delayed by the latency, with
// the same crossfade, the processing running on.

#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"

#include <functional>

using namespace dravik::test;

namespace
{
constexpr int latency = 15;
constexpr int blockSize = 256;

using BeforeBlock = std::function<void (ZelmarAudioProcessor&, juce::MidiBuffer&, int block)>;

struct Played
{
    std::vector<float> left;
    std::vector<bool> engaged; // the lamp after each block
};

/** Plays noise through a fresh processor in the given engage mode, calling `before` ahead of
    each block (to move the pedal or send MIDI); the host's bypass in the blocks it names. */
Played play (
    double rate, const char* engageMode, int numBlocks, const BeforeBlock& before,
    const std::function<bool (int)>& hostBypassed = [] (int) { return false; })
{
    ZelmarAudioProcessor processor;
    setReal (processor, "mode", 1.0f);
    processor.parameters.getParameter ("engage_mode")
        ->setValueNotifyingHost (processor.parameters.getParameter ("engage_mode")->getValueForText (engageMode));
    processor.prepareToPlay (rate, blockSize);

    const auto input = makeNoise (numBlocks * blockSize, 0.5f, 7);
    Played played { std::vector<float> (input.size()), {} };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        midi.clear();
        before (processor, midi, block);

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + block * blockSize, blockSize);

        if (hostBypassed (block))
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize,
                   played.left.begin() + block * blockSize);
        played.engaged.push_back (processor.isEngaged());
    }

    return played;
}

/** The samples [from, to) of both, or a description of the first that differs. */
::testing::AssertionResult sameIn (const std::vector<float>& got, const std::vector<float>& expected, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (got[(size_t) i] != expected[(size_t) i])
            return ::testing::AssertionFailure()
                   << "sample " << i << ": " << got[(size_t) i] << " instead of " << expected[(size_t) i];

    return ::testing::AssertionSuccess();
}

std::vector<float> delayedInput (int numBlocks)
{
    const auto input = makeNoise (numBlocks * blockSize, 0.5f, 7);
    std::vector<float> delayed (input.size(), 0.0f);
    std::copy (input.begin(), input.end() - latency, delayed.begin() + latency);
    return delayed;
}

void moveTo (ZelmarAudioProcessor& processor, float position)
{
    setReal (processor, "position", position);
}

juce::MidiMessage footswitch (int value)
{
    return juce::MidiMessage::controllerEvent (1, 64, value);
}
} // namespace

// Heel down from the start: the delayed input. Past the threshold: the wah, after the crossfade
// the very samples "Always" plays. Back at the heel: the wah for the off delay, then the
// crossfade back to the delayed input, bit for bit.
TEST (Engage, AutoIsDryAtTheHeelWetPastTheThresholdAndDryAgainAfterTheOffDelay)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        constexpr int raisedAt = 10, loweredAt = 40;
        const int offDelayBlocks = (int) std::ceil (0.5 * rate / blockSize); // the default 500 ms
        const int offAt = loweredAt + offDelayBlocks;
        const int fade = (int) std::round (0.01 * rate);
        const int numBlocks = offAt + 2 * fade / blockSize + 4;

        const BeforeBlock pedal = [&] (ZelmarAudioProcessor& processor, juce::MidiBuffer&, int block)
        {
            if (block == 0 || block == loweredAt)
                moveTo (processor, 0.0f);
            if (block == raisedAt)
                moveTo (processor, 0.5f);
        };

        const auto automatic = play (rate, "Auto", numBlocks, pedal);
        const auto always = play (rate, "Always", numBlocks, pedal);
        const auto dry = delayedInput (numBlocks);

        EXPECT_TRUE (sameIn (automatic.left, dry, 0, raisedAt * blockSize)) << "at the heel from the start";
        EXPECT_TRUE (sameIn (automatic.left, always.left, raisedAt * blockSize + fade, offAt * blockSize))
            << "raised, and lowered for less than the off delay";
        EXPECT_FALSE (sameIn (automatic.left, dry, raisedAt * blockSize + fade, offAt * blockSize));
        EXPECT_TRUE (sameIn (automatic.left, dry, offAt * blockSize + fade, numBlocks * blockSize))
            << "after the off delay";

        EXPECT_FALSE (automatic.engaged[raisedAt - 1]);
        EXPECT_TRUE (automatic.engaged[raisedAt]);
        EXPECT_TRUE (automatic.engaged[(size_t) offAt - 1]);
        EXPECT_FALSE (automatic.engaged[(size_t) offAt]);
    }
}

// Once engaged, a foot trembling just under the threshold keeps the wah on; only resting below
// the threshold less the hysteresis (2 % of the travel at most, half the threshold at most)
// starts the off delay, here none.
TEST (Engage, AutoHasAHysteresisSoThatAFootTremblingAtTheThresholdDoesNotChatter)
{
    struct Case
    {
        float threshold;          // percent
        std::vector<float> pedal; // a block each
        std::vector<bool> engaged;
        float offDelayMs = 0.0f;
    };

    // The last case's off delay is just under two blocks: a rest inside the band starts it over.
    const Case cases[] = {
        { 5, { 0.0f, 0.06f, 0.04f, 0.049f, 0.031f, 0.029f, 0.045f, 0.051f }, { 0, 1, 1, 1, 1, 0, 0, 1 } },
        { 1, { 0.0f, 0.011f, 0.0051f, 0.0049f, 0.0f, 0.02f }, { 0, 1, 1, 0, 0, 1 } },
        { 25, { 0.3f, 0.24f, 0.231f, 0.229f }, { 1, 1, 1, 0 } },
        { 5, { 0.0f, 0.06f, 0.0f, 0.0f, 0.04f, 0.0f, 0.0f, 0.0f }, { 0, 1, 1, 1, 1, 1, 1, 0 }, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        const auto played = play (48000.0, "Auto", (int) c.pedal.size(),
                                  [&c] (ZelmarAudioProcessor& processor, juce::MidiBuffer&, int block)
                                  {
                                      setReal (processor, "engage_threshold", c.threshold);
                                      setReal (processor, "engage_delay", c.offDelayMs);
                                      moveTo (processor, c.pedal[(size_t) block]);
                                  });

        EXPECT_EQ (played.engaged, c.engaged);
    }
}

// A host that stays prepared across a stop and a relocation: "Auto" decides afresh from the pedal
// when playback starts, stops or moves elsewhere, as it does at the start, so a song started again
// at the heel starts dry instead of playing the wah for the off delay. A song rolling on at the
// heel keeps the off delay.
TEST (Engage, AutoDecidesAfreshWhenTheTransportStartsStopsOrMoves)
{
    struct Playback
    {
        bool playing;
        juce::int64 sample;     // where the block starts (the song's position too: 24000 a quarter note)
        bool sampleTold = true; // or only the song's position
    };
    struct Case
    {
        const char* what;
        std::vector<Playback> blocks; // after four blocks rolling from 0 with the pedal raised
        float pedal;                  // from then on
        std::vector<bool> engaged;    // from then on
    };
    constexpr juce::int64 on = 4 * blockSize;
    const Case cases[] = {
        { "stopped, then started again at the song's start, at the heel",
          { { false, on }, { true, 0 }, { true, blockSize } },
          0.0f,
          { 0, 0, 0 } },
        { "relocated while rolling, at the heel", { { true, 48000 }, { true, 48000 + blockSize } }, 0.0f, { 0, 0 } },
        { "stopped, then started again with the pedal raised", { { false, on }, { true, on } }, 0.5f, { 1, 1 } },
        { "rolling on at the heel",
          { { true, on }, { true, on + blockSize }, { true, on + 2 * blockSize } },
          0.0f,
          { 1, 1, 1 } },
        { "relocated while rolling, at the heel, told only in quarter notes",
          { { true, 48000, false }, { true, 48000 + blockSize, false } },
          0.0f,
          { 0, 0 } },
        { "rolling on at the heel, told only in quarter notes",
          { { true, on, false }, { true, on + blockSize, false }, { true, on + 2 * blockSize, false } },
          0.0f,
          { 1, 1, 1 } },
    };

    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (now.playing);
            if (now.sampleTold)
                info.setTimeInSamples (now.sample);
            info.setPpqPosition ((double) now.sample / 24000.0);
            info.setBpm (120.0);
            return info;
        }

        Playback now { true, 0 };
    };

    for (const auto& c : cases)
    {
        Head head;
        const auto played =
            play (48000.0, "Auto", 4 + (int) c.blocks.size(),
                  [&] (ZelmarAudioProcessor& processor, juce::MidiBuffer&, int block)
                  {
                      processor.setPlayHead (&head);
                      head.now = block < 4 ? Playback { true, block * blockSize } : c.blocks[(size_t) block - 4];
                      moveTo (processor, block < 4 ? 0.5f : c.pedal);
                  });

        EXPECT_EQ (std::vector<bool> (played.engaged.begin() + 4, played.engaged.end()), c.engaged) << c.what;
    }
}

// The footswitch on CC 64: "Latch" follows its value; "Toggle" flips on each press, a switch's
// bounce is one press, and a switch that sends only 127s presses again after a pause.
TEST (Engage, LatchAndToggleFollowTheFootswitchThroughBurstsAndRepeats)
{
    struct Message
    {
        int block, sample, value;
    };

    struct Case
    {
        const char* name;
        const char* mode;
        std::vector<Message> messages;
        std::vector<bool> engaged; // after blocks 0, 1, 2, ...
    };

    // 256 samples a block at 48 kHz: 5.3 ms.
    const Case cases[] = {
        { "latch", "Latch", { { 1, 0, 0 }, { 2, 10, 127 }, { 3, 0, 63 }, { 4, 0, 64 } }, { 1, 0, 1, 0, 1 } },
        { "latch, the last value of a block", "Latch", { { 1, 0, 127 }, { 1, 200, 0 } }, { 1, 0 } },
        { "toggle, press and release",
          "Toggle",
          { { 1, 0, 127 }, { 1, 100, 0 }, { 12, 0, 127 }, { 13, 0, 0 } },
          []
          {
              std::vector<bool> e (14, false);
              e[0] = e[12] = e[13] = true;
              return e;
          }() },
        { "toggle, a bouncing switch",
          "Toggle",
          { { 1, 0, 127 }, { 1, 20, 0 }, { 1, 40, 127 }, { 2, 0, 0 }, { 2, 9, 127 } },
          { 1, 0, 0 } },
        { "toggle, only 127s a second apart",
          "Toggle",
          { { 1, 0, 127 }, { 189, 0, 127 } },
          []
          {
              std::vector<bool> e (190, false);
              e[0] = true;
              e[189] = true;
              return e;
          }() },
        { "toggle, only 127s too close together",
          "Toggle",
          { { 1, 0, 127 }, { 20, 0, 127 } },
          []
          {
              std::vector<bool> e (21, false);
              e[0] = true;
              return e;
          }() },
        { "always ignores the switch", "Always", { { 1, 0, 0 }, { 2, 0, 127 } }, { 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto played = play (48000.0, c.mode, (int) c.engaged.size(),
                                  [&c] (ZelmarAudioProcessor&, juce::MidiBuffer& midi, int block)
                                  {
                                      for (const auto& m : c.messages)
                                          if (m.block == block)
                                              midi.addEvent (footswitch (m.value), m.sample);
                                  });

        EXPECT_EQ (played.engaged, c.engaged) << c.name;
    }
}

// The switch's controller is chosen or learnt as the MIDI pedal's is; the host's bypass wins
// over an engaged wah.
TEST (Engage, TheSwitchIsLearntAndTheHostsBypassWins)
{
    auto learnt = play (48000.0, "Toggle", 4,
                        [] (ZelmarAudioProcessor& processor, juce::MidiBuffer& midi, int block)
                        {
                            if (block == 1)
                                processor.getFootswitch().setLearning (true);
                            if (block == 2)
                                midi.addEvent (juce::MidiMessage::controllerEvent (3, 80, 127), 0);
                            if (block == 3)
                                midi.addEvent (footswitch (127), 0);
                        });
    EXPECT_EQ (learnt.engaged, (std::vector<bool> { 1, 1, 0, 0 })) << "CC 80 learnt and pressed; CC 64 no more";

    const int numBlocks = 20;
    const auto bypassed = play (
        48000.0, "Always", numBlocks, [] (ZelmarAudioProcessor&, juce::MidiBuffer&, int) {}, [] (int) { return true; });
    EXPECT_TRUE (sameIn (bypassed.left, delayedInput (numBlocks), 0, numBlocks * blockSize));
}

// Learn passes over the controller the other control already has: a foot on the expression pedal
// while the switch learns, or on the switch while the pedal learns, is not what is learnt.
TEST (Engage, LearnPassesOverTheOtherControlsController)
{
    struct Case
    {
        const char* what;
        bool switchLearns;
        int pedalController, switchController; // before
        std::vector<int> moved;                // controllers, in order, while learning
        int pedalLearnt, switchLearnt;
    };
    const Case cases[] = {
        { "the switch learns with the pedal streaming", true, 11, 64, { 11, 11, 11, 80, 11 }, 11, 80 },
        { "the pedal learns with the switch pressed", false, 11, 64, { 64, 64, 4, 64 }, 4, 64 },
        { "the pedal learns the switch's controller once the switch is off", false, 11, -1, { 64 }, 64, -1 },
        { "the switch learns the pedal's controller once the pedal is off", true, -1, 64, { 11 }, -1, 11 },
    };

    for (const auto& c : cases)
    {
        int pedalLearnt = -2, switchLearnt = -2;
        play (48000.0, "Toggle", 3,
              [&] (ZelmarAudioProcessor& processor, juce::MidiBuffer& midi, int block)
              {
                  auto& learner = c.switchLearns ? processor.getFootswitch() : processor.getMidiPedal();
                  if (block == 0)
                  {
                      processor.getMidiPedal().setController (c.pedalController);
                      processor.getFootswitch().setController (c.switchController);
                      learner.setLearning (true);
                  }
                  if (block == 1)
                      for (size_t i = 0; i < c.moved.size(); ++i)
                          midi.addEvent (juce::MidiMessage::controllerEvent (1, c.moved[i], 40 + 10 * (int) i),
                                         (int) i);
                  if (block == 2)
                  {
                      pedalLearnt = processor.getMidiPedal().getController();
                      switchLearnt = processor.getFootswitch().getController();
                  }
              });

        EXPECT_EQ (pedalLearnt, c.pedalLearnt) << c.what;
        EXPECT_EQ (switchLearnt, c.switchLearnt) << c.what;
    }
}

// The footswitch's controller and the engaged state of "Latch" and "Toggle" are the project's;
// a preset leaves them as the musician has them, and a project saved before they existed
// plays as it did: "Always", CC 64, engaged.
TEST (Engage, TheSwitchAndItsStateTravelWithTheProjectNotWithPresets)
{
    ZelmarAudioProcessor saved;
    saved.getFootswitch().setController (80);
    saved.getFootswitch().setLearning (true);
    setReal (saved, "engage_mode", 3.0f);
    saved.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 80, 127), 0);
    buffer.clear();
    saved.processBlock (buffer, midi);
    ASSERT_FALSE (saved.isEngaged());

    juce::MemoryBlock state;
    saved.getStateInformation (state);

    const auto restoredFrom = [] (const juce::MemoryBlock& block)
    {
        auto processor = std::make_unique<ZelmarAudioProcessor>();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        return processor;
    };

    auto project = restoredFrom (state);
    EXPECT_EQ (project->getFootswitch().getController(), 80);
    EXPECT_FALSE (project->getFootswitch().isLearning());
    project->prepareToPlay (48000.0, blockSize);
    juce::MidiBuffer none;
    project->processBlock (buffer, none);
    EXPECT_FALSE (project->isEngaged()) << "the project's switch was off";

    // The same state as a preset: its sound, not the switch.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    xml->setAttribute ("preset", "Mine");
    juce::MemoryBlock preset;
    juce::AudioProcessor::copyXmlToBinary (*xml, preset);
    ZelmarAudioProcessor other;
    other.getFootswitch().setController (20);
    other.setStateInformation (preset.getData(), (int) preset.getSize());
    EXPECT_EQ (other.getFootswitch().getController(), 20);

    // A project of 0.3.x: no engaging at all.
    const juce::String old = "<PARAMETERS pedal_cc=\"4\"><PARAM id=\"mode\" value=\"2\"/></PARAMETERS>";
    juce::MemoryBlock oldState;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (old), oldState);
    auto older = restoredFrom (oldState);
    EXPECT_EQ (older->getFootswitch().getController(), 64);
    EXPECT_EQ (older->parameters.getParameter ("engage_mode")->getCurrentValueAsText(), "Always");
    older->prepareToPlay (48000.0, blockSize);
    older->processBlock (buffer, none);
    EXPECT_TRUE (older->isEngaged());
}
