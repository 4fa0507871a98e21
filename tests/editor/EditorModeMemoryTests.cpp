/*
 * Checks the memory that gives each mode its own Pedal Low, Pedal High, Invert and Output. The
 * window notices a mode change in its timer tick: it stores the four settings in force under the
 * mode it leaves, as properties of the parameter state, and recalls those of the mode it enters if
 * there are any. The order of automate, clear and tick therefore decides what a test sees, and a
 * change without a tick goes unnoticed. The tests also cover the frequency range, which is live
 * only in Manual, and states saved, restored or damaged.
 */
#include "support/EditorFixture.h"

#include "look/Palette.h"

namespace
{
namespace ids = dravik::ids;

// Values of the mode parameter, which also appear as the number in the memory keys.
constexpr int kingston = 0, chicago = 1, seattle = 2, manual = 3;

/** One remembered setting with the values the scenarios give it in two modes. */
struct Slot
{
    // Last part of the property name in the saved state, so changing one here means that states
    // already saved no longer match.
    const char* keySuffix;
    const char* parameterId;
    float kingstonValue;
    float manualValue;
};

// The two values differ in every row, so a check can tell which mode's settings are in force.
const Slot slots[] = {
    { "plow", ids::pedalLow, 0.2f, 0.4f },
    { "phigh", ids::pedalHigh, 0.9f, 0.6f },
    { "inv", ids::invert, 1.0f, 0.0f },
    { "out", ids::output, -3.0f, 5.0f },
};

// Builds the property name for one setting of one mode: Manual and the first slot give "m3_plow".
juce::String key (int mode, const Slot& slot)
{
    return "m" + juce::String (mode) + "_" + slot.keySuffix;
}
} // namespace

/** A window that has seen its first tick in "Kingston" with the Kingston settings in force. */
class EditorModeMemory : public EditorTest
{
protected:
    void SetUp() override
    {
        // The settings go in before the first tick. That tick only takes note of the mode, so the
        // next change of mode is the first one that stores anything.
        setSlots (&Slot::kingstonValue);
        tick();
    }

    // The pointer to member picks the column of the table, so the same loop applies either the
    // Kingston or the Manual values.
    void setSlots (float Slot::*which)
    {
        for (const auto& slot : slots)
            automate (slot.parameterId, slot.*which);
    }

    void switchModeAndTick (int mode)
    {
        automate (ids::mode, (float) mode);
        // Cleared between the change of mode and the tick, so that host.heard then holds only what
        // the tick itself sent.
        host.heard.clear();
        tick();
    }

    void expectSlotsHold (float Slot::*which, const char* context)
    {
        for (const auto& slot : slots)
            EXPECT_NEAR (value (slot.parameterId), slot.*which, 1.0e-6) << context << ": " << slot.parameterId;
    }

    void expectMemoryHolds (int mode, float Slot::*which)
    {
        for (const auto& slot : slots)
        {
            // Holds only for entries written by a tick. An entry read back from a saved state is
            // text, as XML attributes are, and would fail the isDouble check although it converts
            // to the right number.
            const auto stored = memory (key (mode, slot));
            EXPECT_TRUE (stored.isDouble()) << key (mode, slot);
            EXPECT_NEAR ((double) stored, slot.*which, 1.0e-6) << key (mode, slot);
        }
    }

    void expectFrequencyRangeShown (bool enabled)
    {
        // The dimmed caption has alpha 0x66, which is 102 of 255 or 40 % opaque.
        const auto caption = enabled ? dravik::Palette::textPrimary : juce::Colour (0x66d6dae0);

        for (auto* name : { "lowFreqSlider", "highFreqSlider" })
            EXPECT_EQ (control (name).isEnabled(), enabled) << name;

        for (auto* name : { "lowFreqLabel", "highFreqLabel" })
            EXPECT_EQ (control (name).findColour (juce::Label::textColourId), caption) << name;
    }
};

//==============================================================================
TEST_F (EditorTest, FirstTickOfANewInstanceChangesNothingAndShowsTheRangeOnlyInManual)
{
    struct Case
    {
        int mode;
        bool rangeEnabled;
    };

    const Case cases[] = { { kingston, false }, { chicago, false }, { seattle, false }, { manual, true } };

    for (const auto& c : cases)
    {
        // The mode changes before the window is reopened, and the old window gets no tick in
        // between. With one, it would store the settings of the mode it left, and the check for an
        // empty memory would fail from the second case on.
        automate (ids::mode, (float) c.mode);
        reopen();

        // Until the first tick both range sliders are live and drawn in the look's label colour.
        EXPECT_TRUE (control ("lowFreqSlider").isEnabled());
        EXPECT_EQ (control ("lowFreqLabel").findColour (juce::Label::textColourId), dravik::Palette::textPrimary);

        // Taken after reopening, so the comparison covers the tick alone.
        const auto before = allValues();
        host.heard.clear();
        tick();

        EXPECT_EQ (allValues(), before) << "mode " << c.mode;
        EXPECT_TRUE (host.heard.empty()) << "mode " << c.mode;
        EXPECT_TRUE (memoryKeys().isEmpty()) << memoryKeys().joinIntoString (" ");

        const auto caption = c.rangeEnabled ? dravik::Palette::textPrimary : juce::Colour (0x66d6dae0);

        for (auto* name : { "lowFreqSlider", "highFreqSlider" })
            EXPECT_EQ (control (name).isEnabled(), c.rangeEnabled) << name << " in mode " << c.mode;

        for (auto* name : { "lowFreqLabel", "highFreqLabel" })
            EXPECT_EQ (control (name).findColour (juce::Label::textColourId), caption) << name << " in mode " << c.mode;
    }
}

