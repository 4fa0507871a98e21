// The CLAP's events at their own frames, and a host that sends what it should not: an event at
// frame k of a block takes effect at frame k (the output before it is the old setting's, bit for
// bit, and the rest is what the same value given at the start of a block of its own plays); the
// MIDI pedal is the pedal parameter; events out of order, beyond the block, for no parameter or
// with no number, damaged states, a host with no extension at all and a process before activate
// change nothing else, and never allocate, lock or call the system on the audio thread.

#include "clap/ClapRenders.h"
#include "fuzz/ClapChecks.h"

#include <chrono>
#include <limits>
#include <thread>

using namespace dravik::test::clap;

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint32_t blockSize = 512;
constexpr int warmBlocks = 4;

/** A stereo stretch of the test input, as the host's buffers hold it. */
struct Audio
{
    explicit Audio (int length)
        : buffer (testInput (2, length, rate))
    {
    }

    std::vector<float*> at (int start)
    {
        return { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
    }

    juce::AudioBuffer<float> buffer;
};

using Events = std::vector<ClapHost::Event>;

/** The last block of a render: warm-up blocks, then one block given as calls of the lengths
    listed, each with its events and transport. */
struct Call
{
    std::uint32_t frames;
    Events events;
    std::optional<clap_event_transport> transport;
};

juce::AudioBuffer<float> lastBlock (const Settings& settings, const std::vector<Call>& calls, bool synced)
{
    ClapHost host (clapPath, pluginId);

    if (! host.activate (rate, blockSize))
        return {};

    const int length = (int) blockSize * (warmBlocks + 1);
    Audio audio (length);
    const Song song { rate };

    for (int block = 0; block < warmBlocks; ++block)
    {
        const auto transport = ClapHost::transportAt (song.beatsAt (block * (int) blockSize), Song::tempo, true);
        host.process (audio.at (block * (int) blockSize), blockSize, block == 0 ? eventsFor (settings) : Events {},
                      synced ? &transport : nullptr);
    }

    int start = warmBlocks * (int) blockSize;

    for (const auto& call : calls)
    {
        if (host.process (audio.at (start), call.frames, call.events, call.transport ? &*call.transport : nullptr) !=
            CLAP_PROCESS_CONTINUE)
            return {};

        start += (int) call.frames;
    }

    expectQuietAudioThread (host, "the renders of an event at its frame");
    juce::AudioBuffer<float> last (2, (int) blockSize);
    for (int ch = 0; ch < 2; ++ch)
        last.copyFrom (ch, 0, audio.buffer, ch, warmBlocks * (int) blockSize, (int) blockSize);
    return last;
}

struct AtFrame
{
    const char* name;
    Settings settings;
    bool synced;
    std::function<Events (std::uint32_t frame)> change;
};

const auto transportChange = [] (std::uint32_t frame)
{ return Events { ClapHost::transport (frame, 40.75, 90.0, true) }; };

// clang-format off
const AtFrame atFrameCases[] = {
    { "Voicing",    { { "mode", 0.0 } },                 false, [] (std::uint32_t f) { return Events { ClapHost::parameter (f, idOf ("mode"), 2.0) }; } },
    { "Output",     {},                                  false, [] (std::uint32_t f) { return Events { ClapHost::parameter (f, idOf ("output"), -12.0) }; } },
    { "Pedal",      { { "position", 0.9 } },             false, [] (std::uint32_t f) { return Events { ClapHost::parameter (f, idOf ("position"), 0.1) }; } },
    { "MidiPedal",  { { "position", 0.9 } },             false, [] (std::uint32_t f) { return Events { ClapHost::midi (f, 0xb0, 11, 10) }; } },
    { "Bypass",     { { "elec_glow", 0.8 } },            false, [] (std::uint32_t f) { return Events { ClapHost::parameter (f, bypassId, 1.0) }; } },
    { "Footswitch", { { "engage_mode", 3.0 }, { "elec_glow", 0.8 } }, false, [] (std::uint32_t f) { return Events { ClapHost::midi (f, 0xb0, 64, 127) }; } },
    { "Transport",  { { "pedal_source", 2.0 }, { "lfo_sync", 9.0 } }, true, transportChange },
};
// clang-format on

TEST (ClapEvents, AnEventTakesEffectAtItsFrame)
{
    constexpr std::uint32_t frame = 100;
    const Song song { rate };
    const auto start = ClapHost::transportAt (song.beatsAt (warmBlocks * (int) blockSize), Song::tempo, true);

    for (const auto& c : atFrameCases)
    {
        const auto blockTransport = c.synced ? std::optional (start) : std::nullopt;
        std::optional<clap_event_transport> changed;
        if (c.synced)
            changed = *reinterpret_cast<const clap_event_transport*> (c.change (0).front().bytes.data());

        const auto withEvent = lastBlock (c.settings, { { blockSize, c.change (frame), blockTransport } }, c.synced);
        const auto without = lastBlock (c.settings, { { blockSize, {}, blockTransport } }, c.synced);
        const auto split = lastBlock (
            c.settings,
            { { frame, {}, blockTransport }, { blockSize - frame, c.synced ? Events {} : c.change (0), changed } },
            c.synced);
        ASSERT_EQ (withEvent.getNumSamples(), (int) blockSize) << c.name;

        EXPECT_EQ (firstDifference (withEvent, without, 0, (int) frame), -1) << c.name << ": the old setting before it";
        EXPECT_NE (firstDifference (withEvent, without), -1) << c.name << ": the event changes nothing";
        EXPECT_EQ (firstDifference (withEvent, split), -1) << c.name << ": not as from a block of its own at its frame";
    }
}

// CC 11 at a block's start plays what the pedal parameter at that value plays, and a controller
// the saved state names (as Learn leaves it) does the same.
TEST (ClapEvents, MidiPedalIsThePedalParameter)
{
    ZelmarAudioProcessor learnt;
    learnt.getMidiPedal().setController (4);
    juce::MemoryBlock learntState;
    learnt.getStateInformation (learntState);
    const auto* bytes = static_cast<const std::uint8_t*> (learntState.getData());
    const std::vector<std::uint8_t> state (bytes, bytes + learntState.getSize());

    for (const int controller : { 11, 4 })
    {
        const auto render = [&] (bool byMidi)
        {
            ClapHost host (clapPath, pluginId);
            if (controller != 11 && ! host.loadState (state))
                return juce::AudioBuffer<float> {};

            host.activate (rate, blockSize);
            Audio audio ((int) blockSize * 12);

            for (int block = 0; block < 12; ++block)
            {
                const auto value = (block * 37) % 128;
                const auto pedal = reference()
                                       .processor.parameters.getParameter ("position")
                                       ->convertFrom0to1 ((float) value / 127.0f);
                host.process (audio.at (block * (int) blockSize), blockSize,
                              { byMidi ? ClapHost::midi (0, 0xb0, (std::uint8_t) controller, (std::uint8_t) value)
                                       : ClapHost::parameter (0, idOf ("position"), pedal) });
            }

            expectQuietAudioThread (host, "the MIDI pedal");
            return audio.buffer;
        };

        const auto midi = render (true);
        ASSERT_GT (midi.getNumSamples(), 0) << controller;
        EXPECT_EQ (firstDifference (midi, render (false)), -1) << "CC " << controller;
    }
}

// The host hears of what moves the parameters on the plug-in's side: a MIDI pedal's move reaches
// it as the pedal parameter's value inside a gesture, on the next block, as the VST3's host hears
// it; values the host flushes while nothing plays are the plug-in's at once, and saved.
TEST (ClapEvents, TheHostHearsOfMovesAndFlushedValuesHold)
{
    ClapHost host (clapPath, pluginId);
    ASSERT_NE (host.plugin(), nullptr) << host.error();

    host.flush (eventsFor ({ { "mode", 2.0 }, { "output", -4.5 } }));
    double mode = 0.0, output = 0.0;
    ASSERT_TRUE (host.value (idOf ("mode"), mode) && host.value (idOf ("output"), output));
    EXPECT_EQ (mode, 2.0);
    EXPECT_EQ (output, -4.5);

    ClapHost other (clapPath, pluginId);
    ASSERT_TRUE (other.loadState (host.saveState()));
    ASSERT_TRUE (other.value (idOf ("output"), output));
    EXPECT_EQ (output, -4.5) << "a flushed value is not in the saved state";

    ASSERT_TRUE (host.activate (rate, blockSize));
    Audio audio ((int) blockSize * 40);
    host.process (audio.at (0), blockSize, { ClapHost::midi (10, 0xb0, 11, 100) });

    const auto pedal = reference().processor.parameters.getParameter ("position")->convertFrom0to1 (100.0f / 127.0f);
    bool valueSent = false, gestureBegun = false;

    // The plug-in's timers run on the host's timer; the move goes out with the next block.
    for (int block = 1; block < 40 && ! valueSent; ++block)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        host.runLoopOnce();
        host.process (audio.at (block * (int) blockSize), blockSize);

        for (const auto& event : host.outputEvents())
        {
            const auto& header = event.header();
            gestureBegun = gestureBegun || header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;

            if (header.type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto& value = *reinterpret_cast<const clap_event_param_value*> (&header);
                EXPECT_EQ (value.param_id, idOf ("position"));
                EXPECT_EQ ((float) value.value, pedal);
                valueSent = true;
            }
        }
    }

