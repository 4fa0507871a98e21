#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "support/ProcessorFixture.h"
#include "support/SongPlayHead.h"

#include <cmath>
#include <functional>
#include <limits>

using dravik::test::setReal;
using dravik::test::Song;
using dravik::test::SongPlayHead;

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

/** Plays steady levels (square waves, whose magnitude never changes; minus infinity is
    silence), one for each channel, in blocks of the given length, for the given samples or
    until `done` says so after a block; returns the samples played. */
juce::int64 playLevels (ZelmarAudioProcessor& processor, float leftDb, float rightDb, juce::int64 samples,
                        int blockLength, const std::function<bool()>& done = {})
{
    const float amplitudes[] = { std::pow (10.0f, leftDb / 20.0f), std::pow (10.0f, rightDb / 20.0f) };
    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::MidiBuffer midi;

    for (juce::int64 played = 0; played < samples;)
    {
        const int n = (int) std::min ((juce::int64) blockLength, samples - played);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, ((played + i) / 16) % 2 == 0 ? amplitudes[ch] : -amplitudes[ch]);

        processor.processBlock (buffer, midi);
        played += n;

        if (done && done())
            return played;
    }

    return samples;
}

/** Samples of a steady level on both channels, stepped from `fromDb` (held for `settle`
    samples) to `toDb`, until the envelope has covered 1 - 1/e of the step, as the envelope's
    times are defined; read every `step` samples, so late by less than a step, and given up
    after ten thousand steps. */
juce::int64 samplesToCover (ZelmarAudioProcessor& processor, float fromDb, float toDb, juce::int64 settle, int step)
{
    playLevels (processor, fromDb, fromDb, settle, 512);
    const float from = processor.getEnvelopeLevelDb();
    const float goal = from + (1.0f - std::exp (-1.0f)) * (toDb - from);
    const auto reached = [&]
    {
        const float level = processor.getEnvelopeLevelDb();
        return toDb > from ? level >= goal - 1.0e-5f : level <= goal + 1.0e-5f;
    };
    return playLevels (processor, toDb, toDb, 10000 * (juce::int64) step, step, reached);
}

/** The mean time in samples between the pedal's upward passes through the middle of its
    travel, over the given seconds of silence after a tenth of a second for the pedal to catch
    up. The pedal moves in straight lines between its updates every 32 samples, so reading it
    at the end of 32-sample blocks and drawing straight lines between finds each pass exactly. */
double sweepPeriod (ZelmarAudioProcessor& processor, double sampleRate, double seconds)
{
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    std::vector<double> passes;
    float previous = processor.effectivePosition.load();
    const auto settle = (int) (0.1 * sampleRate / 32.0);

    for (int b = 1; b <= settle + (int) (seconds * sampleRate / 32.0); ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        const float now = processor.effectivePosition.load();

        if (b > settle && previous < 0.5f && now >= 0.5f)
            passes.push_back (32.0 * ((double) (b - 1) + (0.5 - (double) previous) / (double) (now - previous)));

        previous = now;
    }

    return passes.size() >= 3 ? (passes.back() - passes.front()) / (double) (passes.size() - 1) : 0.0;
}

//==============================================================================
/** A host whose play head gets things wrong: `garble` changes what it tells of the n-th
    block, which starts at the given second of the song. */
struct GarbledPlayHead : SongPlayHead
{
    using Garble = std::function<void (PositionInfo&, int block, double seconds)>;

    GarbledPlayHead (Song s, Garble g)
        : SongPlayHead (std::move (s))
        , garble (std::move (g))
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        auto info = *SongPlayHead::getPosition();
        if (garble)
            garble (info, blocks++, (double) sample / song.sampleRate);
        return info;
    }

    Garble garble;
    mutable int blocks = 0;
};

/** The pedal the meter shows at each of the given samples (in order), with the play head
    telling a prepared processor its song block by block, in blocks of a host's varied sizes
    that end where the song jumps or changes tempo, and just after each of the samples. */
std::vector<float> pedalAt (ZelmarAudioProcessor& processor, SongPlayHead& head,
                            const std::vector<std::pair<juce::int64, float>>& moments)
{
    const auto& song = head.song;
    processor.setPlayHead (&head);
    processor.prepareToPlay (song.sampleRate, 4096);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    std::vector<float> pedal;
    const juce::int64 sizes[] = { 512, 1000, 37, 4096 };
    size_t next = 0;

    for (juce::int64 start = 0, call = 0; start < song.length; ++call)
    {
        auto end = std::min ({ start + sizes[call % 4], song.nextChangeAfter (start), song.length });
        if (next < moments.size())
            end = std::min (end, std::max (start + 1, moments[next].first + 1));

        head.sample = start;
        buffer.setSize (2, (int) (end - start), false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);

        const float p = processor.effectivePosition.load();
        if (! (p >= 0.0f && p <= 1.0f))
        {
            ADD_FAILURE() << "the pedal is at " << p << " after the block that ends at sample " << end;
            break;
        }

        if (next < moments.size() && end == moments[next].first + 1)
        {
            pedal.push_back (p);
            ++next;
        }

        start = end;
    }

    processor.setPlayHead (nullptr);
    return pedal;
}

