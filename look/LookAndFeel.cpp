/*
 * Paints the plug-in's controls as flat shapes with JUCE's vector drawing calls, sized from the
 * bounds that JUCE passes in or the component reports. The constructor loads a table of default
 * colours; after that each paint call works out geometry, picks colours by state and draws from
 * back to front, keeping nothing between calls. Some colours come through findColour, so a single
 * component can override them, while others are taken straight from the palette and ignore such
 * overrides. The small helpers at the top hold the shared geometry and the fading of disabled
 * controls, and text that picks its own font here goes through uiFont, apart from the slider
 * popup.
 */
#include "look/LookAndFeel.h"

#include "look/FontChooser.h"
#include "look/Palette.h"

namespace dravik
{
namespace
{
    // A disabled control keeps its shape and fades; how far depends on how much
    // ink the control carries.
    constexpr float rotaryDisabledAlpha = 0.4f;
    constexpr float linearDisabledAlpha = 0.45f;
    // Shared by buttons, toggle labels, combo boxes and plain labels, so changing it moves all of
    // them together.
    constexpr float controlDisabledAlpha = 0.5f;

    // Borders of disabled controls stay faintly visible rather than fading with
    // the fill, so the control's extent can still be read.
    constexpr juce::uint8 disabledBorderAlpha = 0x66;
    // The border values replace a colour's alpha through withAlpha, whereas the float factors
    // above multiply it. 0x80 is 128 of 255, about half, against 0x66, which is 102 of 255 or 40
    // %.
    constexpr juce::uint8 disabledComboBorderAlpha = 0x80;

    // A ticked box glows faintly beyond its edge so the state reads at a glance.
    constexpr juce::uint8 tickHaloAlpha = 0x38;

    // For buttons and combo boxes; the popup menu and the tick box have corner sizes of their own.
    constexpr float cornerSize = 3.0f;

    // JUCE's isEnabled() is also false when a parent is disabled, so disabling a whole panel fades
    // the controls inside it.
    float alphaFor (const juce::Component& component, float disabledAlpha) noexcept
    {
        return component.isEnabled() ? 1.0f : disabledAlpha;
    }

    /** The half-pixel-inset box whose 1-pixel border lands on whole pixels. */
    juce::Rectangle<float> borderBox (int width, int height) noexcept
    {
        // A stroke is centred on its outline, so a 100 by 24 control gives a box from 0.5 to 99.5
        // across and the 1-pixel line fills exactly the first and last columns. The clamp keeps a
        // control of zero size from yielding a negative width.
        return { 0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f) };
    }

    juce::Rectangle<float> circle (float cx, float cy, float radius) noexcept
    {
        // JUCE draws ellipses from their bounding box, so centre and radius become a top-left
        // corner and a diameter.
        return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
    }

