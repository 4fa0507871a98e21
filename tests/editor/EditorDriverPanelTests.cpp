#include "support/EditorFixture.h"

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
            const auto bounds = editor().getLocalArea (&shown, shown.getLocalBounds());
            EXPECT_TRUE (shown.isVisible()) << id;
            EXPECT_TRUE (windowArea.contains (bounds)) << id << " " << bounds.toString();
            EXPECT_GE (bounds.getY(), highFreqRow.getBottom()) << id << " sits below the frequency range";
        }
        for (const auto* id : c.hidden)
            EXPECT_FALSE (control (id).isVisible()) << id;
    }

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
