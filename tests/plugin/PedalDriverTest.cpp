#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "support/ProcessorFixture.h"

#include <cmath>

using dravik::test::setReal;

namespace
{
namespace ids = dravik::ids;
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

// At 48 kHz the pedal's 20 ms ramp moves it at most 1/960 of its travel per sample.
constexpr float largestPedalStepPerBlock = (float) blockSize / 960.0f + 1.0e-5f;

float position (ZelmarAudioProcessor& processor)
{
    return processor.parameters.getRawParameterValue (ids::position)->load();
}

struct Transport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** Runs blocks of noise through a prepared processor, with MIDI for some blocks, and keeps
    both channels of the output and the pedal the meter shows after each block. */
struct Blocks
{
    explicit Blocks (ZelmarAudioProcessor& p)
        : processor (p)
    {
        processor.prepareToPlay (rate, blockSize);
    }

    void block (const juce::MidiBuffer& midi = {}, float inputGain = 1.0f)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, inputGain * input[(size_t) ((next * blockSize + i) % (int) input.size())]);

        auto midiCopy = midi;
        processor.processBlock (buffer, midiCopy);
        ++next;

        for (int ch = 0; ch < 2; ++ch)
            output.insert (output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        pedal.push_back (processor.effectivePosition.load());
    }

    ZelmarAudioProcessor& processor;
    std::vector<float> input = dravik::test::makeNoise (48000, 0.3f, 11);
    std::vector<float> output, pedal;
    int next = 0;
};

// A square wave at 1.5 kHz whose magnitude is the level at every sample.
std::vector<float> steadyLevel (float db)
{
    std::vector<float> square (48000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 16) % 2 == 0 ? std::pow (10.0f, db / 20.0f) : -std::pow (10.0f, db / 20.0f);
    return square;
}

juce::MidiBuffer controller (int channel, int number, int value, int offset = 17)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), offset);
    return midi;
}
} // namespace

//==============================================================================
TEST (MidiPedal, AValueInBlockKSoundsLikeThePedalAutomatedBeforeBlockK)
{
    struct Case
    {
        int channel, value, block;
    };
    const Case cases[] = { { 1, 127, 3 }, { 16, 0, 5 }, { 7, 64, 0 }, { 1, 1, 9 } };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor byMidi, byAutomation;
        Blocks midi (byMidi), automated (byAutomation);

        for (int b = 0; b < 20; ++b)
        {
            if (b == c.block)
                byAutomation.parameters.getParameter (ids::position)->setValueNotifyingHost ((float) c.value / 127.0f);

            midi.block (b == c.block ? controller (c.channel, 11, c.value) : juce::MidiBuffer());
            automated.block();

            // The host learns of the move on the message thread, which changes nothing heard.
            if (b == c.block + 2)
                byMidi.deliverMidiPedalMoves();
        }

        ASSERT_EQ (midi.output, automated.output) << "value " << c.value << " in block " << c.block;
        EXPECT_EQ (position (byMidi), position (byAutomation)) << "the host is told of the move";
    }
}

TEST (MidiPedal, OtherMessagesAndOtherControllersLeaveThePedalAlone)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        int controller; // the pedal's controller for the case
    };
    const Case cases[] = {
        { "another controller", juce::MidiMessage::controllerEvent (1, 1, 127), 11 },
        { "CC 11 with the pedal off", juce::MidiMessage::controllerEvent (1, 11, 127), dravik::MidiPedal::off },
        { "CC 11 with CC 4 chosen", juce::MidiMessage::controllerEvent (1, 11, 0), 4 },
        { "a note", juce::MidiMessage::noteOn (1, 11, (juce::uint8) 127), 11 },
        { "pitch bend", juce::MidiMessage::pitchWheel (1, 16383), 11 },
        { "channel pressure", juce::MidiMessage::channelPressureChange (1, 127), 11 },
        { "program change", juce::MidiMessage::programChange (1, 11), 11 },
        { "all notes off", juce::MidiMessage::allNotesOff (1), 11 },
        { "a system exclusive", juce::MidiMessage::createSysExMessage ("\x0b\x7f", 2), 11 },
    };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor withMidi, without;
        withMidi.getMidiPedal().setController (c.controller);
        Blocks a (withMidi), b (without);

        juce::MidiBuffer midi;
        midi.addEvent (c.message, 5);
        for (int block = 0; block < 8; ++block)
        {
            a.block (midi);
            b.block();
        }

        withMidi.deliverMidiPedalMoves();
        EXPECT_EQ (a.output, b.output) << c.name;
        EXPECT_EQ (position (withMidi), 0.5f) << c.name;
    }
}