    juce::PathStrokeType roundStroke (float thickness) noexcept
    {
        // Rounded caps reach half the thickness past each end of the path, so a stroked arc looks
        // slightly longer than its angles say.
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    /** The proportions of a knob, which grow with its size down to a legible minimum. */
    struct Knob
    {
        // Pixels in the coordinates of the component being painted. pointerThickness also serves
        // as the radius of the dot at the knob's centre.
        float cx, cy, arcRadius, bodyRadius, arcThickness, pointerThickness;

        static Knob within (juce::Rectangle<float> area) noexcept
        {
            // The inset leaves room for the arc's thickness. In a 60 by 60 area the radius is 26,
            // so the arc runs at 24 with a thickness of 4.16 and its outer edge, at 26.08, stays
            // inside the 30 available. The body radius there is 26 - 7.28 = 18.72.
            constexpr float inset = 4.0f;
            const auto w = juce::jmax (area.getWidth() - 2.0f * inset, 0.0f);
            const auto h = juce::jmax (area.getHeight() - 2.0f * inset, 0.0f);
            // The shorter side decides, so the knob stays round and sits centred in an area that
            // is not square.
            const auto radius = juce::jmin (w, h) * 0.5f;

            // In a knob too small for its body margin the radii stop at zero instead
            // of turning inside out.
            return { area.getX() + inset + w * 0.5f,    area.getY() + inset + h * 0.5f,
                     juce::jmax (radius - 2.0f, 0.0f),  juce::jmax (radius - juce::jmax (radius * 0.28f, 6.0f), 0.0f),
                     juce::jmax (radius * 0.16f, 3.0f), juce::jmax (radius * 0.11f, 2.0f) };
        }

        void strokeArc (juce::Graphics& g, float fromRadians, float toRadians) const
        {
            juce::Path arc;
            // JUCE measures these angles clockwise from 12 o'clock. The last argument starts a new
            // sub-path at the arc's first point; without it a line would lead there from the
            // origin.
            arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, fromRadians, toRadians, true);
            g.strokePath (arc, roundStroke (arcThickness));
        }

        /** From near the centre out to just inside the body's ring, clockwise from 12 o'clock. */
        juce::Line<float> pointer (float angle) const noexcept
        {
            // The vertical term is subtracted because y grows downwards: at angle 0 the sine is 0
            // and the cosine 1, so the line runs straight up from the centre.
            const auto sine = std::sin (angle);
            const auto cosine = std::cos (angle);
            const auto inner = 0.28f * bodyRadius;
            // Stops 1.5 pixels short of the body's edge, so that the pointer's tip does not run
            // over the ring drawn there.
            const auto outer = bodyRadius - 1.5f;
            return { cx + inner * sine, cy - inner * cosine, cx + outer * sine, cy - outer * cosine };
        }
    };

    // The colours arrive with any fading already applied by drawLinearSlider, so the fader
    // functions need not ask whether the slider is enabled. The fill colours both the lit part of
    // the track and the thumb's ring.
    struct FaderColours
    {
        juce::Colour track, fill, thumbBody;
    };

    void drawThumb (juce::Graphics& g, juce::Rectangle<float> thumb, const FaderColours& colours)
    {
        // The body goes down first because the ring, centred on the same outline, has to cover its
        // edge; half of the ring's 1.5 pixels lies outside the given box.
        g.setColour (colours.thumbBody);
        g.fillEllipse (thumb);
        g.setColour (colours.fill);
        g.drawEllipse (thumb, 1.5f);
    }

    /** Track across the middle, lit from the left end up to the thumb. */
    void drawHorizontalFader (juce::Graphics& g, juce::Rectangle<float> area, float sliderPos,
                              const FaderColours& colours)
    {
        // An area 20 pixels high gives a 5.6-pixel track and a thumb radius of 6.8. At 10 pixels
        // high the minimums take over, with 4 and 5.
        const auto thickness = juce::jmax (area.getHeight() * 0.28f, 4.0f);
        const auto cy = area.getCentreY();
        // The thumb's centre is held within the track, though the thumb itself reaches its own
        // radius past the end when it sits there.
        const auto q = juce::jlimit (area.getX(), area.getRight(), sliderPos);
        const auto trackTop = cy - thickness * 0.5f;

        g.setColour (colours.track);
        // A corner of half the thickness turns both ends into half circles.
        g.fillRoundedRectangle (area.getX(), trackTop, area.getWidth(), thickness, thickness * 0.5f);

        // At the left end there is nothing to light, and a sliver would only show as a smudge.
        if (q - area.getX() > 1.0f)
        {
            g.setColour (colours.fill);
            g.fillRoundedRectangle (area.getX(), trackTop, q - area.getX(), thickness, thickness * 0.5f);
        }

        // Drawn last so that the thumb hides the rounded end of the lit part beneath it.
        drawThumb (g, circle (q, cy, juce::jmax (area.getHeight() * 0.34f, 5.0f)), colours);
    }

