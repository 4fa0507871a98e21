/*
 * Checks how dravik::LookAndFeel draws combo boxes, popup menu backgrounds and labels, and how it
 * places a combo box's text. The drawing methods are called directly on an off-screen canvas,
 * whose pixels are then compared with palette colours or with the layered result of translucent
 * ones. Fixed points test shapes and fills, while label text is judged by its most solid pixel or
 * by the number of separate bands of ink, which keeps the tests independent of the typeface.
 */
#include <gtest/gtest.h>

#include "look/FontChooser.h"
#include "look/LookAndFeel.h"
#include "look/Palette.h"
#include "support/TestCanvas.h"

#include <optional>
#include <vector>

namespace
{
namespace P = dravik::Palette;
using dravik::test::hex;
using dravik::test::layered;
using dravik::test::TestCanvas;
using dravik::test::transparent;

// A point in the component's own coordinates with the colour wanted there; part only names the
// spot in a failure message.
struct Probe
{
    const char* part;
    float x, y;
    juce::Colour expected;
};

//==============================================================================
TEST (LookAndFeelComboBox, BodyBorderAndDownwardChevronFollowTheEnabledState)
{
    struct Case
    {
        const char* name;
        bool enabled;
        std::vector<Probe> probes;
    };

    // In a 120 x 24 box the chevron runs (101, 9.75), (105, 14.25), (109, 9.75)
    // with a 1.6-pixel round-capped stroke.
    const auto body = P::controlBackground;
    // The body fades when disabled but the chevron does not: it switches to the opaque accentDim,
    // so its probes expect that colour with no layer beneath.
    const auto halfBody = layered ({ P::controlBackground.withMultipliedAlpha (0.5f) });

    // The stroke reaches 0.8 to each side of its path, so the left cap ends at 101 - 0.8 = 100.2
    // and the probe at 99.8 must miss it. Below the tip a round joint ends at 15.05, while a
    // mitred one would reach about 15.45 and touch the probe at 15.3. The point on the left arm is
    // the middle of that segment.
    const Case cases[] {
        { "enabled",
          true,
          { { "body", 60.0f, 12.0f, body },
            { "border", 60.0f, 0.2f, P::outline },
            { "chevron's left corner", 101.0f, 9.75f, P::accent },
            { "chevron's tip", 105.0f, 14.25f, P::accent },
            { "chevron's right corner", 109.0f, 9.75f, P::accent },
            { "on the left arm", 103.0f, 12.0f, P::accent },
            { "past the left corner", 99.8f, 9.75f, body },
            { "past the right corner", 110.2f, 9.75f, body },
            { "below the tip", 105.0f, 15.3f, body },
            { "inside the V", 105.0f, 11.5f, body },
            { "rounded corner", 0.05f, 0.05f, transparent } } },
        { "disabled",
          false,
          { { "body at half alpha", 60.0f, 12.0f, halfBody },
            { "border at alpha 0x80", 60.0f, 0.2f, layered ({ P::outline.withAlpha ((juce::uint8) 0x80) }) },
            { "chevron's left corner", 101.0f, 9.75f, P::accentDim },
            { "chevron's tip", 105.0f, 14.25f, P::accentDim },
            { "chevron's right corner", 109.0f, 9.75f, P::accentDim },
            { "inside the V", 105.0f, 11.5f, halfBody } } },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (120, 24);
        box.setEnabled (c.enabled);

        TestCanvas canvas (120, 24, 10);
        // The box is drawn with its button reported as down, so the expected colours also hold
        // while the box is being pressed.
        lookAndFeel.drawComboBox (canvas.g, 120, 24, true, 0, 0, 120, 24, box);

        for (const auto& p : c.probes)
            EXPECT_EQ (hex (canvas.at (p.x, p.y)), hex (p.expected)) << c.name << ": " << p.part;
    }
}

TEST (LookAndFeelComboBox, TextLabelLeavesRoomForTheChevronAndUsesTheComboBoxFont)
{
    struct Case
    {
        const char* name;
        int width, height;
        juce::Rectangle<int> expected;
    };

    // The text starts at (10, 1) and gives up 26 pixels of width and 2 of height: 120 - 26 = 94
    // and 24 - 2 = 22. A width of 20 would give -6, which is held at 0.
    const Case cases[] {
        { "120 x 24", 120, 24, { 10, 1, 94, 22 } },
        { "200 x 30", 200, 30, { 10, 1, 174, 28 } },
        { "narrower than the margins", 20, 24, { 10, 1, 0, 22 } },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setSize (c.width, c.height);
        juce::Label label;
        // Family, height and weight all differ from the expected font, so the checks below pass
        // only if positionComboBoxText replaces each of them.
        label.setFont (juce::FontOptions ("Nothing Like It", 30.0f, juce::Font::bold));

        lookAndFeel.positionComboBoxText (box, label);

        EXPECT_EQ (label.getBounds(), c.expected) << c.name;
        EXPECT_EQ (label.getFont().getTypefaceName(), dravik::FontChooser::sansFamily()) << c.name;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.5f) << c.name;
        EXPECT_FALSE (label.getFont().isBold()) << c.name;
    }
}