    EXPECT_TRUE (valueSent) << "the host never heard of the MIDI pedal's move";
    EXPECT_TRUE (gestureBegun);
    expectQuietAudioThread (host, "the MIDI pedal's move sent to the host");
}

//==============================================================================
/** An instance with a known setting, played a block, then given what the case sends. */
struct BadInput
{
    const char* name;
    std::function<void (ClapHost& host, Audio& audio)> send;
    std::vector<std::pair<const char*, double>> expected; // values after it, in real units
};

ClapHost::Event truncated (ClapHost::Event event)
{
    reinterpret_cast<clap_event_header*> (event.bytes.data())->size = sizeof (clap_event_header);
    return event;
}

ClapHost::Event inSpace (ClapHost::Event event, std::uint16_t space)
{
    reinterpret_cast<clap_event_header*> (event.bytes.data())->space_id = space;
    return event;
}

std::vector<std::uint8_t> savedState (const Settings& settings)
{
    ClapHost host (clapPath, pluginId);
    host.flush (eventsFor (settings));
    return host.saveState();
}

void playEvents (ClapHost& host, Audio& audio, const Events& events)
{
    EXPECT_EQ (host.process (audio.at ((int) blockSize), blockSize, events), CLAP_PROCESS_CONTINUE);
}

void loadRefused (ClapHost& host, const std::vector<std::uint8_t>& state)
{
    EXPECT_FALSE (host.loadState (state));
}