/** Plays what the head tells through a processor whose LFO (a sine) is synced to a cycle of
    the given length, and expects the pedal at the heel where each cycle of the `expected`
    song starts and at the toe half way, once the pedal has had a tenth of a second to follow
    each jump of the song.

    The pedal trails the sweep through its 20 ms ramp, re-aimed at the sweep every 32 samples:
    near enough a one-pole of 20 ms, whose lag has a root mean square of about 29 ms. Where the
    sine is flat, at the heel and the toe, that leaves the pedal about where the sine is 29 ms
    from them; the sine's value 40 ms from them leaves room, and still catches a sweep a
    twentieth of a cycle off its lines. */
void expectThePedalOnTheLines (ZelmarAudioProcessor& processor, SongPlayHead& head, const Song& expected,
                               double cycleQuarterNotes)
{
    std::vector<std::pair<juce::int64, float>> moments;
    for (const auto& moment : expected.heelsAndToes (cycleQuarterNotes))
        if (moment.first - expected.stretchAt (moment.first).start >= expected.sampleAt (0.1))
            moments.push_back (moment);

    const auto pedal = pedalAt (processor, head, moments);
    ASSERT_EQ (pedal.size(), moments.size());
    ASSERT_GE (moments.size(), 5u);

    const double shortestCycleSeconds = cycleQuarterNotes * 60.0 / expected.fastestBpm();
    const auto tolerance =
        (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * 0.04 / shortestCycleSeconds));

    for (size_t i = 0; i < moments.size(); ++i)
        EXPECT_NEAR (pedal[i], moments[i].second, tolerance)
            << (moments[i].second < 0.5f ? "heel" : "toe") << " at " << (double) moments[i].first / expected.sampleRate
            << " s, song position " << expected.quarterNotesAt (moments[i].first);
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

TEST (PedalDrivers, TheSyncedLfoHasThePedalAtTheHeelOnEveryLineOfTheSong)
{
    // An eighth-note triplet is too short a cycle for the 20 ms ramp to reach the heel; the
    // LFO's own test holds it to its lines.
    struct Sync
    {
        const char* name;
        int index;
        double quarterNotes;
    };
    const Sync syncs[] = { { "1/1", 3, 4.0 }, { "1/2", 4, 2.0 } };

    for (const auto& [songName, song] : dravik::test::songsToLockTo())
    {
        for (const auto& sync : syncs)
        {
            SCOPED_TRACE (std::string (songName) + ", " + sync.name);
            ZelmarAudioProcessor processor;
            setReal (processor, ids::pedalSource, 2.0f);
            setReal (processor, ids::lfoSync, (float) sync.index);

            SongPlayHead head (song);
            expectThePedalOnTheLines (processor, head, song, sync.quarterNotes);
        }
    }
}

