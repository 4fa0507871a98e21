// Engaging in the window: the cell under "Depth" shows what the chosen mode needs, the switch's
// controller is chosen or learnt there, and the lamp beside the pedal shows what plays.

#include "support/EditorFixture.h"

#include "look/Palette.h"

using EditorEngage = EditorTest;

namespace ids = dravik::ids;

TEST_F (EditorEngage, TheCellUnderDepthShowsWhatTheChosenModeNeeds)
{
    struct Case
    {
        float mode;
        std::vector<const char*> shown, hidden;
    };
    // Modes 2 and 3 need the same two controls, so the step between them must leave the cell as it
    // is, while the step from 1 to 2 swaps one pair for the other. Each case names all four
    // controls, which catches one left over from the mode before.
    const Case cases[] = {
        { 0.0f, {}, { "thresholdBar", "offDelayBar", "switchBox", "switchLearnButton" } },
        { 1.0f, { "thresholdBar", "offDelayBar" }, { "switchBox", "switchLearnButton" } },
        { 2.0f, { "switchBox", "switchLearnButton" }, { "thresholdBar", "offDelayBar" } },
        { 3.0f, { "switchBox", "switchLearnButton" }, { "thresholdBar", "offDelayBar" } },
    };

    auto& panel = control ("engagePanel");
    // The cell is measured once, in the editor's coordinates, and has to hold the controls of
    // every mode.
    const auto cell = editor().getLocalArea (&panel, panel.getLocalBounds());

    for (const auto& c : cases)
    {
        automate (ids::engageMode, c.mode);
        tick();

        EXPECT_EQ (control<juce::ComboBox> ("engageBox").getSelectedItemIndex(), (int) c.mode);
        for (const auto* id : c.shown)
        {
            auto& shown = control (id);
            const auto bounds = editor().getLocalArea (&shown, shown.getLocalBounds());
            EXPECT_TRUE (shown.isVisible()) << id;
            EXPECT_TRUE (cell.contains (bounds)) << id << " " << bounds.toString() << " in " << cell.toString();
        }
        for (const auto* id : c.hidden)
            EXPECT_FALSE (control (id).isVisible()) << id;
    }

    EXPECT_EQ (editor().getWidth(), 560);
    EXPECT_EQ (editor().getHeight(), 560);
}

// The switch's controller comes from its list or from Learn; one Learn at a time, and none once
// the window is closed.
TEST_F (EditorEngage, TheSwitchIsChosenOrLearntAndOnlyOneLearnListens)
{
    automate (ids::engageMode, 3.0f);
    tick();
    auto& footswitch = processor.getFootswitch();
    auto& pedal = processor.getMidiPedal();

    // As in the pedal's list, an item's id is the controller number plus 2.
    control<juce::ComboBox> ("switchBox").setSelectedId (80 + 2, juce::sendNotificationSync);
    EXPECT_EQ (footswitch.getController(), 80);

    auto& switchLearn = control<juce::TextButton> ("switchLearnButton");
    auto& pedalLearn = control<juce::TextButton> ("learnButton");

    // The two Learns are started in the order pedal, switch, pedal, so that each is seen to end
    // the other.
    pedalLearn.setToggleState (true, juce::sendNotificationSync);
    pedalLearn.onClick();
    ASSERT_TRUE (pedal.isLearning());

    switchLearn.setToggleState (true, juce::sendNotificationSync);
    switchLearn.onClick();
    EXPECT_TRUE (footswitch.isLearning());
    EXPECT_FALSE (pedal.isLearning()) << "the switch's Learn ends the pedal's";

    pedalLearn.setToggleState (true, juce::sendNotificationSync);
    pedalLearn.onClick();
    EXPECT_TRUE (pedal.isLearning());
    EXPECT_FALSE (footswitch.isLearning()) << "the pedal's Learn ends the switch's";

    // Learning is started once more so that closing the window has something to end. The tick must
    // leave the button lit, since no controller has arrived yet.
    switchLearn.setToggleState (true, juce::sendNotificationSync);
    switchLearn.onClick();
    tick();
    EXPECT_TRUE (switchLearn.getToggleState());
    // This destroys the window's controls, so switchLearn and pedalLearn must not be used from
    // here on. The footswitch belongs to the processor and can still be asked.
    window.reset();
    EXPECT_FALSE (footswitch.isLearning()) << "a closed window learns nothing";
}

// The lamp beside the pedal is lit while the wah plays and dark while the footswitch has it off.
TEST_F (EditorEngage, TheLampBesideThePedalShowsWhetherTheWahPlays)
{
    const auto lampColour = [this]
    {
        // The tick comes first so that the picture shows the processor's present state. The
        // snapshot covers the whole editor from its top left corner, so the lamp's position in the
        // editor is also its pixel in the image.
        tick();
        const auto image = editor().createComponentSnapshot (editor().getLocalBounds());
        return image.getPixelAt (EditorProbe::lampBounds (editor()).getCentreX(),
                                 EditorProbe::lampBounds (editor()).getCentreY());
    };

    // An empty rectangle would still have a centre, and the colour read there would not be the
    // lamp's.
    ASSERT_FALSE (EditorProbe::lampBounds (editor()).isEmpty());
    EXPECT_EQ (lampColour(), dravik::Palette::accent);

    automate (ids::engageMode, 3.0f);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // The test chooses no controller for the footswitch, so it relies on CC 64 being the one it
    // starts with. A single press, value 127, is enough to turn the wah off in this mode.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    processor.processBlock (buffer, midi);
    // Settles that the processor is off before the lamp is read, so a failure below points to the
    // window.
    ASSERT_FALSE (processor.isEngaged());

    EXPECT_NE (lampColour(), dravik::Palette::accent);
}
