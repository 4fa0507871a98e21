#include <gtest/gtest.h>

#include "standalone/JackMidiQueue.h"
#include "support/AudioThreadProbe.h"

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int period = 256;

std::vector<int> positionsIn (const juce::MidiBuffer& midi)
{
    std::vector<int> positions;
    for (const auto event : midi)
        positions.push_back (event.samplePosition);
    return positions;
}
} // namespace

// What JACK's thread puts in: whole channel messages only, refused once the ring is full.
TEST (JackMidiQueue, TakesWholeChannelMessagesOnly)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool taken;
    };
    const Case cases[] = {
        { "a controller", { 0xb0, 11, 64 }, true },
        { "a note on channel 16", { 0x9f, 60, 100 }, true },
        { "a program change", { 0xc3, 5 }, true },
        { "a controller cut short", { 0xb0, 11 }, false },
        { "a stray data byte", { 0x40 }, false },
        { "the start of a system exclusive message", { 0xf0, 0x7e, 0x7f }, false },
        { "a song position", { 0xf2, 0, 0 }, false },
        { "four bytes", { 0xb0, 11, 64, 0 }, false },
        { "nothing", {}, false },
    };

    for (const auto& c : cases)
    {
        dravik::JackMidiQueue queue;
        EXPECT_EQ (queue.push (c.bytes.data(), c.bytes.size(), 0), c.taken) << c.what;
    }

    dravik::JackMidiQueue full;
    const std::uint8_t controller[] { 0xb0, 11, 64 };
    int taken = 0;
    while (taken <= dravik::JackMidiQueue::capacity && full.push (controller, 3, 0))
        ++taken;
    EXPECT_EQ (taken, dravik::JackMidiQueue::capacity - 1) << "a full ring refuses, it does not wait";
}

// A period's messages reach the player each at its frame, not all at one time: the collector
// places them, a period later, where they came in the period, within the callback's jitter (here
// the test's own time between the two calls). JACK's thread allocates nothing to hand them on.
TEST (JackMidiQueue, HandsOnAPeriodsMessagesEachAtItsFrameWithoutAllocating)
{
    dravik::JackMidiQueue queue;
    juce::MidiMessageCollector collector;
    collector.reset (rate);
    collector.ensureStorageAllocated (dravik::JackMidiQueue::capacity * dravik::JackMidiQueue::bytesPerMessage);

    const std::uint32_t frames[] { 0, 64, 200, 255 };
    {
        const dravik::test::AudioThreadProbe probe;
        for (const auto frame : frames)
        {
            const std::uint8_t controller[] { 0xb0, 11, (std::uint8_t) (frame / 2) };
            ASSERT_TRUE (queue.push (controller, 3, frame));
        }
        EXPECT_EQ (probe.calls().allocations, 0u) << "JACK's thread allocated";
    }

    // The audio thread after the player's period, then the player's next period, one period on.
    juce::MidiBuffer midi;
    collector.removeNextBlockOfMessages (midi, period);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    queue.deliverTo (collector, start * 0.001 + period / rate, period, rate);
    while (juce::Time::getMillisecondCounterHiRes() < start + 1000.0 * period / rate)
    {
    }
    midi.clear();
    collector.removeNextBlockOfMessages (midi, period);

    const auto positions = positionsIn (midi);
    ASSERT_EQ (positions.size(), std::size (frames));
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR (positions[i], (int) frames[i], 8) << "the message of frame " << frames[i];
}
