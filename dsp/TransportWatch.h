#pragma once

#include <cstdint>
#include <optional>

namespace dravik
{
/** Tells, block by block, when the host's playback starts, stops or moves elsewhere (a relocation
    or a loop's jump): a block that does not start where the last one ended. A host that tells no
    position moves only by starting and stopping. Audio thread only.
*/
class TransportWatch
{
public:
    /** Forgets the last block: the next one starts nothing. */
    void reset() noexcept { known = false; }

    /** The coming block's playback and where it starts; true when it started, stopped or moved
        since the last block. */
    bool moved (bool isPlaying, std::optional<std::int64_t> startSample, int numSamples) noexcept;

private:
    bool known = false, wasPlaying = false;
    std::optional<std::int64_t> expectedSample;
};
} // namespace dravik
