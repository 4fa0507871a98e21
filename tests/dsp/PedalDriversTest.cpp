#include <gtest/gtest.h>

#include "dsp/EnvelopeFollower.h"
#include "dsp/PedalLfo.h"
#include "support/SongPlayHead.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using dravik::EnvelopeFollower;
using dravik::PedalLfo;

// Samples until a steady level, stepped from `fromDb` to `toDb`, has covered 1 - 1/e of the step.
int samplesToCoverTheStep (EnvelopeFollower& follower, float fromDb, float toDb)
{
    const float from = std::pow (10.0f, fromDb / 20.0f), to = std::pow (10.0f, toDb / 20.0f);
    for (int i = 0; i < 200000; ++i)
        follower.processSample (from);

    const float goal = fromDb + (1.0f - std::exp (-1.0f)) * (toDb - fromDb);
    for (int i = 1; i < 1000000; ++i)
    {
        follower.processSample (to);
        if (toDb > fromDb ? follower.getLevelDb() >= goal - 1.0e-5f : follower.getLevelDb() <= goal + 1.0e-5f)
            return i;
    }
    return -1;
}

TEST (EnvelopeFollower, CoversOneMinusOneOverEOfAStepInTheAttackOrReleaseTime)
{
    struct Case
    {
        double sampleRate;
        float attackMs, releaseMs;
    };
    const Case cases[] = { { 48000.0, 10.0f, 200.0f }, { 44100.0, 1.0f, 10.0f }, { 96000.0, 200.0f, 2000.0f } };

    for (const auto& c : cases)
    {
        EnvelopeFollower follower;
        follower.prepare (c.sampleRate);
        follower.setTimes (c.attackMs, c.releaseMs);

        const auto attack = (double) samplesToCoverTheStep (follower, -60.0f, -12.0f);
        const auto release = (double) samplesToCoverTheStep (follower, -12.0f, -60.0f);

        // To the stride the level steps in (it is seen at the first step that has covered the
        // time), or to 0.002 % of the longest times.
        const auto within = [] (double samples)
        { return std::max ((double) EnvelopeFollower::stride, samples * 2.0e-5); };
        const auto attackSamples = c.attackMs * 0.001 * c.sampleRate,
                   releaseSamples = c.releaseMs * 0.001 * c.sampleRate;
        EXPECT_NEAR (attack, attackSamples, within (attackSamples)) << c.attackMs << " ms at " << c.sampleRate;
        EXPECT_NEAR (release, releaseSamples, within (releaseSamples)) << c.releaseMs << " ms at " << c.sampleRate;
    }
}

TEST (EnvelopeFollower, LevelMapsFromHeelAtMinus48ToToeAt0WithSensitivityAndDirection)
{
    struct Case
    {
        float levelDb, sensitivityDb, up;
    };
    const Case cases[] = {
        { -48.0f, 0.0f, 0.0f },   { -60.0f, 0.0f, 0.0f },    { 0.0f, 0.0f, 1.0f },     { 12.0f, 0.0f, 1.0f },
        { -24.0f, 0.0f, 0.5f },   { -36.0f, 12.0f, 0.5f },   { -12.0f, -12.0f, 0.5f }, { -48.0f, 24.0f, 0.5f },
        { -120.0f, 24.0f, 0.0f }, { -6.0f, -24.0f, 0.375f },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (EnvelopeFollower::pedalFor (c.levelDb, c.sensitivityDb, false), c.up)
            << c.levelDb << " dB, sensitivity " << c.sensitivityDb;
        EXPECT_FLOAT_EQ (EnvelopeFollower::pedalFor (c.levelDb, c.sensitivityDb, true), 1.0f - c.up)
            << "down: " << c.levelDb << " dB, sensitivity " << c.sensitivityDb;
    }
}

TEST (EnvelopeFollower, ANonFiniteInputNeverLeavesTheLevelStuck)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const float bad : { inf, -inf, nan })
    {
        EnvelopeFollower follower;
        follower.prepare (48000.0);
        follower.setTimes (10.0f, 200.0f);

        follower.processSample (std::abs (bad));
        follower.flushStates();
        ASSERT_TRUE (std::isfinite (follower.getLevelDb())) << bad;
        EXPECT_LE (follower.getLevelDb(), EnvelopeFollower::ceilingDb);

        // Two seconds of a steady -30 dBFS bring it back to -30, as after any loud moment.
        for (int i = 0; i < 96000; ++i)
            follower.processSample (std::pow (10.0f, -1.5f));
        EXPECT_NEAR (follower.getLevelDb(), -30.0f, 0.01f) << bad;
    }
}