    /** Track down the middle, lit from the thumb down to the bottom end. */
    void drawVerticalFader (juce::Graphics& g, juce::Rectangle<float> area, float sliderPos,
                            const FaderColours& colours)
    {
        // The factors are smaller than for the horizontal fader: an area 40 pixels wide gives a
        // 6.4-pixel track and a thumb radius of 7.2.
        const auto thickness = juce::jmax (area.getWidth() * 0.16f, 4.0f);
        const auto cx = area.getCentreX();
        // A pixel position with y growing downwards, so a smaller number puts the thumb higher and
        // lights more of the track. In an area from 10 to 110, a position of 30 lights the lower
        // 80 pixels.
        const auto q = juce::jlimit (area.getY(), area.getBottom(), sliderPos);
        const auto trackLeft = cx - thickness * 0.5f;

        g.setColour (colours.track);
        g.fillRoundedRectangle (trackLeft, area.getY(), thickness, area.getHeight(), thickness * 0.5f);

        // The same one-pixel threshold as in the horizontal fader, measured here from the bottom
        // end.
        if (area.getBottom() - q > 1.0f)
        {
            g.setColour (colours.fill);
            g.fillRoundedRectangle (trackLeft, q, thickness, area.getBottom() - q, thickness * 0.5f);
        }

        drawThumb (g, circle (cx, q, juce::jmax (area.getWidth() * 0.18f, 6.0f)), colours);
    }
} // namespace

//==============================================================================
LookAndFeel::LookAndFeel()
{
    const juce::Colour white { 0xffffffff };
    const juce::Colour transparent { 0x00000000 };

    // The base class has set its own colours by the time this runs, so these entries replace them
    // and an id that is not listed keeps the LookAndFeel_V4 default. An entry here does not by
    // itself recolour a control whose draw method reads the palette directly, such as the button
    // and combo box backgrounds; change both places together.
    const std::pair<int, juce::Colour> scheme[] {
        { juce::ResizableWindow::backgroundColourId, Palette::windowBackground },
        { juce::Slider::rotarySliderFillColourId, Palette::accent },
        { juce::Slider::rotarySliderOutlineColourId, Palette::outline },
        { juce::Slider::thumbColourId, Palette::accent },
        { juce::Slider::trackColourId, Palette::accent },
        { juce::Slider::backgroundColourId, Palette::outline },
        { juce::Slider::textBoxTextColourId, Palette::accent },
        { juce::Slider::textBoxBackgroundColourId, transparent },
        { juce::Slider::textBoxOutlineColourId, transparent },
        { juce::Label::textColourId, Palette::textPrimary },
        { juce::ComboBox::backgroundColourId, Palette::controlBackground },
        { juce::ComboBox::textColourId, Palette::textPrimary },
        { juce::ComboBox::outlineColourId, Palette::outline },
        { juce::ComboBox::arrowColourId, Palette::accent },
        { juce::PopupMenu::backgroundColourId, Palette::panelBackground },
        { juce::PopupMenu::textColourId, Palette::textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::violet.withAlpha ((juce::uint8) 0x8c) },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::TextButton::buttonColourId, Palette::controlBackground },
        { juce::TextButton::buttonOnColourId, Palette::violet },
        { juce::TextButton::textColourOffId, Palette::textPrimary },
        { juce::TextButton::textColourOnId, white },
        { juce::ToggleButton::textColourId, Palette::textPrimary },
        { juce::ToggleButton::tickColourId, Palette::accent },
        { juce::ToggleButton::tickDisabledColourId, Palette::textMuted },
        { juce::AlertWindow::backgroundColourId, Palette::panelBackground },
        { juce::AlertWindow::textColourId, Palette::textPrimary },
        { juce::AlertWindow::outlineColourId, Palette::outline },
        { juce::TextEditor::backgroundColourId, Palette::wellBackground },
        { juce::TextEditor::textColourId, Palette::textPrimary },
        { juce::TextEditor::outlineColourId, Palette::outline },
        { juce::TextEditor::focusedOutlineColourId, Palette::violet },
        { juce::TextEditor::highlightColourId, Palette::violet.withAlpha ((juce::uint8) 0x66) },
    };

    for (auto& [colourId, colour] : scheme)
        setColour (colourId, colour);
}