TEST (MidiPedal, LearnTakesTheNextControllerThatMovesButNeverAChannelModeMessage)
{
    ZelmarAudioProcessor processor;
    Blocks run (processor);
    auto& pedal = processor.getMidiPedal();

    pedal.setLearning (true);
    juce::MidiBuffer ignored;
    ignored.addEvent (juce::MidiMessage::noteOn (2, 40, 0.5f), 0);
    ignored.addEvent (juce::MidiMessage::allNotesOff (2), 1);
    ignored.addEvent (juce::MidiMessage::controllerEvent (2, 120, 0), 2);
    ignored.addEvent (juce::MidiMessage::pitchWheel (2, 0), 3);
    run.block (ignored);
    EXPECT_TRUE (pedal.isLearning());
    EXPECT_EQ (pedal.getController(), 11);

    // The learned message already moves the pedal.
    run.block (controller (3, 74, 127));
    EXPECT_FALSE (pedal.isLearning());
    EXPECT_EQ (pedal.getController(), 74);
    processor.deliverMidiPedalMoves();
    EXPECT_EQ (position (processor), 1.0f);

    run.block (controller (3, 11, 0));
    processor.deliverMidiPedalMoves();
    EXPECT_EQ (position (processor), 1.0f) << "CC 11 is no longer the pedal";
}

TEST (MidiPedal, AControllerBurstSweepsNoFasterThanTheSmoothingAllows)
{
    ZelmarAudioProcessor processor;
    Blocks run (processor);

    // A misbehaving controller: every sample, jumping between heel and toe.
    for (int b = 0; b < 200; ++b)
    {
        juce::MidiBuffer burst;
        for (int i = 0; i < blockSize; ++i)
            burst.addEvent (juce::MidiMessage::controllerEvent (1, 11, ((i + b) % 2) * 127), i);
        run.block (burst);
        if (b % 5 == 0)
            processor.deliverMidiPedalMoves();
    }

    for (size_t i = 1; i < run.pedal.size(); ++i)
        ASSERT_LE (std::abs (run.pedal[i] - run.pedal[i - 1]), largestPedalStepPerBlock) << "block " << i;
    for (const auto s : run.output)
        ASSERT_TRUE (std::isfinite (s));
}

//==============================================================================
TEST (MidiPedal, TheControllerTravelsWithTheStateAndAnythingElseMeansCC11)
{
    for (const int number : { 0, 64, 119, dravik::MidiPedal::off, 11 })
    {
        ZelmarAudioProcessor saved, restored;
        saved.getMidiPedal().setController (number);
        restored.getMidiPedal().setController (3);

        juce::MemoryBlock state;
        saved.getStateInformation (state);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.getMidiPedal().getController(), number);
    }

    for (const auto* text : { "abc", "200", "-5", "12.5", "", "0x10", "1e1", " 120", "99999999999" })
    {
        ZelmarAudioProcessor processor;
        processor.getMidiPedal().setController (3);
        const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS pedal_cc=\"" + juce::String (text) +
                         "\"><PARAM id=\"mode\" value=\"2.0\"/></PARAMETERS>";
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), state);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_EQ (processor.getMidiPedal().getController(), 11) << text;
        EXPECT_EQ (processor.parameters.getRawParameterValue (ids::mode)->load(), 2.0f) << text;
    }
}

TEST (PedalDrivers, AStateSavedBeforeTheDriversExistedRestoresThemAtTheirDefaults)
{
    ZelmarAudioProcessor source;
    setReal (source, ids::mode, 1.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    // The same state as the previous version wrote it: no driver entries, no controller.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    for (const auto* id : ids::drivers)
        if (auto* entry = xml->getChildByAttribute ("id", id))
            xml->removeChildElement (entry, true);
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);

    ZelmarAudioProcessor restored;
    setReal (restored, ids::pedalSource, 2.0f);
    setReal (restored, ids::envAttack, 100.0f);
    setReal (restored, ids::lfoSync, 5.0f);
    restored.getMidiPedal().setController (1);
    restored.setStateInformation (old.getData(), (int) old.getSize());

    for (const auto* id : ids::drivers)
    {
        auto* parameter = restored.parameters.getParameter (id);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    EXPECT_EQ (restored.getMidiPedal().getController(), 11);
    EXPECT_EQ (restored.parameters.getRawParameterValue (ids::mode)->load(), 1.0f);
}

//==============================================================================
TEST (PedalDrivers, TheEnvelopeMovesThePedalFromTheLevelThroughTheTravelAndInvert)
{
    // A steady level of -24 dBFS (a square wave, whose magnitude never changes) sits in the
    // middle of the envelope's window, and the pedal travel and Invert then shape it as they
    // shape the pedal.
    struct Case
    {
        float sensitivityDb;
        bool down, invert;
        float pedalLow, pedalHigh;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, false, false, 0.0f, 1.0f, 0.5f },    { 12.0f, false, false, 0.0f, 1.0f, 0.75f },
        { -12.0f, false, false, 0.0f, 1.0f, 0.25f }, { 12.0f, true, false, 0.0f, 1.0f, 0.25f },
        { 12.0f, false, true, 0.0f, 1.0f, 0.25f },   { 0.0f, false, false, 0.25f, 0.75f, 0.5f },
        { 12.0f, false, false, 0.0f, 0.5f, 1.0f },   { 24.0f, false, false, 0.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, ids::pedalSource, 1.0f);
        setReal (processor, ids::envSensitivity, c.sensitivityDb);
        setReal (processor, ids::envDirection, c.down ? 1.0f : 0.0f);
        setReal (processor, ids::invert, c.invert ? 1.0f : 0.0f);
        setReal (processor, ids::pedalLow, c.pedalLow);
        setReal (processor, ids::pedalHigh, c.pedalHigh);

        Blocks run (processor);
        run.input = steadyLevel (-24.0f);
        for (int b = 0; b < 750; ++b) // one second
            run.block();

        EXPECT_NEAR (run.pedal.back(), c.expected, 0.01f)
            << "sensitivity " << c.sensitivityDb << (c.down ? " down" : " up") << (c.invert ? " inverted" : "");
    }
}

