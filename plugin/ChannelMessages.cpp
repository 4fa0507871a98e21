/*
 * Appends one MIDI channel message directly to a JUCE buffer's bytes, ignoring anything else; it
 * goes at the end whatever its sample number, so callers must add events in time order.
 */
#include "plugin/ChannelMessages.h"

namespace dravik
{
void appendChannelMessage (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int sampleNumber) noexcept
{
    if (bytes == nullptr || numBytes <= 0 || bytes[0] < 0x80 || bytes[0] >= 0xf0)
        return;

    // The buffer's own layout for an event: its time, its size, then its bytes.
    constexpr auto headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    // A program change (0xC0) given with 3 bytes keeps 2; a message given short stays short.
    const auto length = juce::jmin (numBytes, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
    const auto at = midi.data.size();

    midi.data.insertMultiple (at, 0, headerBytes + length);

    auto* event = midi.data.begin() + at;
    juce::writeUnaligned<juce::int32> (event, sampleNumber);
    juce::writeUnaligned<juce::uint16> (event + sizeof (juce::int32), (juce::uint16) length);
    std::memcpy (event + headerBytes, bytes, (size_t) length);
}
} // namespace dravik
