/*
 * Pins the constants behind the look: the palette's colours, the colour that dravik::LookAndFeel
 * assigns to each JUCE colour ID, and the font for each kind of text. Nothing is drawn here; the
 * tests ask the look and feel for a value and compare it with a table. Colours are written out as
 * numbers and not as palette names, so a changed palette entry fails here even though the drawing
 * tests, which mostly use the names, would follow it.
 */
#include <gtest/gtest.h>

#include "look/FontChooser.h"
#include "look/LookAndFeel.h"
#include "look/Palette.h"
#include "support/TestCanvas.h"

namespace
{
using dravik::test::hex;

TEST (Palette, NamedColoursHoldTheirOpaqueWords)
{
    struct Case
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    };

    namespace P = dravik::Palette;
    // The words are in alpha, red, green, blue order, and each starts with ff. Translucent shades
    // are made from these by changing the alpha where they are used.
    const Case cases[] {
        { "windowBackground", P::windowBackground, 0xff0b0c0e },
        { "panelBackground", P::panelBackground, 0xff121317 },
        { "wellBackground", P::wellBackground, 0xff060709 },
        { "controlBackground", P::controlBackground, 0xff191b20 },
        { "controlHover", P::controlHover, 0xff20232a },
        { "outline", P::outline, 0xff2f333c },
        { "outlineHover", P::outlineHover, 0xff3c414c },
        { "textPrimary", P::textPrimary, 0xffd6dae0 },
        { "textMuted", P::textMuted, 0xff7c828c },
        { "accent", P::accent, 0xffb6ff1a },
        { "accentDim", P::accentDim, 0xff556b2a },
        { "violet", P::violet, 0xff8a2be2 },
        { "violetLight", P::violetLight, 0xffb07bff },
        { "violetDim", P::violetDim, 0xff5a4a78 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hex (c.colour), hex (juce::Colour (c.argb))) << c.name;
}

TEST (LookAndFeel, ColourSchemeGivesEachControlColourItsPaletteWord)
{
    // idValue repeats the number behind the JUCE constant in colourId. Comparing the two catches a
    // change of numbering in the library, apart from any change of colour.
    struct Case
    {
        const char* name;
        int colourId;
        int idValue;
        juce::uint32 argb;
    };

    using namespace juce;
    // Most rows are opaque palette colours. The two highlights are the violet 8a2be2 with a lower
    // alpha, 0x8c for the popup menu and 0x66 for the text editor. The slider's text box has no
    // background or outline, since both have an alpha of zero, and text on a lit button or
    // highlighted menu row is pure white, which is no palette entry.
    const Case cases[] {
        { "window background", ResizableWindow::backgroundColourId, 0x1005700, 0xff0b0c0e },
        { "rotary fill", Slider::rotarySliderFillColourId, 0x1001311, 0xffb6ff1a },
        { "rotary outline", Slider::rotarySliderOutlineColourId, 0x1001312, 0xff2f333c },
        { "slider thumb", Slider::thumbColourId, 0x1001300, 0xffb6ff1a },
        { "slider track", Slider::trackColourId, 0x1001310, 0xffb6ff1a },
        { "slider background", Slider::backgroundColourId, 0x1001200, 0xff2f333c },
        { "slider text", Slider::textBoxTextColourId, 0x1001400, 0xffb6ff1a },
        { "slider text box background", Slider::textBoxBackgroundColourId, 0x1001500, 0x00000000 },
        { "slider text box outline", Slider::textBoxOutlineColourId, 0x1001700, 0x00000000 },
        { "label text", Label::textColourId, 0x1000281, 0xffd6dae0 },
        { "combo background", ComboBox::backgroundColourId, 0x1000b00, 0xff191b20 },
        { "combo text", ComboBox::textColourId, 0x1000a00, 0xffd6dae0 },
        { "combo outline", ComboBox::outlineColourId, 0x1000c00, 0xff2f333c },
        { "combo arrow", ComboBox::arrowColourId, 0x1000e00, 0xffb6ff1a },
        { "popup background", PopupMenu::backgroundColourId, 0x1000700, 0xff121317 },
        { "popup text", PopupMenu::textColourId, 0x1000600, 0xffd6dae0 },
        { "popup highlight", PopupMenu::highlightedBackgroundColourId, 0x1000900, 0x8c8a2be2 },
        { "popup highlighted text", PopupMenu::highlightedTextColourId, 0x1000800, 0xffffffff },
        { "button", TextButton::buttonColourId, 0x1000100, 0xff191b20 },
        { "button on", TextButton::buttonOnColourId, 0x1000101, 0xff8a2be2 },
        { "button text off", TextButton::textColourOffId, 0x1000102, 0xffd6dae0 },
        { "button text on", TextButton::textColourOnId, 0x1000103, 0xffffffff },
        { "toggle text", ToggleButton::textColourId, 0x1006501, 0xffd6dae0 },
        { "toggle tick", ToggleButton::tickColourId, 0x1006502, 0xffb6ff1a },
        { "toggle tick disabled", ToggleButton::tickDisabledColourId, 0x1006503, 0xff7c828c },
        { "alert background", AlertWindow::backgroundColourId, 0x1001800, 0xff121317 },
        { "alert text", AlertWindow::textColourId, 0x1001810, 0xffd6dae0 },
        { "alert outline", AlertWindow::outlineColourId, 0x1001820, 0xff2f333c },
        { "editor background", TextEditor::backgroundColourId, 0x1000200, 0xff060709 },
        { "editor text", TextEditor::textColourId, 0x1000201, 0xffd6dae0 },
        { "editor outline", TextEditor::outlineColourId, 0x1000205, 0xff2f333c },
        { "editor focused outline", TextEditor::focusedOutlineColourId, 0x1000206, 0xff8a2be2 },
        { "editor highlight", TextEditor::highlightColourId, 0x1000202, 0x668a2be2 },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.colourId, c.idValue) << c.name;
        EXPECT_EQ (hex (lookAndFeel.findColour (c.colourId)), hex (juce::Colour (c.argb))) << c.name;
    }
}