TEST_F (EditorModeMemory, LeavingKingstonStoresItsSettingsAndOpensTheRange)
{
    switchModeAndTick (manual);

    expectMemoryHolds (kingston, &Slot::kingstonValue);

    // Compared exactly, unlike above: 0.2f widens to about 0.200000003, and that is what must be
    // stored, not the decimal 0.2.
    for (const auto& slot : slots)
        EXPECT_EQ ((double) memory (key (kingston, slot)), (double) value (slot.parameterId))
            << "stored as the double of the float";

    expectSlotsHold (&Slot::kingstonValue, "a first visit to Manual keeps the settings");
    expectFrequencyRangeShown (true);
}

TEST_F (EditorModeMemory, ReturningToKingstonRecallsItsSettingsAndTellsTheHost)
{
    switchModeAndTick (manual);
    // Changed while Manual is already in force, so the tick that follows finds no change of mode
    // and leaves the new values alone. They reach the memory only when Manual is left.
    setSlots (&Slot::manualValue);
    tick();

    switchModeAndTick (kingston);

    expectMemoryHolds (manual, &Slot::manualValue);
    expectSlotsHold (&Slot::kingstonValue, "back in Kingston");
    expectFrequencyRangeShown (false);

    // A recall has to go through the host like any other change, or its automation and display
    // would keep the old values.
    for (const auto& slot : slots)
    {
        ASSERT_TRUE (hostHeard (slot.parameterId)) << slot.parameterId;
        EXPECT_NEAR (heardValue (slot.parameterId), parameter (slot.parameterId).convertTo0to1 (slot.kingstonValue),
                     1.0e-6)
            << slot.parameterId;
    }
}

TEST_F (EditorModeMemory, AFirstVisitKeepsTheSettingsInForce)
{
    switchModeAndTick (chicago);

    expectSlotsHold (&Slot::kingstonValue, "first visit to Chicago");
    expectMemoryHolds (kingston, &Slot::kingstonValue);
    // Entries are written when a mode is left, so entering Chicago for the first time creates
    // none.
    EXPECT_FALSE (processor.parameters.state.hasProperty ("m1_plow"));

    for (const auto& slot : slots)
        EXPECT_FALSE (hostHeard (slot.parameterId)) << slot.parameterId;
}

TEST_F (EditorModeMemory, SeveralChangesWithinOneTickCountAsOneFromTheOldModeToTheNew)
{
    auto& state = processor.parameters.state;

    for (const auto& slot : slots)
    {
        // Chicago gets 11.0 as a marker. If the tick treated Chicago as visited, the marker would
        // be either recalled or overwritten, and a check below would fail.
        state.setProperty (juce::Identifier (key (chicago, slot)), 11.0, nullptr);
        state.setProperty (juce::Identifier (key (seattle, slot)), (double) slot.manualValue, nullptr);
    }

    // No tick follows this change, so the window goes straight from Kingston to Seattle.
    automate (ids::mode, (float) chicago);
    switchModeAndTick (seattle);

    expectMemoryHolds (kingston, &Slot::kingstonValue);
    expectSlotsHold (&Slot::manualValue, "recalled from Seattle");

    for (const auto& slot : slots)
        EXPECT_EQ ((double) memory (key (chicago, slot)), 11.0) << "Chicago's memory is untouched";
}

// A damaged or foreign save may hold a memory entry that is no number: recalling it would
// set the parameter to not-a-number.
TEST_F (EditorModeMemory, AMemoryEntryThatIsNoNumberIsNotRecalled)
{
    auto& state = processor.parameters.state;

    // Given as text, the form an entry has after a state is read from XML. JUCE's conversion to
    // double reads "nan" as not-a-number.
    for (const auto& slot : slots)
        state.setProperty (juce::Identifier (key (seattle, slot)), "nan", nullptr);

    switchModeAndTick (seattle);

    expectSlotsHold (&Slot::kingstonValue, "nothing recalled from Seattle");
}