//==============================================================================
// The times (in samples) at which the LFO passes the heel going up, over `seconds`.
std::vector<double> heelCrossings (PedalLfo& lfo, double sampleRate, double seconds, float rateHz, int sync,
                                   const PedalLfo::Transport& transport)
{
    std::vector<double> crossings;
    double lastPhase = lfo.getPhase();
    const int blockSize = 64;

    for (int n = 0; n < (int) (seconds * sampleRate); n += blockSize)
    {
        lfo.beginBlock (rateHz, sync, PedalLfo::Shape::sine, transport);
        for (int i = 0; i < blockSize; ++i)
        {
            lfo.next (1);
            const double phase = lfo.getPhase();
            if (phase < lastPhase)
                crossings.push_back (n + i + 1 - phase / (phase + 1.0 - lastPhase));
            lastPhase = phase;
        }
    }
    return crossings;
}

TEST (PedalLfo, PeriodFollowsTheRateOrTheSongsTempo)
{
    struct Case
    {
        const char* name;
        float rateHz;
        int sync; // index into "Off", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4 T", "1/8 T", "1/16 T"
        bool hasTempo;
        double bpm;
        double expectedSeconds;
    };
    const Case cases[] = {
        { "free 2 Hz", 2.0f, 0, true, 140.0, 0.5 },
        { "free 0.05 Hz", 0.05f, 0, false, 0.0, 20.0 },
        { "1/4 at 90 BPM", 1.0f, 5, true, 90.0, 60.0 / 90.0 },
        { "1/1 at 60 BPM", 1.0f, 3, true, 60.0, 4.0 },
        { "1/8 T at 140 BPM", 1.0f, 9, true, 140.0, 60.0 / 140.0 / 3.0 },
        { "1/4 without a tempo runs at 120", 1.0f, 5, false, 0.0, 0.5 },
        { "1/4 at a tempo of 0 runs at 120", 1.0f, 5, true, 0.0, 0.5 },
        { "1/4 at a negative tempo runs at 120", 1.0f, 5, true, -90.0, 0.5 },
        { "1/4 at an absurd tempo runs at 120", 1.0f, 5, true, 1.0e9, 0.5 },
        { "1/4 at a NaN tempo runs at 120", 1.0f, 5, true, std::nan (""), 0.5 },
    };

    for (const auto& c : cases)
    {
        const double rate = 48000.0;
        PedalLfo lfo;
        lfo.prepare (rate);

        PedalLfo::Transport transport;
        transport.hasTempo = c.hasTempo;
        transport.bpm = c.bpm;

        const auto crossings = heelCrossings (lfo, rate, c.expectedSeconds * 3.5, c.rateHz, c.sync, transport);
        ASSERT_GE (crossings.size(), 3u) << c.name;
        // Within a millionth: the rate arrives as a float.
        EXPECT_NEAR ((crossings.back() - crossings.front()) / (double) (crossings.size() - 1), c.expectedSeconds * rate,
                     c.expectedSeconds * rate * 1.0e-6)
            << c.name;
    }
}

TEST (PedalLfo, KeepsTheLastGoodTempoWhenTheHostStopsSendingOne)
{
    PedalLfo lfo;
    lfo.prepare (48000.0);

    PedalLfo::Transport withTempo;
    withTempo.hasTempo = true;
    withTempo.bpm = 75.0;
    lfo.beginBlock (1.0f, 5, PedalLfo::Shape::sine, withTempo);

    // As JUCE's LV2 client does: a position only in the cycles where the host sent one.
    const auto crossings = heelCrossings (lfo, 48000.0, 3.0, 1.0f, 5, PedalLfo::Transport {});
    ASSERT_GE (crossings.size(), 3u);
    EXPECT_NEAR ((crossings.back() - crossings.front()) / (double) (crossings.size() - 1), 48000.0 * 60.0 / 75.0, 0.01);
}

TEST (PedalLfo, WhileTheSongPlaysItsPhaseComesFromTheSongPosition)
{
    // Two runs that start at different song positions agree wherever the song positions agree.
    const double rate = 48000.0, bpm = 100.0;
    const double samplesPerQuarter = rate * 60.0 / bpm;

    const auto valuesFrom = [&] (double startQuarterNotes, int blocks)
    {
        PedalLfo lfo;
        lfo.prepare (rate);
        std::vector<float> values;

        for (int b = 0; b < blocks; ++b)
        {
            PedalLfo::Transport t;
            t.hasTempo = true;
            t.bpm = bpm;
            t.isPlaying = true;
            t.hasPosition = true;
            t.quarterNotes = startQuarterNotes + b * 128 / samplesPerQuarter;
            lfo.beginBlock (1.0f, 4, PedalLfo::Shape::random, t); // "1/2", a random sweep
            for (int i = 0; i < 128; i += 32)
                values.push_back (lfo.next (32));
        }
        return values;
    };

    const double offsetQuarterNotes = 1500 * 128 / samplesPerQuarter; // 1500 blocks later in the song
    const auto early = valuesFrom (3.0, 3000);
    const auto late = valuesFrom (3.0 + offsetQuarterNotes, 1500);

    for (size_t i = 0; i < late.size(); ++i)
        ASSERT_NEAR (late[i], early[i + 1500 * 4], 1.0e-5f) << "value " << i;
}