// A typed value and a preset's key that are not UTF-8 (a lead byte, then bytes that do not
// continue it) are turned away, as any text the plug-in cannot read.
void textsRefused (ClapHost& host, const std::string& text)
{
    double value = -1.0;
    EXPECT_FALSE (host.valueOf (idOf ("output"), text, value));

    auto preset = host.presets().front();
    preset.loadKey = text;
    EXPECT_FALSE (host.loadPreset (preset));
}

// clang-format off
const BadInput badInputs[] = {
    { "EventsOutOfOrder",   [] (auto& h, auto& a) { playEvents (h, a, { ClapHost::parameter (300, idOf ("mode"), 2.0),
                                                                        ClapHost::parameter (100, idOf ("mode"), 1.0) }); },
                            { { "mode", 1.0 } } },
    { "EventBeyondTheBlock",[] (auto& h, auto& a) { playEvents (h, a, { ClapHost::parameter (1u << 30, idOf ("mode"), 2.0) }); },
                            { { "mode", 2.0 } } },
    { "UnknownParameter",   [] (auto& h, auto& a) { playEvents (h, a, { ClapHost::parameter (0, 12345, 1.0),
                                                                        ClapHost::parameter (0, 0xffffffff, 1.0) }); }, {} },
    { "NotANumber",         [] (auto& h, auto& a) { playEvents (h, a, { ClapHost::parameter (0, idOf ("output"), std::nan ("")),
                                                                        ClapHost::parameter (9, idOf ("output"), HUGE_VAL),
                                                                        ClapHost::parameter (9, bypassId, -HUGE_VAL) }); }, {} },
    { "OutOfRange",         [] (auto& h, auto& a) { playEvents (h, a, { ClapHost::parameter (0, idOf ("wahlow"), 1.0e12),
                                                                        ClapHost::parameter (0, idOf ("mode"), -40.0) }); },
                            { { "wahlow", 1500.0 }, { "mode", 0.0 } } },
    { "EventsCutShort",     [] (auto& h, auto& a) { playEvents (h, a, { truncated (ClapHost::parameter (0, idOf ("output"), 3.0)),
                                                                        truncated (ClapHost::midi (0, 0xb0, 11, 3)),
                                                                        truncated (ClapHost::transport (0, 1.0, 60.0, true)) }); }, {} },
    { "OtherEventSpace",    [] (auto& h, auto& a) { playEvents (h, a, { inSpace (ClapHost::parameter (0, idOf ("output"), 3.0), 7) }); }, {} },
    { "MidiThatIsNoMessage",[] (auto& h, auto& a) { playEvents (h, a, { ClapHost::midi (0, 0x0b, 11, 3), ClapHost::midi (0, 0xf0, 1, 2),
                                                                        ClapHost::midi (0, 0xff, 0xff, 0xff) }); }, {} },
    { "TextNotUtf8",        [] (auto& h, auto&) { textsRefused (h, "\xe1\x81\xc0" "3"); }, {} },
    { "EmptyState",         [] (auto& h, auto&) { loadRefused (h, {}); }, {} },
    { "GarbageState",       [] (auto& h, auto&) { loadRefused (h, std::vector<std::uint8_t> (5000, 0xa5)); }, {} },
    { "StateCutShort",      [] (auto& h, auto&) { auto s = savedState ({ { "output", 4.0 } }); s.resize (s.size() / 2); loadRefused (h, s); }, {} },
    { "StateTooLarge",      [] (auto& h, auto&) { auto s = savedState ({ { "output", 4.0 } }); s.resize (3 << 20, ' '); loadRefused (h, s); }, {} },
};
// clang-format on

