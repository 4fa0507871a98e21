#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik
{
/** Writes a MIDI channel message (status 0x80 to 0xef, cut to its own length) at the end of a
    block's MidiBuffer, in constant time, and leaves out anything that is not one.

    The framework's addEvent looks for each event's place from the buffer's start, so a block
    flooded with controllers cost the square of their number. A host hands its events over in
    time order, so the end is their place: sampleNumber must be no earlier than the last event
    already in the buffer. The buffer then holds exactly what addEvent makes of the same
    events. The caller keeps the buffer within the memory it reserved (MidiBuffer::ensureSize),
    so that nothing is allocated. */
void appendChannelMessage (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int sampleNumber) noexcept;
} // namespace dravik