// A default LookAndFeel_V4 uses JUCE's dark scheme, so it serves as the reference for IDs that the
// derived class leaves alone. Giving one of these IDs its own colour means moving it to the table
// in the test above.
TEST (LookAndFeel, ColoursItDoesNotSetKeepTheDarkScheme)
{
    const int untouched[] { juce::Slider::textBoxHighlightColourId, juce::PopupMenu::headerTextColourId,
                            juce::ScrollBar::thumbColourId, juce::CaretComponent::caretColourId };

    dravik::LookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 dark;

    // The ID is printed in hex because that is how JUCE writes these constants.
    for (auto colourId : untouched)
        EXPECT_EQ (hex (lookAndFeel.findColour (colourId)), hex (dark.findColour (colourId)))
            << juce::String::toHexString (colourId);
}

TEST (LookAndFeel, EachTextRoleGetsItsFamilyHeightAndWeight)
{
    struct Case
    {
        const char* name;
        juce::Font font;
        juce::String family;
        float height;
        bool bold;
    };

    dravik::LookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::ComboBox comboBox;
    juce::Slider slider;
    // References are enough here, as the chooser keeps both strings for the life of the process.
    const auto& sans = dravik::FontChooser::sansFamily();
    const auto& mono = dravik::FontChooser::monoFamily();

    // A text button's font is 0.55 of the button's height with a ceiling of 14: 20 * 0.55 = 11 and
    // 10 * 0.55 = 5.5, while 40 * 0.55 = 22 is cut to 14. The ceiling takes over at about 25.5
    // pixels, and there is no lower limit down to the 10 pixels tried here. The slider's value
    // popup is the one role in the table with the monospaced family.
    const Case cases[] {
        { "interface font, bold", dravik::LookAndFeel::uiFont (12.0f, true), sans, 12.0f, true },
        { "interface font, plain", dravik::LookAndFeel::uiFont (9.5f, false), sans, 9.5f, false },
        { "text button of 20 pixels", lookAndFeel.getTextButtonFont (button, 20), sans, 11.0f, true },
        { "text button of 40 pixels, capped", lookAndFeel.getTextButtonFont (button, 40), sans, 14.0f, true },
        { "text button of 10 pixels", lookAndFeel.getTextButtonFont (button, 10), sans, 5.5f, true },
        { "combo box", lookAndFeel.getComboBoxFont (comboBox), sans, 13.5f, false },
        { "popup menu", lookAndFeel.getPopupMenuFont(), sans, 14.0f, false },
        { "slider value popup", lookAndFeel.getSliderPopupFont (slider), mono, 13.0f, false },
    };

    for (const auto& c : cases)
    {
        // The name is compared with the chooser's result and not with a fixed family, since that
        // result depends on the fonts installed.
        EXPECT_EQ (c.font.getTypefaceName(), c.family) << c.name;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.name;
        EXPECT_EQ (c.font.isBold(), c.bold) << c.name;
        EXPECT_FALSE (c.font.isItalic()) << c.name;
    }
}
} // namespace