//==============================================================================
juce::Font LookAndFeel::uiFont (float height, bool bold)
{
    // The first request for the family may be slow, because it lists the installed fonts; later
    // ones only read the remembered name.
    return juce::Font (
        juce::FontOptions (FontChooser::sansFamily(), height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Grows with the button up to a cap: 20 pixels high gives 11, and from 26 pixels on it is 14.
    // drawButtonText works out its own size with a factor of 0.5 and does not call this.
    return uiFont (juce::jmin ((float) buttonHeight * 0.55f, 14.0f), true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f, false);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // positionComboBoxText passes this font on to the label that shows the chosen item.
    return uiFont (13.5f, false);
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&)
{
    // In a monospaced face all digits are equally wide, so the popup's text does not shift
    // sideways while a value with the same number of characters changes.
    return juce::Font (juce::FontOptions (FontChooser::monoFamily(), 13.0f, juce::Font::plain));
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // An on button is already the brightest thing around it, so hovering adds nothing.
    const auto on = button.getToggleState();
    // The toggle state is tested before hovering. The colour that JUCE passes in is ignored, so
    // setting buttonColourId on one button does not change its background.
    auto fill =
        on ? Palette::violet : (shouldDrawButtonAsHighlighted ? Palette::controlHover : Palette::controlBackground);
    auto border =
        on ? Palette::violetLight : (shouldDrawButtonAsHighlighted ? Palette::outlineHover : Palette::outline);

    // Comes after the choice above so that a press darkens whichever fill was picked, on or off.
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.2f);

    if (! button.isEnabled())
    {
        // The fill is thinned by a factor while the border is set to a fixed alpha, which leaves
        // the outline easier to see than a border faded with the fill would be if both shared one
        // low factor.
        fill = fill.withMultipliedAlpha (controlDisabledAlpha);
        border = border.withAlpha (disabledBorderAlpha);
    }

    // Fill and border use the same box, so the border covers the fill's softened edge.
    const auto box = borderBox (button.getWidth(), button.getHeight());
    g.setColour (fill);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (border);
    g.drawRoundedRectangle (box, cornerSize, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Looked up on the button, so a single button can carry its own text colours; otherwise the
    // constructor's entries apply.
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (alphaFor (button, controlDisabledAlpha)));
    // A height of 24 gives 12, and from 28 pixels upwards the size stays at 14.
    g.setFont (uiFont (juce::jmin ((float) button.getHeight() * 0.5f, 14.0f), true));
    // One line at most: JUCE squeezes a text that is too long and then shortens it with an
    // ellipsis.
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                      1);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                    bool shouldDrawButtonAsDown)
{
    const auto height = button.getHeight();
    // The box grows with the button up to 16 pixels and is centred vertically: in a button 24
    // pixels high it starts 4 pixels down.
    const auto boxSize = juce::jmin ((float) height, 16.0f);

    // The box gets the enabled state as an argument and picks its own disabled colours, so only
    // the label below is faded by alphaFor.
    drawTickBox (g, button, 3.0f, ((float) height - boxSize) * 0.5f, boxSize, boxSize, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId)
                     .withMultipliedAlpha (alphaFor (button, controlDisabledAlpha)));
    g.setFont (uiFont (juce::jmin ((float) height * 0.6f, 13.0f), false));

    // With a full 16-pixel box the text starts at 23. The visible square ends at 18 and its glow
    // at 19.5, so the two stay clear of the text.
    const auto textLeft = juce::roundToInt (boxSize) + 7;
    // The clamp keeps the text width from going negative in a button narrower than the text's
    // starting point.
    g.drawFittedText (button.getButtonText(), textLeft, 0, juce::jmax (button.getWidth() - textLeft, 0), height,
                      juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                               bool isEnabled, bool shouldDrawButtonAsHighlighted, bool)
{
    // The square is drawn one pixel inside the smaller side and centred in the given area, so 16
    // by 16 yields a side of 14 and a corner of 3.92.
    const auto side = juce::jmin (w, h) - 2.0f;
    const auto bx = x + (w - side) * 0.5f;
    const auto by = y + (h - side) * 0.5f;
    const auto corner = side * 0.28f;

    g.setColour (Palette::wellBackground);
    g.fillRoundedRectangle (bx, by, side, side, corner);

    const auto border = isEnabled ? (shouldDrawButtonAsHighlighted ? Palette::outlineHover : Palette::outline)
                                  : Palette::outline.withAlpha (disabledBorderAlpha);
    // The same half-pixel inset as borderBox, applied to the square: a side of 14 gives an outline
    // 13 wide, whose stroke ends on the square's own edge.
    const auto borderSide = juce::jmax (side - 1.0f, 0.0f);
    g.setColour (border);
    g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, borderSide, borderSide, corner, 1.0f);

    if (! ticked)
        return;

    // The disabled state has a darker colour of its own instead of a lower alpha.
    const auto mark = isEnabled ? Palette::accent : Palette::accentDim;
    const auto haloSide = juce::jmax (side + 3.0f, 0.0f);
    // Painted after the well and its border, so the glow tints them too as well as the 1.5 pixels
    // around them. An alpha of 0x38 is 56 of 255, about 22 %.
    g.setColour (mark.withAlpha (tickHaloAlpha));
    g.fillRoundedRectangle (bx - 1.5f, by - 1.5f, haloSide, haloSide, corner + 1.0f);

    // The mark is a rounded square, not a tick. Margins of 0.22 on both sides and a width of 0.56
    // add up to the whole side, which keeps it centred: 7.84 pixels wide in a box of 14.
    const auto markSide = juce::jmax (side * 0.56f, 0.0f);
    g.setColour (mark);
    g.fillRoundedRectangle (bx + side * 0.22f, by + side * 0.22f, markSide, markSide, corner * 0.6f);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    constexpr float popupCornerSize = 5.0f;
    const auto box = borderBox (width, height);

    // The constructor gives PopupMenu::backgroundColourId this same colour, so the two should
    // change together.
    g.setColour (Palette::panelBackground);
    g.fillRoundedRectangle (box, popupCornerSize);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (box, popupCornerSize, 1.0f);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    // The body spans the whole control; the button rectangle and pressed state that JUCE passes in
    // are not used.
    const auto body = borderBox (width, height);

    g.setColour (Palette::controlBackground.withMultipliedAlpha (alphaFor (box, controlDisabledAlpha)));
    g.fillRoundedRectangle (body, cornerSize);
    g.setColour (enabled ? Palette::outline : Palette::outline.withAlpha (disabledComboBorderAlpha));
    g.drawRoundedRectangle (body, cornerSize, 1.0f);

    // The chevron keeps a fixed distance from the right edge: in a box 120 by 24 its tip is at x
    // 105, its arms reach 4 pixels to each side, and it runs from 9.75 to 14.25 in height.
    const auto ax = (float) width - 15.0f;
    const auto ay = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (ax - 4.0f, ay - 2.25f);
    chevron.lineTo (ax, ay + 2.25f);
    chevron.lineTo (ax + 4.0f, ay - 2.25f);

    g.setColour (enabled ? Palette::accent : Palette::accentDim);
    g.strokePath (chevron, roundStroke (1.6f));
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves room on the right for the chevron.
    label.setBounds (10, 1, box.getWidth() - 26, box.getHeight() - 2);
    // drawLabel paints with the label's own font, so the font has to be set on the label to reach
    // the screen.
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour (juce::Label::backgroundColourId);

    // A fully transparent background needs no painting. Any other covers the whole label,
    // including the border area that the text keeps out of.
    if (background.getAlpha() != 0)
        g.fillAll (background);

    const auto border = label.getBorderSize();
    const juce::Rectangle<int> textArea { border.getLeft(), border.getTop(),
                                          label.getWidth() - border.getLeftAndRight(),
                                          label.getHeight() - border.getTopAndBottom() };
    const auto font = label.getFont();
    // Counts the whole lines that fit: a text area 38 pixels high with a 13-pixel font allows 2.
    // At least one line is kept, so a label shorter than its font still shows its text.
    const auto maxLines = juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()));

    g.setColour (
        label.findColour (juce::Label::textColourId).withMultipliedAlpha (alphaFor (label, controlDisabledAlpha)));
    g.setFont (font);
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(), maxLines,
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto knob = Knob::within ({ (float) x, (float) y, (float) width, (float) height });
    // The position is a proportion from 0 to 1, not a pixel as for the linear sliders. Between
    // angles 4.0 and 8.0, a position of 0.25 points to 5.0.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // A disabled knob keeps its own value colour (so a violet knob stays violet)
    // but sinks it into the body colour.
    const auto enabled = slider.isEnabled();
    const auto a = alphaFor (slider, rotaryDisabledAlpha);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // A disabled knob is dimmed twice: its colour moves 55 % of the way to the body colour, then
    // its alpha is multiplied by 0.4.
    const auto valueColour =
        (enabled ? fill : fill.interpolatedWith (Palette::wellBackground, 0.55f)).withMultipliedAlpha (a);

    // The full sweep goes down first as the unlit track, and the value arc then covers its first
    // part.
    g.setColour (Palette::outline.withMultipliedAlpha (a));
    knob.strokeArc (g, rotaryStartAngle, rotaryEndAngle);

    // At the minimum, the rounded caps of an arc with almost no length would still leave a dot as
    // wide as the arc.
    if (toAngle > rotaryStartAngle + 0.001f)
    {
        g.setColour (valueColour);
        knob.strokeArc (g, rotaryStartAngle, toAngle);
    }

    const auto body = circle (knob.cx, knob.cy, knob.bodyRadius);
    g.setColour (Palette::wellBackground.withMultipliedAlpha (a));
    g.fillEllipse (body);
    g.setColour (Palette::outline.withMultipliedAlpha (a));
    g.drawEllipse (body, 1.0f);

    // The pointer follows the body, which would otherwise cover it, and shares the value arc's
    // colour.
    g.setColour (valueColour);
    g.drawLine (knob.pointer (toAngle), knob.pointerThickness);

    g.setColour ((enabled ? Palette::violetLight : Palette::violetDim).withMultipliedAlpha (a));
    // The dot's radius equals the pointer's thickness, so it is twice as wide as the pointer,
    // which starts further out at 0.28 of the body radius.
    g.fillEllipse (circle (knob.cx, knob.cy, knob.pointerThickness));
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    const auto a = alphaFor (slider, linearDisabledAlpha);
    // The values follow the order of the struct's members: track, fill, thumb body.
    const FaderColours faderColours {
        Palette::outline.withMultipliedAlpha (a),
        (slider.isEnabled() ? Palette::accent : Palette::accentDim).withMultipliedAlpha (a),
        Palette::wellBackground.withMultipliedAlpha (a)
    };
    // sliderPos is a pixel position in the same coordinates as this area. The styles not handled
    // below, such as those with two or three values, go to the base class, which is also the only
    // user of the minimum and maximum positions and takes its colours from the slider ids set in
    // the constructor.
    const juce::Rectangle<float> area { (float) x, (float) y, (float) width, (float) height };

    // A bar-style value is shown as a fader too, so every linear control in the
    // window reads the same way.
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
        drawHorizontalFader (g, area, sliderPos, faderColours);
    else if (style == juce::Slider::LinearVertical)
        drawVerticalFader (g, area, sliderPos, faderColours);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}
} // namespace dravik
