/*
 * Works the plugin window from both sides and checks that window and processor agree. Parameters
 * changed through automate are followed by a tick before the controls are read, while choices made
 * in the controls are read back from the parameters or from the processor's MIDI pedal. Learning
 * crosses over twice: the button starts it, a controller message in processBlock completes it, and
 * a tick brings the result back to the list and the button.
 */
#include "support/EditorFixture.h"
#include "editor/PedalDriverPanel.h"

using EditorDrivers = EditorTest;

namespace ids = dravik::ids;

//==============================================================================
TEST_F (EditorDrivers, TheStripBelowTheRangeShowsTheChosenSourcesControls)
{
    struct Case
    {
        float source;
        std::vector<const char*> shown, hidden;
    };
    // Every case names all seven controls, as shown or as hidden, so one left visible from the
    // source before is caught. A new control in the strip belongs in one list of each case.
    const Case cases[] = {
        { 0.0f,
          {},
          { "sensitivitySlider", "attackSlider", "releaseSlider", "directionBox", "rateSlider", "syncBox",
            "shapeBox" } },
        { 1.0f,
          { "sensitivitySlider", "attackSlider", "releaseSlider", "directionBox" },
          { "rateSlider", "syncBox", "shapeBox" } },
        { 2.0f,
          { "rateSlider", "syncBox", "shapeBox" },
          { "sensitivitySlider", "attackSlider", "releaseSlider", "directionBox" } },
    };

    const auto windowArea = editor().getLocalBounds();
    const auto highFreqRow = control ("highFreqSlider").getBoundsInParent();

    for (const auto& c : cases)
    {
        automate (ids::pedalSource, c.source);
        tick();

        EXPECT_EQ (control<juce::ComboBox> ("sourceBox").getSelectedItemIndex(), (int) c.source);
        for (const auto* id : c.shown)
        {
            auto& shown = control (id);
            // A control's local bounds start at its own corner, so they are converted to the
            // editor's coordinates before being compared with the window.
            const auto bounds = editor().getLocalArea (&shown, shown.getLocalBounds());
            EXPECT_TRUE (shown.isVisible()) << id;
            EXPECT_TRUE (windowArea.contains (bounds)) << id << " " << bounds.toString();
            EXPECT_GE (bounds.getY(), highFreqRow.getBottom()) << id << " sits below the frequency range";
        }
        for (const auto* id : c.hidden)
            EXPECT_FALSE (control (id).isVisible()) << id;
    }

    // Checked after all three sources have been shown: changing the strip must not resize the
    // window.
    EXPECT_EQ (editor().getWidth(), 560);
    EXPECT_EQ (editor().getHeight(), 560);
}

TEST_F (EditorDrivers, RateRestsWhileTheLfoFollowsTheSong)
{
    automate (ids::pedalSource, 2.0f);
    tick();
    EXPECT_TRUE (control ("rateSlider").isEnabled());

    control<juce::ComboBox> ("syncBox").setSelectedItemIndex (5, juce::sendNotificationSync); // "1/4"
    tick();
    // The parameter holds the index of the chosen item, so "1/4" reads back as 5.
    EXPECT_EQ (value (ids::lfoSync), 5.0f);
    EXPECT_TRUE (hostHeard (ids::lfoSync));
    EXPECT_FALSE (control ("rateSlider").isEnabled());
}

TEST_F (EditorDrivers, TheMidiPedalsListAndLearnWorkTheProcessorsPedal)
{
    auto& list = control<juce::ComboBox> ("midiPedalBox");
    auto& learn = control<juce::TextButton> ("learnButton");
    auto& pedal = processor.getMidiPedal();

    EXPECT_EQ (list.getText(), "CC 11 Expression (coarse)");
    EXPECT_EQ (list.getNumItems(), 121) << "Off and CC 0 to 119";

    list.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (pedal.getController(), dravik::MidiPedal::off);
    // Off is item 0 and the controllers follow from CC 0, so item 2 is CC 1.
    list.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (pedal.getController(), 1);

    learn.setToggleState (true, juce::sendNotificationSync);
    learn.onClick();
    EXPECT_TRUE (pedal.isLearning());

    // The audio thread learns CC 74; the next tick shows it.
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 20), 0);
    processor.processBlock (buffer, midi);
    tick();

    EXPECT_FALSE (learn.getToggleState());
    EXPECT_EQ (list.getText(), "CC 74 Sound Brightness");
}

// Learn waits for the next controller only while the musician is learning: choosing by hand,
// closing the window or restoring a project ends it, so a stray controller (a mod wheel)
// cannot silently replace the pedal's controller afterwards.
TEST_F (EditorDrivers, LearnEndsWhenTheMusicianChoosesClosesOrRestores)
{
    // Saved before any case changes the controller, so restoring it brings back the one the
    // processor started with.
    juce::MemoryBlock project;
    processor.getStateInformation (project);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        // None of these may be 1: the mod wheel sent afterwards is CC 1, and that value has to
        // mean that Learn was still listening.
        int controllerAfter;
    };
    // The list is looked up inside each action, when it runs, because closing the window destroys
    // its controls and a reference taken here would outlive them. Item ids are the controller
    // number plus 2, so CC 7 has id 9; JUCE keeps id 0 for "nothing selected".
    const Case cases[] = {
        { "picking CC 7 from the list",
          [&] { control<juce::ComboBox> ("midiPedalBox").setSelectedId (7 + 2, juce::sendNotificationSync); }, 7 },
        { "picking Off from the list",
          [&] { control<juce::ComboBox> ("midiPedalBox").setSelectedItemIndex (0, juce::sendNotificationSync); },
          dravik::MidiPedal::off },
        { "opening the list and picking the controller already chosen",
          [&]
          {
              // The list opens as a click opens it; picking the same item changes nothing.
              control<ControllerList> ("midiPedalBox").onOpen();
          },
          dravik::MidiPedal::expressionController },
        { "closing the window", [&] { window.reset(); }, dravik::MidiPedal::expressionController },
        { "restoring a project", [&] { processor.setStateInformation (project.getData(), (int) project.getSize()); },
          dravik::MidiPedal::expressionController },
    };

    processor.prepareToPlay (48000.0, 64);
    auto& pedal = processor.getMidiPedal();

    for (const auto& c : cases)
    {
        // The case that closes the window leaves none for the next one.
        if (window == nullptr)
            reopen();

        // The cases before may have left CC 7 or Off, so each starts again from the same
        // controller.
        pedal.setController (dravik::MidiPedal::expressionController);
        auto& learn = control<juce::TextButton> ("learnButton");
        learn.setToggleState (true, juce::sendNotificationSync);
        learn.onClick();
        // Without this, a Learn that never started would pass the check that it has ended.
        ASSERT_TRUE (pedal.isLearning()) << c.what;

        c.act();
        // Read without a tick in between: the action itself has to end the learning, not a later
        // refresh of the window.
        EXPECT_FALSE (pedal.isLearning()) << c.what;

        // The mod wheel moves afterwards.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
        processor.processBlock (buffer, midi);

        EXPECT_EQ (pedal.getController(), c.controllerAfter) << c.what;

        // After the closing case there is no button left to look at.
        if (window != nullptr)
        {
            tick();
            EXPECT_FALSE (control<juce::TextButton> ("learnButton").getToggleState()) << c.what;
        }
    }
}
