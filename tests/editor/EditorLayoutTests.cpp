/*
 * Checks the plug-in window against fixed tables: where its controls sit, which captions and
 * styles they carry, how they are bound to parameters, and what the two capture buttons do. The
 * three aliases all stand for EditorTest, so they only give the tests separate suite names. The
 * layout and caption tests just read the window. The binding and capture tests change parameters
 * through automate or through a control, then compare the value held with the one the host was
 * told. Since host.heard gathers notifications, those tests clear it right before the action they
 * judge.
 */
#include "support/EditorFixture.h"

#include "look/Palette.h"

using EditorLayout = EditorTest;
using EditorBindings = EditorTest;
using EditorPedalCapture = EditorTest;

namespace
{
// Writes the rectangle as "x y width height", so that a failed comparison shows four readable
// numbers, as in "142 192 20 118".
juce::String boundsText (juce::Rectangle<int> r)
{
    return r.toString();
}

// Reads a control on the scale of its parameter's real value, whatever its class: a slider's
// value, a combo box's selected index, or 1 and 0 for a button that is on or off. One table row
// and one comparison can then serve the sliders, the mode box and the Invert toggle alike.
double controlValue (juce::Component& control)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return slider->getValue();

    // The index counts from 0, as the mode parameter does, while the item ids count from 1. It is
    // -1 when nothing is selected.
    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        return box->getSelectedItemIndex();

    // The cast is to a reference, so a control of any other class ends the test with std::bad_cast
    // instead of being read as 0.
    return dynamic_cast<juce::Button&> (control).getToggleState() ? 1.0 : 0.0;
}

/** Moves a control as the player does: the change goes out at once, as from a mouse. */
void moveControl (juce::Component& control, double newValue)
{
    // JUCE notifies only when the value really changes, so a caller that waits for a notification
    // must pass a value the control does not already show. For a button, anything above 0.5 means
    // on.
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        slider->setValue (newValue, juce::sendNotificationSync);
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        box->setSelectedItemIndex ((int) newValue, juce::sendNotificationSync);
    else
        dynamic_cast<juce::Button&> (control).setToggleState (newValue > 0.5, juce::sendNotificationSync);
}
} // namespace

//==============================================================================
TEST_F (EditorLayout, EveryControlSitsWhereTheFixedWindowPlacesIt)
{
    struct Case
    {
        const char* control;
        // Relative to the control's parent, as Component::getBounds gives them.
        juce::Rectangle<int> bounds;
    };

    // The electronics form a grid of columns 92 wide and rows 109 high, starting at (178, 94).
    // Label i in a row starts at 178 + 92 * i, and its knob sits 3 further in and 15 further down:
    // label 1 at (270, 94) has its knob at (273, 109). The seven knobs leave the last place of the
    // second row free, and engagePanel takes it.
    const Case cases[] = {
        { "modeLabel", { 12, 38, 52, 26 } },
        { "modeBox", { 64, 38, 160, 26 } },
        { "outputLabel", { 12, 74, 150, 16 } },
        { "outputSlider", { 48, 90, 78, 78 } },
        { "pedalLabel", { 12, 174, 150, 16 } },
        { "pedalSlider", { 12, 190, 120, 122 } },
        { "electronicsHeader", { 178, 74, 370, 18 } },
        { "electronicsLabels[0]", { 178, 94, 92, 14 } },
        { "electronicsLabels[1]", { 270, 94, 92, 14 } },
        { "electronicsLabels[2]", { 362, 94, 92, 14 } },
        { "electronicsLabels[3]", { 454, 94, 92, 14 } },
        { "electronicsLabels[4]", { 178, 203, 92, 14 } },
        { "electronicsLabels[5]", { 270, 203, 92, 14 } },
        { "electronicsLabels[6]", { 362, 203, 92, 14 } },
        { "electronicsKnobs[0]", { 181, 109, 86, 93 } },
        { "electronicsKnobs[1]", { 273, 109, 86, 93 } },
        { "electronicsKnobs[2]", { 365, 109, 86, 93 } },
        { "electronicsKnobs[3]", { 457, 109, 86, 93 } },
        { "electronicsKnobs[4]", { 181, 218, 86, 93 } },
        { "electronicsKnobs[5]", { 273, 218, 86, 93 } },
        { "electronicsKnobs[6]", { 365, 218, 86, 93 } },
        { "engagePanel", { 457, 204, 88, 107 } },
        { "pedalHighLabel", { 12, 322, 80, 26 } },
        { "pedalHighSlider", { 96, 322, 364, 26 } },
        { "setHighButton", { 464, 322, 84, 26 } },
        { "pedalLowLabel", { 12, 354, 80, 26 } },
        { "pedalLowSlider", { 96, 354, 364, 26 } },
        { "setLowButton", { 464, 354, 84, 26 } },
        { "invertToggle", { 12, 386, 120, 26 } },
        { "lowFreqLabel", { 12, 418, 80, 26 } },
        { "lowFreqSlider", { 96, 418, 448, 26 } },
        { "highFreqLabel", { 12, 450, 80, 26 } },
        { "highFreqSlider", { 96, 450, 448, 26 } },
    };

    EXPECT_EQ (boundsText (editor().getBounds()), "0 0 560 560");
    EXPECT_FALSE (editor().isResizable());
    // The lamp is centred over the meter: 142 + 20 / 2 and 146 + 12 / 2 both give 152. It ends at
    // row 188, four above the top of the meter.
    EXPECT_EQ (boundsText (EditorProbe::meterBounds (editor())), "142 192 20 118");
    EXPECT_EQ (boundsText (EditorProbe::lampBounds (editor())), "146 176 12 12");

    for (const auto& c : cases)
        EXPECT_EQ (boundsText (control (c.control).getBounds()), boundsText (c.bounds)) << c.control;
}

