#pragma once

#include <array>
#include <vector>

namespace dravik
{
/** What the host's bypass plays: the input delayed by the plug-in's latency, so that a track
    keeps its timing in a host that compensates the latency, and bit for bit that once the
    switch has settled. Switching either way crossfades between the processed sound and the
    delayed input over 10 ms with equal gains (the two weights always add up to one): the
    two sounds are largely in phase, so equal gains keep the level of what they share.

    The processed sound is worked out in every block, bypassed or not, so that switching
    back finds the filters where the sound has taken them. A block is handled as:
    keepHistory() when it plays processed only, or takeDry(), the processing, then blend().
*/
class BypassCrossfade
{
public:
    static constexpr int maxChannels = 2;
    static constexpr double fadeSeconds = 0.01;

    /** Allocates room for chunks of up to maximumChunkSize samples: not on the audio thread. */
    void prepare (double sampleRate, int latencySamples, int maximumChunkSize);

    /** Forgets the input heard so far; the next block starts at its switch's position without
        a fade, since nothing has been played that it could click against. */
    void reset() noexcept;

    /** The longest chunk takeDry() and blend() take: 0 before prepare(). */
    int getCapacity() const noexcept { return capacity; }

    /** Whether a block must be blended: it is bypassed, or a switch is still fading. */
    bool needsBlend (bool bypassed) const noexcept;

    /** Remembers the newest input of a block that plays processed only; any length. */
    void keepHistory (const float* const* input, int numChannels, int numSamples) noexcept;

    /** Takes a chunk's input, before it is processed, for the blend that follows. */
    void takeDry (const float* const* input, int numChannels, int numSamples) noexcept;

    /** Mixes the processed chunk in place with the input taken for it, delayed by the latency,
        moving towards the bypassed or the processed sound. */
    void blend (float* const* processed, int numChannels, int numSamples, bool bypassed) noexcept;

    /** How much of the processed sound is heard: 1 when playing, 0 when bypassed. */
    float getProcessedGain() const noexcept { return (float) fadePosition / (float) fadeLength; }

private:
    // Each channel's input: the latest `latency` samples, then the chunk being blended.
    struct ChannelLine
    {
        std::vector<float> samples;
    };

    std::array<ChannelLine, maxChannels> lines;
    int latency = 0, capacity = 0;
    int fadeLength = 1;   // samples
    int fadePosition = 1; // samples into the fade from bypassed (0) to playing (fadeLength)
    bool started = false;
};
} // namespace dravik
