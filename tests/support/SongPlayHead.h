#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace dravik::test
{
//==============================================================================
/** A song as a host plays it: stretches that each start at a sample with a tempo, a position
    in quarter notes and whether the song plays. A stopped host keeps telling the position it
    stopped at. Every position comes from the tempo and the sample count alone, so that a test
    can hold the plug-in's sweep against the song rather than against another run of itself.
*/
struct Song
{
    struct Stretch
    {
        juce::int64 start;
        double bpm, quarterNotes;
        bool playing;
    };

    Song (double rate, double bpm, double startQuarterNotes, double seconds)
        : sampleRate (rate)
        , length (sampleAt (seconds))
        , stretches { { 0, bpm, startQuarterNotes, true } }
    {
    }

    juce::int64 sampleAt (double seconds) const { return (juce::int64) std::llround (seconds * sampleRate); }

    const Stretch& stretchAt (juce::int64 sample) const
    {
        return *std::find_if (stretches.rbegin(), stretches.rend(),
                              [sample] (const Stretch& s) { return s.start <= sample; });
    }

    /** The position the host tells at a sample. */
    double quarterNotesAt (juce::int64 sample) const
    {
        const auto& s = stretchAt (sample);
        return s.playing ? s.quarterNotes + (double) (sample - s.start) * s.bpm / 60.0 / sampleRate : s.quarterNotes;
    }

    /** The first sample of the next stretch after the given one, or the end of the song: a
        host splits its blocks there, as it does at a loop's end. */
    juce::int64 nextChangeAfter (juce::int64 sample) const
    {
        for (const auto& s : stretches)
            if (s.start > sample)
                return s.start;

        return length;
    }

    //==============================================================================
    // Each of these starts a stretch at the given second, after those already there.

    /** The song plays on from where it is at a new tempo. */
    Song& changeTempo (double seconds, double bpm)
    {
        const auto at = sampleAt (seconds);
        stretches.push_back ({ at, bpm, quarterNotesAt (at), stretchAt (at).playing });
        return *this;
    }

    /** The song plays from another position: a loop's jump back, or playback started again. */
    Song& playFrom (double seconds, double quarterNotes)
    {
        const auto at = sampleAt (seconds);
        stretches.push_back ({ at, stretchAt (at).bpm, quarterNotes, true });
        return *this;
    }

    Song& stop (double seconds)
    {
        const auto at = sampleAt (seconds);
        stretches.push_back ({ at, stretchAt (at).bpm, quarterNotesAt (at), false });
        return *this;
    }

    //==============================================================================
    /** For every moment the playing song passes offset + k * every quarter notes, the first
        sample on or after it, when that sample still belongs to the same stretch. */
    std::vector<juce::int64> samplesPassing (double every, double offset = 0.0) const
    {
        std::vector<juce::int64> samples;

        for (size_t i = 0; i < stretches.size(); ++i)
        {
            const auto& s = stretches[i];
            const auto end = i + 1 < stretches.size() ? stretches[i + 1].start : length;

            if (! s.playing)
                continue;

            for (auto k = std::ceil ((s.quarterNotes - offset) / every);; k += 1.0)
            {
                const double moment =
                    (double) s.start + (offset + k * every - s.quarterNotes) * 60.0 * sampleRate / s.bpm;
                const auto sample = std::max (s.start, (juce::int64) std::ceil (moment));

                if (sample >= end)
                    break;

                samples.push_back (sample);
            }
        }

        return samples;
    }

    /** Where a sweep of the given cycle, locked to the song, must be: at the heel (0) where
        each cycle starts and at the toe (1) half way through, in the order they come. */
    std::vector<std::pair<juce::int64, float>> heelsAndToes (double cycleQuarterNotes) const
    {
        std::vector<std::pair<juce::int64, float>> moments;

        for (const auto sample : samplesPassing (cycleQuarterNotes))
            moments.emplace_back (sample, 0.0f);

        for (const auto sample : samplesPassing (cycleQuarterNotes, cycleQuarterNotes / 2.0))
            moments.emplace_back (sample, 1.0f);

        std::sort (moments.begin(), moments.end());
        return moments;
    }

    double fastestBpm() const
    {
        return std::max_element (stretches.begin(), stretches.end(),
                                 [] (const Stretch& a, const Stretch& b) { return a.bpm < b.bpm; })
            ->bpm;
    }

    double sampleRate;
    juce::int64 length;
    std::vector<Stretch> stretches;
};

//==============================================================================
/** The play head of a host playing a song: the test sets `sample` to the first sample of
    each block before handing the block over. */
struct SongPlayHead : juce::AudioPlayHead
{
    explicit SongPlayHead (Song s)
        : song (std::move (s))
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto& stretch = song.stretchAt (sample);
        PositionInfo info;
        info.setBpm (stretch.bpm);
        info.setIsPlaying (stretch.playing);
        info.setPpqPosition (song.quarterNotesAt (sample));
        info.setTimeInSamples (sample);
        return info;
    }

    Song song;
    juce::int64 sample = 0;
};

//==============================================================================
/** Songs a synced sweep must stay locked to, at 48 kHz: a count-in (positions below zero),
    a tempo change and a loop's jumps that fall in the middle of a bar, a half note and an
    eighth-note triplet alike, and a stop after which playback starts somewhere else. */
struct NamedSong
{
    const char* name;
    Song song;
};

inline std::vector<NamedSong> songsToLockTo()
{
    constexpr double rate = 48000.0;
    return {
        { "120 BPM from a count-in", Song (rate, 120.0, -2.3, 8.0) },
        { "120 BPM, then 87 BPM from the middle of a bar", Song (rate, 120.0, 1.1, 8.0).changeTempo (3.125, 87.0) },
        { "a loop from 7.7 back to 2.5 quarter notes, played three times",
          Song (rate, 120.0, 0.6, 8.0).playFrom (3.55, 2.5).playFrom (6.15, 2.5) },
        { "stopped for a second, then played from an earlier bar",
          Song (rate, 120.0, 5.2, 8.0).stop (2.0).playFrom (3.0, 0.9) },
    };
}
} // namespace dravik::test
