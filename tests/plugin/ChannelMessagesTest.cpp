#include <gtest/gtest.h>

#include "plugin/ChannelMessages.h"

#include <vector>

namespace
{
struct Event
{
    std::vector<juce::uint8> bytes;
    int time;
};

juce::MidiBuffer withRoom()
{
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    return midi;
}
} // namespace

// A block's channel messages, written at the end, make the very bytes the framework's addEvent
// makes of them: every kind of channel message, one cut short, one longer than its kind, two at
// one time, the block's first and last sample. What is not a channel message is left out.
TEST (ChannelMessages, AppendedAsTheFrameworkAddsThem)
{
    const std::vector<Event> channel {
        { { 0xb0, 11, 64 }, 0 },  { { 0xb0, 11, 65 }, 0 }, { { 0x9f, 60, 100 }, 3 },
        { { 0x80, 60 }, 3 },      { { 0xc5, 7, 99 }, 17 }, { { 0xd2, 40 }, 17 },
        { { 0xe0, 0, 64 }, 100 }, { { 0xa1, 1, 2 }, 200 }, { { 0xb3, 64, 127 }, 255 },
    };
    const std::vector<Event> notChannel {
        { { 0xf8 }, 5 }, { { 0xf0, 1, 0xf7 }, 6 }, { { 0xff, 0x2f, 0 }, 7 }, { { 0x40, 1, 2 }, 8 }, { {}, 9 },
    };

    auto framework = withRoom(), appended = withRoom();

    for (const auto& e : channel)
    {
        framework.addEvent (e.bytes.data(), (int) e.bytes.size(), e.time);
        dravik::appendChannelMessage (appended, e.bytes.data(), (int) e.bytes.size(), e.time);
    }

    for (const auto& e : notChannel)
        dravik::appendChannelMessage (appended, e.bytes.data(), (int) e.bytes.size(), e.time);

    ASSERT_EQ (appended.data.size(), framework.data.size());
    EXPECT_EQ (std::memcmp (appended.data.begin(), framework.data.begin(), (size_t) framework.data.size()), 0);
    EXPECT_EQ (appended.getNumEvents(), (int) channel.size());
}