// The probe at (1.4, 1.4) pins the corner size. With 5-pixel corners the arc's centre is (5.5,
// 5.5) and the point lies 5.8 away, outside even a one-pixel outline's edge at 5.5. With 3-pixel
// corners the centre would be (3.5, 3.5) and the distance 2.97, well inside the panel.
TEST (LookAndFeelComboBox, PopupMenuBackgroundIsARoundedPanelWithAnOutline)
{
    // A 200 x 100 popup: rounded rectangle (0.5, 0.5, 199, 99), corner size 5.
    const Probe probes[] {
        { "middle", 100.0f, 50.0f, P::panelBackground },
        { "top border", 100.0f, 0.2f, P::outline },
        { "left border", 0.2f, 50.0f, P::outline },
        { "top-left corner", 0.05f, 0.05f, transparent },
        { "inside a 3-pixel corner, outside a 5-pixel one", 1.4f, 1.4f, transparent },
        { "bottom-right corner", 199.95f, 99.95f, transparent },
    };

    dravik::LookAndFeel lookAndFeel;
    TestCanvas canvas (200, 100, 10);
    lookAndFeel.drawPopupMenuBackground (canvas.g, 200, 100);

    for (const auto& p : probes)
        EXPECT_EQ (hex (canvas.at (p.x, p.y)), hex (p.expected)) << p.part;
}

//==============================================================================
TEST (LookAndFeelLabel, BackgroundFillsTheWholeLabelOnlyWhenItHasAnyAlpha)
{
    struct Case
    {
        const char* name;
        std::optional<juce::Colour> background;
        bool enabled;
        juce::Colour expected;
    };

    // An empty background leaves the label with the colour from the look and feel. An alpha of 1
    // is the smallest that must still paint, and unlike the label's text the background does not
    // fade when disabled.
    const Case cases[] {
        { "default background", {}, true, transparent },
        { "fully transparent", juce::Colour (0x00ff0000), true, transparent },
        { "alpha of 1", juce::Colour (0x01ff0000), true, layered ({ juce::Colour (0x01ff0000) }) },
        { "opaque", P::violet, true, P::violet },
        { "opaque, disabled keeps full alpha", P::violet, false, P::violet },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::Label label;
        label.setLookAndFeel (&lookAndFeel);
        label.setSize (100, 20);
        label.setBorderSize ({ 3, 6, 3, 6 });
        label.setEnabled (c.enabled);

        if (c.background)
            label.setColour (juce::Label::backgroundColourId, *c.background);

        TestCanvas canvas (100, 20, 4);
        lookAndFeel.drawLabel (canvas.g, label);

        EXPECT_EQ (hex (canvas.at (50.0f, 10.0f)), hex (c.expected)) << c.name << ": middle";
        // This point lies inside the 3 and 6 pixel border set above, so the fill must cover the
        // whole label and not just its text area.
        EXPECT_EQ (hex (canvas.at (0.1f, 0.1f)), hex (c.expected)) << c.name << ": within the border";
    }
}

TEST (LookAndFeelLabel, DrawsAsManyLinesAsWholeFontHeightsFitInItsTextArea)
{
    struct Case
    {
        const char* name;
        int height;
        float fontHeight;
        juce::BorderSize<int> border;
        int lines;
    };

    // The line count is the text area's height divided by the font height, rounded down, but at
    // least 1: 30 / 14 is 2.1 and gives two, (30 - 4) / 14 is 1.9 and gives one, 10 / 14 is 0.7
    // and is raised to one.
    const Case cases[] {
        { "20 px, 14 px font: one line", 20, 14.0f, {}, 1 },
        { "30 px, 14 px font: two lines", 30, 14.0f, {}, 2 },
        { "30 px less a 4 px border, 14 px font: one line", 30, 14.0f, { 2, 0, 2, 0 }, 1 },
        { "font taller than the label: still one line", 10, 14.0f, {}, 1 },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        // Two words that cannot share a 40-pixel line in any ordinary typeface.
        juce::Label label ({}, "HHH HHH");
        label.setLookAndFeel (&lookAndFeel);
        label.setSize (40, c.height);
        label.setBorderSize (c.border);
        label.setFont (juce::FontOptions (c.fontHeight));
        label.setJustificationType (juce::Justification::centred);

        TestCanvas canvas (40, c.height, 2);
        lookAndFeel.drawLabel (canvas.g, label);

        // The stems of an H run through its full height, so each line of text makes one unbroken
        // band, and blank rows between lines separate the bands.
        EXPECT_EQ (dravik::test::inkBands (canvas.image), c.lines) << c.name;
    }
}

TEST (LookAndFeelLabel, TextTakesTheLabelsColourAtHalfAlphaWhenDisabled)
{
    struct Case
    {
        const char* name;
        std::optional<juce::Colour> ownText;
        bool enabled;
        juce::Colour expected;
    };

    const Case cases[] {
        { "enabled", {}, true, P::textPrimary },
        { "disabled", {}, false, layered ({ P::textPrimary.withMultipliedAlpha (0.5f) }) },
        { "own colour", P::accent, true, P::accent },
        { "own colour, disabled", P::accent, false, layered ({ P::accent.withMultipliedAlpha (0.5f) }) },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::Label label ({}, "HI");
        label.setLookAndFeel (&lookAndFeel);
        label.setSize (100, 40);
        // Large bold letters have stems wide enough to cover whole pixels, which the comparison
        // with an exact colour needs.
        label.setFont (juce::FontOptions (30.0f, juce::Font::bold));
        label.setEnabled (c.enabled);

        if (c.ownText)
            label.setColour (juce::Label::textColourId, *c.ownText);

        TestCanvas canvas (100, 40, 2);
        lookAndFeel.drawLabel (canvas.g, label);

        EXPECT_EQ (hex (dravik::test::mostSolidPixel (canvas.image)), hex (c.expected)) << c.name;
    }
}
} // namespace
