/*
 * Checks how a PedalController turns MIDI controller messages into the position parameter, how it
 * is given or learns another controller, and how that choice is kept in settings. The fixture
 * calls the MIDI input callback directly with a null source, so the tests can read the parameter
 * as soon as send returns.
 */
#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "standalone/PedalController.h"

namespace
{
using dravik::PedalController;

/** A processor and a pedal controller on its "position" parameter, fed messages as a MIDI
    input device feeds them. */
struct PedalFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse: JUCE must be up before the
    // processor, position refers into the processor, and pedal holds on to position.
    juce::ScopedJuceInitialiser_GUI juce;
    ZelmarAudioProcessor processor;
    juce::RangedAudioParameter& position = *processor.parameters.getParameter (dravik::ids::position);
    PedalController pedal { position };

    void send (const juce::MidiMessage& message) { pedal.handleIncomingMidiMessage (nullptr, message); }
    float pedalPosition() const { return position.convertFrom0to1 (position.getValue()); }
};

TEST_F (PedalFixture, ExpressionControllerSweepsThePedalAcrossItsRangeOnAnyChannel)
{
    struct Case
    {
        int channel, value;
        float position;
    };
    // Expected positions are value / 127 to four decimals: 64 / 127 = 0.50394 gives 0.5039. The
    // tolerance of 1e-6 is finer than that rounding, so the parameter itself must land on the
    // rounded value.
    const Case cases[] {
        { 1, 0, 0.0f }, { 1, 127, 1.0f }, { 16, 64, 0.5039f }, { 9, 1, 0.0079f }, { 3, 126, 0.9921f }
    };

    for (const auto& c : cases)
    {
        send (juce::MidiMessage::controllerEvent (c.channel, PedalController::expressionController, c.value));
        EXPECT_NEAR (pedalPosition(), c.position, 1.0e-6f) << "channel " << c.channel << ", value " << c.value;
    }
}

TEST_F (PedalFixture, OtherControllersAndOtherMessagesLeaveThePedalAlone)
{
    // Parks the pedal at about a quarter of its travel, so a stray message that pushed it to
    // either end would show.
    send (juce::MidiMessage::controllerEvent (1, 11, 32));
    const auto before = pedalPosition();

    for (const auto& message :
         { juce::MidiMessage::controllerEvent (1, 1, 127), juce::MidiMessage::controllerEvent (1, 7, 0),
           juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::pitchWheel (1, 16383),
           juce::MidiMessage::channelPressureChange (1, 127), juce::MidiMessage::programChange (1, 3),
           juce::MidiMessage::allNotesOff (1) })
    {
        send (message);
        EXPECT_FLOAT_EQ (pedalPosition(), before) << message.getDescription();
    }
}

TEST_F (PedalFixture, AChosenControllerTakesOverFromExpression)
{
    pedal.setController (4);
    send (juce::MidiMessage::controllerEvent (1, 4, 127));
    EXPECT_FLOAT_EQ (pedalPosition(), 1.0f);
    send (juce::MidiMessage::controllerEvent (1, 11, 0));
    EXPECT_FLOAT_EQ (pedalPosition(), 1.0f);

    pedal.setController (120); // a channel mode message, not a controller: the choice stands
    EXPECT_EQ (pedal.getController(), 4);
}

TEST_F (PedalFixture, LearningTakesTheNextControllerThatMovesAndTellsTheWindow)
{
    int learned = -1;
    pedal.onLearned = [&learned] (int number) { learned = number; };

    pedal.setLearning (true);
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::allNotesOff (1)); // CC 123, a channel mode message: never learned
    EXPECT_TRUE (pedal.isLearning());

    send (juce::MidiMessage::controllerEvent (2, 7, 127));
    EXPECT_FALSE (pedal.isLearning());
    EXPECT_EQ (pedal.getController(), 7);
    EXPECT_FLOAT_EQ (pedalPosition(), 1.0f) << "the moving pedal already moves the wah";

    send (juce::MidiMessage::controllerEvent (2, 11, 0));
    EXPECT_FLOAT_EQ (pedalPosition(), 1.0f) << "expression is no longer the pedal";

    // Delivers the pending asynchronous update at once, since no message loop runs here to call
    // onLearned.
    pedal.handleUpdateNowIfNeeded();
    EXPECT_EQ (learned, 7);
}

TEST (PedalSettings, TheControllerIsRememberedAndAnythingElseMeansExpression)
{
    struct Case
    {
        const char* stored;
        int controller;
    };
    // Covers both ends of the valid range, 0 and 119, and the first number past it. "7x" and "1e2"
    // must fall back to 11 rather than be read as 7 or 1, while spaces around a number are
    // accepted.
    const Case cases[] { { "4", 4 },   { "0", 0 },    { "119", 119 }, { "", 11 },    { "120", 11 },
                         { "-1", 11 }, { "abc", 11 }, { "7x", 11 },   { "1e2", 11 }, { " 64 ", 64 } };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        settings.setValue ("pedalController", juce::String (c.stored));
        EXPECT_EQ (PedalController::loadController (settings), c.controller) << '"' << c.stored << '"';
    }

    juce::PropertySet settings;
    EXPECT_EQ (PedalController::loadController (settings), PedalController::expressionController);
    PedalController::saveController (settings, 64);
    EXPECT_EQ (PedalController::loadController (settings), 64);
    // An out-of-range number must leave the stored 64 in place, neither replacing it nor resetting
    // it to expression.
    PedalController::saveController (settings, 200);
    EXPECT_EQ (PedalController::loadController (settings), 64);
}
} // namespace