// The sweep at each of the given samples (in order), with the LFO told the song at the start
// of every block as a host tells it, in blocks of a host's varied sizes that end where the song
// jumps or changes tempo. Between blocks it moves on by as many samples as it is asked to.
std::vector<float> sweepAt (const dravik::test::Song& song, int sync, PedalLfo::Shape shape,
                            const std::vector<std::pair<juce::int64, float>>& moments)
{
    PedalLfo lfo;
    lfo.prepare (song.sampleRate);
    std::vector<float> values;
    const juce::int64 sizes[] = { 4096, 1000, 37, 512 };
    size_t next = 0;

    for (juce::int64 start = 0, call = 0; start < song.length; ++call)
    {
        const auto end = std::min ({ start + sizes[call % 4], song.nextChangeAfter (start), song.length });
        const auto& stretch = song.stretchAt (start);

        PedalLfo::Transport transport;
        transport.hasTempo = transport.hasPosition = true;
        transport.bpm = stretch.bpm;
        transport.isPlaying = stretch.playing;
        transport.quarterNotes = song.quarterNotesAt (start);
        lfo.beginBlock (1.0f, sync, shape, transport);

        auto at = start;
        for (; next < moments.size() && moments[next].first < end; ++next)
        {
            lfo.next ((int) (moments[next].first - at));
            at = moments[next].first;
            values.push_back (lfo.next (0));
        }

        lfo.next ((int) (end - at));
        start = end;
    }

    return values;
}

TEST (PedalLfo, WhileTheSongPlaysEveryCycleStartsAtTheHeelOnItsLineOfTheSong)
{
    // The lengths are the note values' own, in quarter notes; 1/4 would be 1, where a length
    // multiplied instead of divided looks right.
    struct Sync
    {
        const char* name;
        int index;
        double quarterNotes;
    };
    const Sync syncs[] = { { "1/1", 3, 4.0 }, { "1/2", 4, 2.0 }, { "1/8 T", 9, 1.0 / 3.0 } };

    for (const auto& [songName, song] : dravik::test::songsToLockTo())
    {
        for (const auto& sync : syncs)
        {
            // The triangle sweeps two travels of the pedal a cycle, in proportion to the phase,
            // so its value is the phase's distance from the heel. The sample read is less than
            // one past the line; two samples' travel at the song's fastest tempo leaves room
            // for the rounding of where a line falls, and a millionth for the float value.
            const auto samplesPerCycle = sync.quarterNotes * 60.0 * song.sampleRate / song.fastestBpm();
            const auto tolerance = (float) (2.0 * 2.0 / samplesPerCycle) + 1.0e-6f;

            const auto moments = song.heelsAndToes (sync.quarterNotes);
            const auto values = sweepAt (song, sync.index, PedalLfo::Shape::triangle, moments);
            ASSERT_EQ (values.size(), moments.size()) << songName << ", " << sync.name;
            ASSERT_GE (moments.size(), 7u) << songName << ", " << sync.name;

            for (size_t i = 0; i < moments.size(); ++i)
                ASSERT_NEAR (values[i], moments[i].second, tolerance)
                    << songName << ", " << sync.name << ": " << (moments[i].second < 0.5f ? "heel" : "toe")
                    << " at sample " << moments[i].first << ", song position "
                    << song.quarterNotesAt (moments[i].first);
        }
    }
}

TEST (PedalLfo, EveryShapeSweepsTheWholePedalAndNeverSteps)
{
    for (const auto shape : { PedalLfo::Shape::sine, PedalLfo::Shape::triangle, PedalLfo::Shape::random })
    {
        PedalLfo lfo;
        lfo.prepare (48000.0);
        lfo.beginBlock (10.0f, 0, shape, {});
        float previous = lfo.next (0);
        float largestStep = 0.0f, lowest = 1.0f, highest = 0.0f;

        for (int i = 0; i < 48000 * 20; ++i)
        {
            lfo.beginBlock (10.0f, 0, shape, {});
            const float v = lfo.next (1);
            largestStep = std::max (largestStep, std::abs (v - previous));
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
            previous = v;
        }

        // At 10 Hz, a sweep from heel to toe and back takes 4800 samples: a step of a few
        // thousandths is a sweep, anything larger a jump.
        EXPECT_LT (largestStep, 0.002f) << (int) shape;
        EXPECT_GE (lowest, 0.0f) << (int) shape;
        EXPECT_LE (highest, 1.0f) << (int) shape;
        EXPECT_GT (highest - lowest, 0.5f) << (int) shape;
    }
}
} // namespace