TEST_F (EditorLayout, ControlsCarryTheirCaptionsAndStyles)
{
    struct Caption
    {
        const char* label;
        const char* text;
        juce::Justification justification;
    };

    const Caption captions[] = {
        { "modeLabel", "Mode", juce::Justification::centredLeft },
        { "pedalLabel", "Pedal", juce::Justification::centred },
        { "outputLabel", "Output", juce::Justification::centred },
        { "pedalLowLabel", "Pedal Low", juce::Justification::centredLeft },
        { "pedalHighLabel", "Pedal High", juce::Justification::centredLeft },
        { "lowFreqLabel", "Low Freq", juce::Justification::centredLeft },
        { "highFreqLabel", "High Freq", juce::Justification::centredLeft },
        { "electronicsHeader", "ELECTRONICS", juce::Justification::centredLeft },
        { "electronicsLabels[0]", "Iron", juce::Justification::centred },
        { "electronicsLabels[1]", "Sag", juce::Justification::centred },
        { "electronicsLabels[2]", "Presence", juce::Justification::centred },
        { "electronicsLabels[3]", "Depth", juce::Justification::centred },
        { "electronicsLabels[4]", "Air", juce::Justification::centred },
        { "electronicsLabels[5]", "Glow", juce::Justification::centred },
        { "electronicsLabels[6]", "Shush", juce::Justification::centred },
    };

    for (const auto& c : captions)
    {
        auto& label = control<juce::Label> (c.label);
        EXPECT_EQ (label.getText(), c.text) << c.label;
        EXPECT_EQ (label.getJustificationType(), c.justification) << c.label;
    }

    // Of the captions checked here, this is the only one whose colour is fixed too.
    EXPECT_EQ (control<juce::Label> ("electronicsHeader").findColour (juce::Label::textColourId),
               dravik::Palette::accent);

    struct Style
    {
        const char* slider;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition textBox;
        int textBoxWidth, textBoxHeight;
    };

    // The first and the last knob stand for all seven; the other sliders are each listed.
    const Style styles[] = {
        { "pedalSlider", juce::Slider::LinearVertical, juce::Slider::TextBoxBelow, 60, 16 },
        { "outputSlider", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 70, 16 },
        { "pedalLowSlider", juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, 18 },
        { "pedalHighSlider", juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, 18 },
        { "lowFreqSlider", juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, 18 },
        { "highFreqSlider", juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, 18 },
        { "electronicsKnobs[0]", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 58, 15 },
        { "electronicsKnobs[6]", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 58, 15 },
    };

    for (const auto& s : styles)
    {
        auto& slider = control<juce::Slider> (s.slider);
        EXPECT_EQ (slider.getSliderStyle(), s.style) << s.slider;
        EXPECT_EQ (slider.getTextBoxPosition(), s.textBox) << s.slider;
        EXPECT_EQ (slider.getTextBoxWidth(), s.textBoxWidth) << s.slider;
        EXPECT_EQ (slider.getTextBoxHeight(), s.textBoxHeight) << s.slider;
        EXPECT_TRUE (slider.isTextBoxEditable()) << s.slider;
    }

    EXPECT_EQ (control<juce::Button> ("setLowButton").getButtonText(), "Set Low");
    EXPECT_EQ (control<juce::Button> ("setHighButton").getButtonText(), "Set High");
    EXPECT_EQ (control<juce::Button> ("invertToggle").getButtonText(), "Invert");

    auto& modeBox = control<juce::ComboBox> ("modeBox");
    // An ASSERT, because the loop below reads four items and would be meaningless with fewer.
    ASSERT_EQ (modeBox.getNumItems(), 4);

    for (int i = 0; i < 4; ++i)
    {
        // The texts are compared with the parameter's own list, so renaming a mode there needs no
        // change here, but the order of the items must match the parameter's values.
        EXPECT_EQ (modeBox.getItemText (i), parameter (dravik::ids::mode).getAllValueStrings()[i]);
        // JUCE keeps id 0 for "nothing selected", so item i has the id i + 1.
        EXPECT_EQ (modeBox.getItemId (i), i + 1);
    }
}

