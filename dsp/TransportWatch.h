#pragma once

#include <cstdint>
#include <optional>

namespace dravik
{
/** Tells, block by block, when the host's playback starts, stops or moves elsewhere (a relocation
    or a loop's jump): a block that does not start where the last one ended, by the host's sample
    count or, from a host that tells only the song's position, by more than a block's length in
    quarter notes. A host that tells neither moves only by starting and stopping. Audio thread
    only.
*/
class TransportWatch
{
public:
    /** What the host tells of a block's start. */
    struct Position
    {
        bool isPlaying = false;
        std::optional<std::int64_t> sample;
        std::optional<double> quarterNotes;
        double bpm = 0.0; // 0 when unknown
    };

    /** Forgets the last block: the next one starts nothing. */
    void prepare (double sampleRate) noexcept;

    /** The coming block's position; true when playback started, stopped or moved since the last
        block. */
    bool moved (const Position& position, int numSamples) noexcept;

private:
    bool jumped (const Position& position) const noexcept;

    double sampleRate = 44100.0;
    bool known = false;
    Position last;
    int lastNumSamples = 0;
};
} // namespace dravik