TEST (PedalDrivers, ThroughStopsAndUnusableTransportsTheSyncedLfoKeepsTheLastGoodTempo)
{
    using Info = juce::AudioPlayHead::PositionInfo;
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // Told in turn from block to block; an empty one is left out by the host.
    const juce::Optional<double> unusableTempos[] = { {}, 0.0, -150.0, notANumber, infinity, 1.0e12 };
    const juce::Optional<double> unusablePositions[] = { {}, notANumber, infinity, -infinity, 1.0e15 };
    const auto garbleTempo = [&] (Info& info, int block) { info.setBpm (unusableTempos[block % 6]); };
    const auto garbleBoth = [&] (Info& info, int block)
    {
        garbleTempo (info, block);
        info.setPpqPosition (unusablePositions[block % 5]);
    };

    // While the song is stopped, or its position cannot be used, the sweep runs on at the last
    // good tempo from where it was: it keeps to the lines the song would have had playing on.
    const Song song (48000.0, 150.0, 3.3, 6.0);

    struct Case
    {
        const char* name;
        Song told;
        GarbledPlayHead::Garble garble;
        Song expected;
    };
    const Case cases[] = {
        { "stopped after 2 s", Song (song).stop (2.0), nullptr, song },
        { "stopped after 2 s, with unusable tempos", Song (song).stop (2.0),
          [&] (Info& info, int block, double seconds)
          {
              if (seconds >= 2.0)
                  garbleTempo (info, block);
          },
          song },
        { "playing, with unusable tempos and positions from 1 s to 4 s", song,
          [&] (Info& info, int block, double seconds)
          {
              if (seconds >= 1.0 && seconds < 4.0)
                  garbleBoth (info, block);
          },
          song },
        // Then the sweep runs at 120 BPM, from the heel where it started.
        { "never a usable tempo or position", song, [&] (Info& info, int block, double) { garbleBoth (info, block); },
          Song (48000.0, 120.0, 0.0, 6.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZelmarAudioProcessor processor;
        setReal (processor, ids::pedalSource, 2.0f);
        setReal (processor, ids::lfoSync, 3.0f); // "1/1", a bar

        GarbledPlayHead head (c.told, c.garble);
        expectThePedalOnTheLines (processor, head, c.expected, 4.0);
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

//==============================================================================
TEST (PedalDrivers, AttackReleaseAndRateKeepTheirTimesWhenPreparedAgainAtAnotherSampleRate)
{
    struct Case
    {
        float attackMs, releaseMs, rateHz;
    };
    const Case cases[] = { { 1.0f, 10.0f, 10.0f }, { 25.0f, 600.0f, 2.5f }, { 200.0f, 2000.0f, 0.8f } };

    ZelmarAudioProcessor processor;
    const auto real = [&] (const char* id) { return (double) processor.parameters.getRawParameterValue (id)->load(); };

    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        processor.prepareToPlay (sampleRate, 4096);

        // At 96 kHz the table runs backwards: its first row keeps the settings that the last
        // row left at 44.1 kHz, so only the sample rate changes, and everything that depends on
        // it must follow.
        for (size_t row = 0; row < std::size (cases); ++row)
        {
            const auto& c = cases[sampleRate < 48000.0 ? row : std::size (cases) - 1 - row];
            const auto name = juce::String (c.attackMs) + " ms attack, " + juce::String (c.releaseMs) +
                              " ms release, " + juce::String (c.rateHz) + " Hz at " + juce::String (sampleRate) + " Hz";

            // Switched on, the envelope starts from silence. Each step starts from a level that
            // the attack has reached: twenty attack times leave it settled to well within a
            // sample of the longest release.
            setReal (processor, ids::pedalSource, 1.0f);
            setReal (processor, ids::envAttack, c.attackMs);
            setReal (processor, ids::envRelease, c.releaseMs);
            const double attack = real (ids::envAttack) * 0.001 * sampleRate;
            const double release = real (ids::envRelease) * 0.001 * sampleRate;
            const auto settle = (juce::int64) (20.0 * attack) + 512;
            const int attackStep = std::max (1, (int) (attack / 1000.0));
            const int releaseStep = std::max (1, (int) (release / 1000.0));

            // The level steps once a stride, on the stride's loudest sample: a step in the input
            // that falls inside a stride is heard from the next one, and seen at a stride's end.
            constexpr int strides = 2 * dravik::EnvelopeFollower::stride;
            EXPECT_NEAR ((double) samplesToCover (processor, -60.0f, -12.0f, settle, attackStep), attack,
                         attackStep + strides)
                << name;
            EXPECT_NEAR ((double) samplesToCover (processor, -12.0f, -60.0f, settle, releaseStep), release,
                         releaseStep + strides)
                << name;

            // The rate is cycles a second of the free sweep.
            setReal (processor, ids::pedalSource, 2.0f);
            setReal (processor, ids::lfoRate, c.rateHz);
            const double period = sampleRate / real (ids::lfoRate);
            EXPECT_NEAR (sweepPeriod (processor, sampleRate, std::max (2.0, 3.5 / c.rateHz)), period, period * 1.0e-3)
                << name;
        }
    }
}

TEST (PedalDrivers, TheEnvelopeFollowsTheLouderChannel)
{
    const float silent = -std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float leftDb, rightDb;
    };
    const Case cases[] = {
        { "right only", silent, -24.0f },
        { "left only", -24.0f, silent },
        { "right louder", -36.0f, -24.0f },
        { "both alike", -24.0f, -24.0f },
    };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, ids::pedalSource, 1.0f);
        processor.prepareToPlay (48000.0, 512);
        playLevels (processor, c.leftDb, c.rightDb, 48000, 512);

        // A second is a hundred attack times: the level is the louder channel's, and -24 dBFS
        // is half way from the heel to the toe.
        EXPECT_NEAR (processor.getEnvelopeLevelDb(), -24.0f, 0.01f) << c.name;
        EXPECT_NEAR (processor.effectivePosition.load(), 0.5f, 0.01f) << c.name;
    }
}
