// The MIDI pedal's way to the host: what a host recording automation hears of pedal moves
// that MIDI made, and that a restored project or preset is never overwritten by an older move.

#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "plugin/PedalHostRelay.h"
#include "support/GestureEar.h"
#include "support/ProcessorFixture.h"

#include <memory>

namespace dravik
{
/** Ticks the relay's timer by hand: the tests run without a message loop. */
struct PedalHostRelayProbe
{
    static void tick (PedalHostRelay& relay) { relay.timerCallback(); }
    static constexpr int restTicks = PedalHostRelay::restTicksBeforeGestureEnds;
};
} // namespace dravik

namespace
{
namespace ids = dravik::ids;
using dravik::PedalHostRelay;
using Probe = dravik::PedalHostRelayProbe;

float position (ZelmarAudioProcessor& processor)
{
    return processor.parameters.getRawParameterValue (ids::position)->load();
}

juce::MidiBuffer controller (int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    return midi;
}
} // namespace

// Each step posts a value (a number 0..127) or lets the timer tick with nothing new (-1).
TEST (PedalHostRelay, EachBurstIsOneGestureEndedOnceThePedalRests)
{
    struct Case
    {
        const char* what;
        std::vector<int> steps;
        std::string heard; // what the host hears while the relay lives
    };
    const Case cases[] = {
        { "one controller message", { 100 }, "(c)" },
        { "a burst over five ticks", { 10, 20, 30, 40, 50 }, "(ccccc)" },
        { "two bursts apart", { 10, 20, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 90 }, "(cc)(c)" },
        { "a burst with short pauses", { 10, -1, -1, 20, -1, -1, -1, 30 }, "(ccc)" },
    };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor processor;
        GestureEar ear (processor);
        auto& pedal = *processor.parameters.getParameter (ids::position);
        PedalHostRelay relay (pedal);

        for (const auto step : c.steps)
        {
            if (step >= 0)
                relay.post ((float) step / 127.0f);
            Probe::tick (relay);
        }

        EXPECT_EQ (ear.events[pedal.getParameterIndex()].substr (0, c.heard.size() - 1),
                   c.heard.substr (0, c.heard.size() - 1))
            << c.what << ": before the rest";

        for (int t = 0; t <= Probe::restTicks; ++t)
            Probe::tick (relay);

        EXPECT_EQ (ear.events[pedal.getParameterIndex()], c.heard) << c.what;
        // The host holds the last value, on the parameter's own steps.
        const auto last = (float) c.steps.back() / 127.0f;
        EXPECT_EQ (pedal.getValue(), pedal.convertTo0to1 (pedal.convertFrom0to1 (last))) << c.what;
    }
}

TEST (PedalHostRelay, AGestureStillOpenEndsWhenThePlugInGoes)
{
    ZelmarAudioProcessor processor;
    GestureEar ear (processor);
    auto& pedal = *processor.parameters.getParameter (ids::position);

    {
        PedalHostRelay relay (pedal);
        for (const auto value : { 5, 6, 7 })
        {
            relay.post ((float) value / 127.0f);
            Probe::tick (relay);
        }
        EXPECT_EQ (ear.events[pedal.getParameterIndex()], "(ccc");
    }

    EXPECT_EQ (ear.events[pedal.getParameterIndex()], "(ccc)");
}

// A pedal move from MIDI that the host has not yet heard of is older than a project or preset
// the host restores next: the restored "Pedal" stays, in the host and in the sound.
TEST (PedalHostRelay, ARestoreDiscardsAMoveNotYetHandedToTheHost)
{
    struct Case
    {
        const char* what;
        float restoredPedal;
    };
    // 0.5 is also where the pedal stood when MIDI moved it: the restore must win even then.
    const Case cases[] = { { "a pedal elsewhere", 0.2f }, { "the pedal where it stood", 0.5f } };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor restored, untouched;
        for (auto* p : { &restored, &untouched })
        {
            dravik::test::setReal (*p, ids::position, c.restoredPedal);
            p->prepareToPlay (48000.0, 64);
        }

        juce::MemoryBlock project;
        restored.getStateInformation (project);
        dravik::test::setReal (restored, ids::position, 0.5f);

        GestureEar ear (restored);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        auto midi = controller (11, 127);
        restored.processBlock (buffer, midi);

        restored.setStateInformation (project.getData(), (int) project.getSize());
        restored.deliverMidiPedalMoves();

        EXPECT_EQ (position (restored), position (untouched)) << c.what;
        // The restore itself may notify the host; a gesture would be the MIDI move handed over.
        const auto heard = ear.events[restored.parameters.getParameter (ids::position)->getParameterIndex()];
        EXPECT_EQ (heard.find ('('), std::string::npos) << c.what << ": the host heard the older move: " << heard;

        // Past the pedal's 20 ms ramp both play the restored pedal.
        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer none;
            buffer.clear();
            restored.processBlock (buffer, none);
            buffer.clear();
            untouched.processBlock (buffer, none);
        }

        EXPECT_EQ (restored.effectivePosition.load(), untouched.effectivePosition.load()) << c.what;
    }
}