TEST_F (EditorModeMemory, TheMemorySurvivesASavedAndRestoredState)
{
    switchModeAndTick (manual);
    // Manual is not left before saving, so the saved state remembers Kingston only, while Manual's
    // values are the parameters themselves.
    setSlots (&Slot::manualValue);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    ZelmarAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    // Declared after its processor and so destroyed before it, as JUCE requires of an editor.
    const auto restoredWindow = openWindow (restored);
    auto& restoredEditor = dynamic_cast<ZelmarAudioProcessorEditor&> (*restoredWindow);

    // The new window must first see Manual; without this tick it would meet Kingston as its first
    // mode and store nothing for Manual.
    EditorProbe::tick (restoredEditor);
    dravik::test::setReal (restored, ids::mode, (float) kingston);
    EditorProbe::tick (restoredEditor);

    for (const auto& slot : slots)
    {
        EXPECT_NEAR (restored.parameters.getRawParameterValue (slot.parameterId)->load(), slot.kingstonValue, 1.0e-6)
            << slot.parameterId;
        EXPECT_NEAR ((double) restored.parameters.state[juce::Identifier (key (manual, slot))], slot.manualValue,
                     1.0e-6)
            << slot.parameterId;
    }
}

TEST_F (EditorModeMemory, AStateRestoredWithTheWindowOpenKeepsItsSettingsAndItsMemory)
{
    ZelmarAudioProcessor preset;
    dravik::test::setReal (preset, ids::mode, (float) seattle);

    for (const auto& slot : slots)
    {
        dravik::test::setReal (preset, slot.parameterId, slot.manualValue);
        // Written by hand, since this processor has no window to fill its memory. 0.5 differs from
        // every Kingston value in the table.
        preset.parameters.state.setProperty (juce::Identifier (key (kingston, slot)), 0.5, nullptr);
    }

    juce::MemoryBlock blob;
    preset.getStateInformation (blob);
    // The open window last saw Kingston and now finds Seattle. It must not take this for a
    // player's change, or it would store the restored settings as Kingston's and overwrite the
    // 0.5.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    host.heard.clear();
    tick();

    expectSlotsHold (&Slot::manualValue, "as restored");
    EXPECT_TRUE (host.heard.empty());

    for (const auto& slot : slots)
        EXPECT_EQ ((double) memory (key (kingston, slot)), 0.5) << "the restored Kingston memory stays";

    switchModeAndTick (kingston);

    expectMemoryHolds (seattle, &Slot::manualValue);

    // Not every parameter can hold 0.5, the on/off Invert for one, so the expected value takes the
    // same way through the parameter's range.
    for (const auto& slot : slots)
        EXPECT_NEAR (value (slot.parameterId),
                     parameter (slot.parameterId).convertFrom0to1 (parameter (slot.parameterId).convertTo0to1 (0.5f)),
                     1.0e-6)
            << slot.parameterId;
}

TEST_F (EditorModeMemory, ClosingAndReopeningGivesAFreshWindowThatRecallsTheCurrentModesMemory)
{
    // Kingston now has a memory of its own, which the new window's first tick applies.
    switchModeAndTick (manual);
    switchModeAndTick (kingston);

    // Closed before the parameters move, so the old window has no part in what follows.
    window.reset();
    automate (ids::pedalLow, 0.5f);
    automate (ids::position, 0.8f);
    automate (ids::elecIron, 0.25f);
    processor.effectivePosition = 0.9f;
    window = openWindow (processor);

    // -1 stands for no mode seen yet.
    EXPECT_EQ (EditorProbe::lastModeIndex (editor()), -1);
    EXPECT_NEAR (control<juce::Slider> ("pedalLowSlider").getValue(), 0.5, 1.0e-6);
    EXPECT_NEAR (control<juce::Slider> ("pedalSlider").getValue(), 0.8, 1.0e-6);
    EXPECT_NEAR (control<juce::Slider> ("electronicsKnobs[0]").getValue(), 0.25, 1.0e-6);
    EXPECT_TRUE (control<juce::Button> ("invertToggle").getToggleState());

    // Until its first tick the new window's meter shows the pedal half way.
    const auto image = editor().createComponentSnapshot (editor().getLocalBounds());
    // Half of the meter's 118 rows is 59, and 192 + 59 = 251, so row 251 is the first filled one
    // and 249 is still background. The 0.9 set above is not shown before a tick.
    EXPECT_EQ (image.getPixelAt (150, 251), dravik::Palette::accent);
    EXPECT_EQ (image.getPixelAt (150, 249), juce::Colour (0xff0e0820));

    host.heard.clear();
    tick();

    EXPECT_NEAR (value (ids::pedalLow), 0.2f, 1.0e-6) << "Kingston's remembered Pedal Low is back";
    EXPECT_TRUE (hostHeard (ids::pedalLow));
    EXPECT_NEAR (value (ids::elecIron), 0.25f, 1.0e-6) << "settings outside the memory stay";
}
