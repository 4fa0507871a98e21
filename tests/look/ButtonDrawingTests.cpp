/*
 * Draws text buttons and toggle buttons through dravik::LookAndFeel straight onto an off-screen
 * canvas and checks the resulting pixels. Each test walks a table of cases: it builds a fresh JUCE
 * button, sets its state, draws it on a new canvas, then reads fixed points or searches the image
 * for ink. Where paint is translucent, layered gives the expected result of the listed colours in
 * paint order, and hex turns both sides into text so that a failure prints colour words. The look
 * and feel is declared before the loop, so it outlives the buttons that point to it.
 */
#include <gtest/gtest.h>

#include "look/LookAndFeel.h"
#include "look/Palette.h"
#include "support/TestCanvas.h"

namespace
{
namespace P = dravik::Palette;
using dravik::test::hex;
using dravik::test::layered;
using dravik::test::TestCanvas;
using dravik::test::transparent;

TEST (LookAndFeelButtons, TextButtonFillAndBorderFollowItsState)
{
    struct Case
    {
        const char* name;
        bool on, highlighted, down, enabled;
        juce::uint32 fill, border;
    };

    // A pressed fill is the unpressed one with each channel divided by 1.2 and the fraction
    // dropped: 0x8a is 138, 138 / 1.2 is 115, so 0x73. Disabling keeps red, green and blue and
    // changes only the alpha, to 0x80 for the fill and 0x66 for the border, both on and off.
    const Case cases[] {
        { "off", false, false, false, true, 0xff191b20, 0xff2f333c },
        { "off, mouse over", false, true, false, true, 0xff20232a, 0xff3c414c },
        { "off, pressed", false, false, true, true, 0xff14161a, 0xff2f333c },
        { "off, mouse over, pressed", false, true, true, true, 0xff1a1d23, 0xff3c414c },
        { "on", true, false, false, true, 0xff8a2be2, 0xffb07bff },
        { "on, mouse over changes nothing", true, true, false, true, 0xff8a2be2, 0xffb07bff },
        { "on, pressed", true, true, true, true, 0xff7323bc, 0xffb07bff },
        { "off, disabled", false, false, false, false, 0x80191b20, 0x662f333c },
        { "on, disabled", true, false, false, false, 0x808a2be2, 0x66b07bff },
        { "on, pressed, disabled", true, false, true, false, 0x807323bc, 0x66b07bff },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::TextButton button ("Set Low");
        button.setSize (100, 30);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        TestCanvas canvas (100, 30, 10);
        // Red is passed as the background colour, yet no expected fill derives from it: the fill
        // has to come from the button's state, not from this argument.
        lookAndFeel.drawButtonBackground (canvas.g, button, juce::Colours::red, c.highlighted, c.down);

        EXPECT_EQ (hex (canvas.at (50.0f, 15.0f)), hex (layered ({ juce::Colour (c.fill) }))) << c.name << ": fill";
        // At 10 canvas pixels per unit, y 0.2 lies in the outer part of the border line. Only one
        // layer is expected, so a translucent fill must not show under the border there.
        EXPECT_EQ (hex (canvas.at (50.0f, 0.2f)), hex (layered ({ juce::Colour (c.border) }))) << c.name << ": border";
        EXPECT_EQ (hex (canvas.at (0.0f, 0.0f)), hex (transparent)) << c.name << ": rounded corner";
    }
}

TEST (LookAndFeelButtons, TextButtonCaptionTakesTheButtonsTextColourHalvedWhenDisabled)
{
    struct Case
    {
        const char* name;
        bool on, enabled;
        juce::uint32 text;
    };

    const Case cases[] {
        { "off", false, true, 0xffd6dae0 },
        { "on", true, true, 0xffffffff },
        { "on, disabled", true, false, 0x80ffffff },
        { "off, disabled", false, false, 0x80d6dae0 },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::TextButton button ("HI");
        // The caption colour is looked up through the button, which asks its own look and feel for
        // colours not set on it.
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (100, 30);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        TestCanvas canvas (100, 30, 4);
        lookAndFeel.drawButtonText (canvas.g, button, false, false);

        // Glyph edges are antialiased, so only the most solid pixel can show the caption's colour
        // at its full alpha.
        EXPECT_EQ (hex (dravik::test::mostSolidPixel (canvas.image)), hex (layered ({ juce::Colour (c.text) })))
            << c.name;
    }
}

TEST (LookAndFeelButtons, TickBoxIsCentredInItsAreaWithAnInsetMarkOverAHalo)
{
    struct Point
    {
        float x, y;
    };

    struct Case
    {
        const char* name;
        int height;
        bool ticked, highlighted, enabled;
        Point markCentre, bodyOnly, border, haloOnly;
        juce::Colour mark, body, borderColour, halo;
    };

    const auto glow = P::accent.withAlpha ((juce::uint8) 0x38);
    const auto dimGlow = P::accentDim.withAlpha ((juce::uint8) 0x38);
    const auto dimBorder = P::outline.withAlpha ((juce::uint8) 0x66);

    // The border is stroked over the opaque body, the halo over both.
    // A 24-pixel button: box area 16 x 16 at (3, 4), box side 14 at (4, 5), mark
    // from 7.08 to 14.92 across, halo from 2.5. A 10-pixel button: box side 8 at
    // (4, 1), mark from 5.76 to 10.24 across.
    const Point mark24 { 11.0f, 12.0f }, body24 { 6.0f, 12.0f }, border24 { 4.3f, 12.0f }, halo24 { 3.2f, 12.0f };
    // The mark is inset by 0.22 of the box side: 14 * 0.22 is 3.08, so it starts at 4 + 3.08 =
    // 7.08; with a side of 8 the inset is 1.76 and the start 5.76. The body points sit between
    // that start and the border.
    const Point mark10 { 8.0f, 5.0f }, body10 { 5.3f, 5.0f }, border10 { 4.3f, 5.0f }, halo10 { 3.2f, 5.0f };

    // The disabled, ticked row also has the mouse over it and still expects the plain outline
    // colour, so disabling wins over hovering. Without a tick there is no halo, and the mark's
    // centre shows the body.
    const Case cases[] {
        { "24 px, ticked", 24, true, false, true, mark24, body24, border24, halo24, P::accent,
          layered ({ P::wellBackground, glow }), layered ({ P::outline, glow }), layered ({ glow }) },
        { "24 px, not ticked", 24, false, false, true, mark24, body24, border24, halo24, P::wellBackground,
          P::wellBackground, P::outline, transparent },
        { "24 px, not ticked, mouse over", 24, false, true, true, mark24, body24, border24, halo24, P::wellBackground,
          P::wellBackground, P::outlineHover, transparent },
        { "24 px, ticked, disabled", 24, true, true, false, mark24, body24, border24, halo24, P::accentDim,
          layered ({ P::wellBackground, dimGlow }), layered ({ P::wellBackground, dimBorder, dimGlow }),
          layered ({ dimGlow }) },
        { "24 px, not ticked, disabled", 24, false, false, false, mark24, body24, border24, halo24, P::wellBackground,
          P::wellBackground, layered ({ P::wellBackground, dimBorder }), transparent },
        { "10 px, ticked", 10, true, false, true, mark10, body10, border10, halo10, P::accent,
          layered ({ P::wellBackground, glow }), layered ({ P::outline, glow }), layered ({ glow }) },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::ToggleButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (100, c.height);
        button.setToggleState (c.ticked, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        TestCanvas canvas (100, c.height, 10);
        lookAndFeel.drawToggleButton (canvas.g, button, c.highlighted, false);

        EXPECT_EQ (hex (canvas.at (c.markCentre.x, c.markCentre.y)), hex (c.mark)) << c.name << ": mark";
        EXPECT_EQ (hex (canvas.at (c.bodyOnly.x, c.bodyOnly.y)), hex (c.body)) << c.name << ": body";
        EXPECT_EQ (hex (canvas.at (c.border.x, c.border.y)), hex (c.borderColour)) << c.name << ": border";
        EXPECT_EQ (hex (canvas.at (c.haloOnly.x, c.haloOnly.y)), hex (c.halo)) << c.name << ": halo";
        EXPECT_EQ (hex (canvas.at (c.haloOnly.x - 1.0f, c.haloOnly.y)), hex (transparent)) << c.name << ": outside";
    }
}

// The caption's left edge is the side of the box area plus 7, counted from the button's own left
// edge: 16 + 7 = 23 and 10 + 7 = 17. At a width of 22 nothing is left for text, which the table
// marks with a captionLeft of -1.
TEST (LookAndFeelButtons, ToggleCaptionStartsSevenPixelsPastTheBoxAreaAndHalvesWhenDisabled)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool enabled;
        int pastTheBox, captionLeft;
        juce::uint32 text;
    };

