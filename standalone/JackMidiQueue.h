#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <cstdint>

namespace dravik
{
/** The channel messages of the program's JACK MIDI port on their way from JACK's thread to the
    audio device's: a fixed ring that neither locks nor allocates, each message with its frame in
    the JACK period it came in. A full ring refuses what comes until the audio thread has taken
    what it holds. One writer (JACK's thread for the port), one reader (the audio thread).
*/
class JackMidiQueue
{
public:
    static constexpr int capacity = 512;               // messages: a second of a dense controller stream
    static constexpr std::size_t bytesPerMessage = 16; // what a message takes in the collector's buffer

    /** JACK's thread: a message as the port holds it, at its frame in the period. Only a whole
        channel message goes on (the plug-in hears no other); false for anything else, or when the
        ring is full. */
    bool push (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame) noexcept;

    /** The audio thread, just before the player takes the period's MIDI from the collector: hands
        on what came, each message placed at its frame in a period of numSamples. The collector
        places a message by its time stamp on JUCE's millisecond counter (`nowSeconds` is that
        counter now), so each is stamped as far before the period's end as its frame is; the
        place is kept within the audio callback's jitter. */
    void deliverTo (juce::MidiMessageCollector&, double nowSeconds, int numSamples, double sampleRate) noexcept;

private:
    struct Message
    {
        std::array<std::uint8_t, 3> bytes {};
        std::uint8_t size = 0;
        std::uint32_t frame = 0;
    };

    juce::AbstractFifo fifo { capacity };
    std::array<Message, capacity> messages {};
};
} // namespace dravik
