/*
 * Carries short MIDI messages from one thread to another: push() checks and copies each into a
 * ring slot, and deliverTo() drains the ring, turning frames into time stamps.
 */
#include "standalone/JackMidiQueue.h"

#include <algorithm>

namespace dravik
{
bool JackMidiQueue::push (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame) noexcept
{
    if (size == 0 || size > 3)
        return false;

    const auto status = bytes[0];

    // The size must match the status: 0xC0 needs 2 bytes, 0x90 needs 3.
    if (status < 0x80 || status >= 0xf0 || juce::MidiMessage::getMessageLengthFromFirstByte (status) != (int) size)
        return false;

    // The slot is published when scope is destroyed, so the reader never sees a half-filled
    // message.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    auto& message = messages[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::copy (bytes, bytes + size, message.bytes.begin());
    message.size = (std::uint8_t) size;
    message.frame = frame;
    return true;
}

void JackMidiQueue::deliverTo (juce::MidiMessageCollector& collector, double nowSeconds, int numSamples,
                               double sampleRate) noexcept
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    const auto scope = fifo.read (fifo.getNumReady());

    scope.forEach (
        [&] (int index)
        {
            const auto& message = messages[(size_t) index];
            const auto frame = std::min ((int) message.frame, numSamples - 1);
            // With 256 samples at 48000 Hz, frame 64 is stamped 192 / 48000 s, or 4 ms, before
            // nowSeconds.
            const auto stamp = nowSeconds - (double) (numSamples - frame) / sampleRate;
            collector.addMessageToQueue (juce::MidiMessage (message.bytes.data(), (int) message.size, stamp));
        });
}
} // namespace dravik