    // pastTheBox: the first column clear of the box and its border.
    const Case cases[] {
        { "24 px high", 100, 24, true, 19, 23, 0xffd6dae0 },
        { "10 px high", 100, 10, true, 13, 17, 0xffd6dae0 },
        { "24 px high, disabled", 100, 24, false, 19, 23, 0x80d6dae0 },
        { "narrower than box and gap: no caption", 22, 24, true, 19, -1, 0x00000000 },
    };

    constexpr int scale = 4;
    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::ToggleButton button ("HI");
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (c.width, c.height);
        button.setEnabled (c.enabled);

        // The canvas stays 100 wide even for the 22-pixel button, so a caption running past the
        // button would still be found.
        TestCanvas canvas (100, c.height, scale);
        lookAndFeel.drawToggleButton (canvas.g, button, false, false);
        // Columns are counted in canvas pixels, hence the factor. The toggle must stay unticked: a
        // halo starting at 2.5 around a centre of 11 would reach 19.5 and count as ink in column
        // 19.
        const auto inkFrom = dravik::test::firstInkColumn (canvas.image, c.pastTheBox * scale);

        if (c.captionLeft < 0)
        {
            EXPECT_EQ (inkFrom, -1) << c.name;
            continue;
        }

        // A glyph starts at most a few pixels after its origin, whatever the typeface.
        EXPECT_GE (inkFrom, c.captionLeft * scale) << c.name;
        EXPECT_LT (inkFrom, (c.captionLeft + 3) * scale) << c.name;
        EXPECT_EQ (hex (dravik::test::mostSolidPixel (canvas.image, c.pastTheBox * scale)),
                   hex (layered ({ juce::Colour (c.text) })))
            << c.name;
    }
}
} // namespace