TEST (ClapBadInput, ChangesNothingElseAndStaysQuiet)
{
    const Settings known { { "output", -6.0 }, { "elec_glow", 0.25 } };

    for (const auto& c : badInputs)
    {
        ClapHost host (clapPath, pluginId);
        ASSERT_TRUE (host.activate (rate, blockSize)) << c.name;
        Audio audio ((int) blockSize * 3);
        host.process (audio.at (0), blockSize, eventsFor (known));

        c.send (host, audio);
        EXPECT_EQ (host.process (audio.at (2 * (int) blockSize), blockSize), CLAP_PROCESS_CONTINUE) << c.name;

        for (const auto& [id, value] : known)
        {
            double now = 0.0;
            ASSERT_TRUE (host.value (idOf (id), now)) << c.name;
            EXPECT_EQ (now, value) << c.name << ": " << id;
        }

        for (const auto& [id, value] : c.expected)
        {
            double now = 0.0;
            ASSERT_TRUE (host.value (idOf (id), now)) << c.name;
            EXPECT_EQ (now, value) << c.name << ": " << id;
        }

        double bypass = -1.0;
        ASSERT_TRUE (host.value (bypassId, bypass)) << c.name;
        EXPECT_EQ (bypass, 0.0) << c.name;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.buffer.getSample (ch, i))) << c.name;

        expectQuietAudioThread (host, c.name);
    }
}

// A host that offers no extension at all (not even thread-check) still gets the whole plug-in
// but the window; one that calls process before activate gets an error and nothing else.
TEST (ClapBadInput, HostWithoutExtensionsAndProcessBeforeActivate)
{
    ClapHost bare (clapPath, pluginId, { false });
    ASSERT_NE (bare.plugin(), nullptr) << bare.error();

    Audio audio ((int) blockSize * 2);
    EXPECT_EQ (bare.process (audio.at (0), blockSize, eventsFor ({ { "output", -3.0 } })), CLAP_PROCESS_ERROR);

    ASSERT_TRUE (bare.activate (rate, blockSize));
    EXPECT_FALSE (bare.plugin()->activate (bare.plugin(), rate, 1, blockSize)) << "activated twice";
    EXPECT_EQ (bare.process (audio.at (0), blockSize, eventsFor ({ { "mode", 1.0 } })), CLAP_PROCESS_CONTINUE);

    const auto state = bare.saveState();
    ASSERT_FALSE (state.empty());

    ClapHost other (clapPath, pluginId, { false });
    ASSERT_TRUE (other.loadState (state));
    double mode = 0.0;
    ASSERT_TRUE (other.value (idOf ("mode"), mode));
    EXPECT_EQ (mode, 1.0);
    expectQuietAudioThread (bare, "a host without extensions");
}

// The CLAP fuzzer's corpus, seeds and every input that ever broke a rule, through the built .clap.
TEST (ClapBadInput, FuzzCorpusKeepsTheRules)
{
    ClapHost host (clapPath, pluginId);
    ASSERT_NE (host.entry(), nullptr) << host.error();
    auto files = juce::File (DRAVIK_CLAP_CORPUS).findChildFiles (juce::File::findFiles, false);
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << DRAVIK_CLAP_CORPUS;

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));
        EXPECT_EQ (dravik::fuzz::checkClapInput (*host.entry(), input.getData(), input.getSize()), "")
            << file.getFileName();
    }
}
} // namespace