TEST (PedalDrivers, TheEnvelopeComesBackAfterANonFiniteBlock)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        ZelmarAudioProcessor processor;
        setReal (processor, ids::pedalSource, 1.0f);
        Blocks run (processor);
        run.input = steadyLevel (-24.0f);

        // An infinite block reads as the loudest level there is; the release (200 ms) then
        // brings the pedal back as after any loud moment.
        for (int b = 0; b < 1200; ++b)
            run.block ({}, b == 100 ? bad : 1.0f);

        EXPECT_NEAR (run.pedal.back(), 0.5f, 0.01f) << bad;
        for (size_t i = run.output.size() / 2; i < run.output.size(); ++i)
            ASSERT_TRUE (std::isfinite (run.output[i])) << bad;
    }
}

TEST (PedalDrivers, TheLfoFollowsTheSongAndSurvivesLoopsStopsAndBadTempos)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioPlayHead::PositionInfo&, int block)> transport;
    };
    const Case cases[] = {
        { "a loop every 100 blocks",
          [] (auto& info, int b)
          {
              info.setIsPlaying (true);
              info.setBpm (128.0);
              info.setPpqPosition ((b % 100) * blockSize / rate * 128.0 / 60.0);
          } },
        { "stop and start",
          [] (auto& info, int b)
          {
              info.setIsPlaying ((b / 50) % 2 == 0);
              info.setBpm (90.0);
              info.setPpqPosition (b * blockSize / rate * 1.5 + (b / 50) * 7.3);
          } },
        { "tempos of 0, below zero, huge and NaN",
          [] (auto& info, int b)
          {
              const double tempos[] = { 0.0, -120.0, 1.0e12, std::nan (""), 140.0 };
              info.setIsPlaying (true);
              info.setBpm (tempos[b % 5]);
              info.setPpqPosition (b % 3 == 0 ? std::nan ("") : b * 0.01);
          } },
    };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, ids::pedalSource, 2.0f);
        setReal (processor, ids::lfoSync, 6.0f); // "1/8"
        Transport transport;
        processor.setPlayHead (&transport);
        Blocks run (processor);

        for (int b = 0; b < 600; ++b)
        {
            c.transport (transport.info, b);
            run.block();
        }

        for (size_t i = 1; i < run.pedal.size(); ++i)
            ASSERT_LE (std::abs (run.pedal[i] - run.pedal[i - 1]), largestPedalStepPerBlock)
                << c.name << ", block " << i;
        for (const auto s : run.output)
            ASSERT_TRUE (std::isfinite (s)) << c.name;
        processor.setPlayHead (nullptr);
    }
}

TEST (PedalDrivers, RendersFromDifferentSongPositionsLineUp)
{
    const double bpm = 110.0;
    const auto pedalFrom = [&] (int startBlock, int blocks)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, ids::pedalSource, 2.0f);
        setReal (processor, ids::lfoSync, 3.0f); // "1/1", a bar
        Transport transport;
        processor.setPlayHead (&transport);
        Blocks run (processor);

        for (int b = startBlock; b < startBlock + blocks; ++b)
        {
            transport.info.setIsPlaying (true);
            transport.info.setBpm (bpm);
            transport.info.setPpqPosition (b * blockSize / rate * bpm / 60.0);
            run.block();
        }
        processor.setPlayHead (nullptr);
        return run.pedal;
    };

    const auto fromTheStart = pedalFrom (0, 3000);
    const auto fromLater = pedalFrom (1234, 3000 - 1234);

    // Once the pedal's smoothing has caught up from where each started, the sweeps agree.
    for (size_t i = 200; i < fromLater.size(); ++i)
        ASSERT_NEAR (fromLater[i], fromTheStart[i + 1234], 1.0e-4f) << "block " << i;

    EXPECT_GT (*std::max_element (fromTheStart.begin(), fromTheStart.end()), 0.95f);
    EXPECT_LT (*std::min_element (fromTheStart.begin(), fromTheStart.end()), 0.05f);
}