//==============================================================================
TEST_F (EditorBindings, EveryControlFollowsItsParameterAndMovesIt)
{
    struct Case
    {
        const char* control;
        const char* parameterId;
        float fromHost;    // real value the host automates to; the control must show it
        float fromControl; // value the player sets on the control; the parameter must take it
    };

    // In each row the two values differ, so the second step always moves the control and a stale
    // value from the first step cannot pass. For the mode box they are item indices, for the
    // toggle 1 is on and 0 is off.
    const Case cases[] = {
        { "pedalSlider", dravik::ids::position, 0.3f, 0.7f },
        { "outputSlider", dravik::ids::output, -3.0f, 4.5f },
        { "pedalLowSlider", dravik::ids::pedalLow, 0.2f, -0.1f },
        { "pedalHighSlider", dravik::ids::pedalHigh, 0.9f, 1.1f },
        { "lowFreqSlider", dravik::ids::wahLow, 440.0f, 800.0f },
        { "highFreqSlider", dravik::ids::wahHigh, 3000.0f, 1200.0f },
        { "electronicsKnobs[0]", dravik::ids::elecIron, 0.25f, -0.5f },
        { "electronicsKnobs[1]", dravik::ids::elecSag, -0.75f, 0.5f },
        { "electronicsKnobs[2]", dravik::ids::elecPresence, 2.5f, -4.0f },
        { "electronicsKnobs[3]", dravik::ids::elecDepth, -1.5f, 6.0f },
        { "electronicsKnobs[4]", dravik::ids::elecAir, 3.0f, 1.5f },
        { "electronicsKnobs[5]", dravik::ids::elecGlow, 0.4f, 0.75f },
        { "electronicsKnobs[6]", dravik::ids::hush, 0.6f, 0.2f },
        { "modeBox", dravik::ids::mode, 2.0f, 3.0f },
        { "invertToggle", dravik::ids::invert, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto& target = control (c.control);

        // First direction: the host moves the parameter and the control has to follow.
        automate (c.parameterId, c.fromHost);
        EXPECT_NEAR (controlValue (target), c.fromHost, 1.0e-4) << c.control;

        // Drops what the automation above may have left, so that a notification found below comes
        // from the control.
        host.heard.clear();
        moveControl (target, c.fromControl);
        EXPECT_NEAR (value (c.parameterId), c.fromControl, 1.0e-4) << c.control;
        // Stops here if the host heard nothing, since there would be no heard value to compare.
        ASSERT_TRUE (hostHeard (c.parameterId)) << c.control;
        // The host is told the normalised value from 0 to 1, not the real one, hence the
        // conversion before comparing.
        EXPECT_NEAR (heardValue (c.parameterId), parameter (c.parameterId).convertTo0to1 (c.fromControl), 1.0e-6)
            << c.control;
    }

    automate (dravik::ids::mode, 3.0f);
    EXPECT_EQ (control<juce::ComboBox> ("modeBox").getText(), "Manual");
}

//==============================================================================
TEST_F (EditorPedalCapture, SetLowAndSetHighCopyThePedalAndTellTheHostAtOnce)
{
    struct Case
    {
        const char* button;
        const char* capturedId;
        const char* untouchedId;
    };

    const Case cases[] = {
        { "setLowButton", dravik::ids::pedalLow, dravik::ids::pedalHigh },
        { "setHighButton", dravik::ids::pedalHigh, dravik::ids::pedalLow },
    };

    for (const auto& c : cases)
    {
        // Both ends are set anew for each button, because the first pass leaves Pedal Low at the
        // pedal's 0.3. The pedal lies away from 0 and 1, so a copy into either end is visible.
        automate (dravik::ids::pedalLow, 0.0f);
        automate (dravik::ids::pedalHigh, 1.0f);
        automate (dravik::ids::position, 0.3f);
        // Read back rather than taken as 0.3, so that the exact comparisons below also hold if the
        // parameter rounds what it is given.
        const auto pedal = value (dravik::ids::position);
        const auto untouched = value (c.untouchedId);

        host.heard.clear();
        // Calls the handler directly, so it has finished before the next line.
        // Button::triggerClick would only post a message and need a running message loop.
        control<juce::Button> (c.button).onClick();

        EXPECT_NEAR (value (c.capturedId), pedal, 1.0e-4) << c.button;
        ASSERT_TRUE (hostHeard (c.capturedId)) << c.button;
        EXPECT_NEAR (heardValue (c.capturedId), parameter (c.capturedId).convertTo0to1 (pedal), 1.0e-6) << c.button;

        // The pedal is the source of the copy: it must neither move nor be reported to the host.
        EXPECT_EQ (value (dravik::ids::position), pedal) << c.button;
        EXPECT_FALSE (hostHeard (dravik::ids::position)) << c.button;
        EXPECT_EQ (value (c.untouchedId), untouched) << c.button;
    }
}
