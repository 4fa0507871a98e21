/*
 * Checks how dravik::LookAndFeel draws rotary knobs and linear faders, by drawing sliders on an
 * off-screen canvas and reading the colour at chosen points. Knob probes are mostly given as an
 * angle and a radius around the centre, fader probes as x and y. Enabled parts are opaque, so a
 * probe sees just the topmost one; disabled parts are translucent, so the same probe shows which
 * parts lie on top of each other and in what order. The probes depend on the geometry noted beside
 * each table and must move with it when a proportion or minimum changes.
 */
#include <gtest/gtest.h>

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

// Angles are in radians, clockwise from straight up. The sweep is 4.8 and symmetrical, so a
// position of 0.5 gives -2.4 + 0.5 * 4.8 = 0, a pointer straight up, and the gap lies around pi,
// at the bottom.
constexpr float startAngle = -2.4f;
constexpr float endAngle = 2.4f;

// Moves a fill 55 percent of the way to the well colour. Disabled knobs use this on whatever fill
// the slider has, so one with its own colour keeps a trace of it.
juce::Colour sunk (juce::Colour fill)
{
    return fill.interpolatedWith (P::wellBackground, 0.55f);
}

// Scales the alpha the colour already has and leaves red, green and blue as they are.
juce::Colour faded (juce::Colour colour, float alpha)
{
    return colour.withMultipliedAlpha (alpha);
}

//==============================================================================
TEST (LookAndFeelSliders, KnobShowsTrackValueArcPointerAndCapInTheirColours)
{
    // A 200 x 200 knob: centre (100, 100), arc radius 94 and 15.4 thick, body
    // radius 69.1, pointer from 19.4 to 67.6 and 10.6 thick, cap radius 10.6.
    struct Probe
    {
        const char* part;
        float angle, radius;
        juce::Colour expected;
    };

    // ownFill, when present, is set on the slider itself and so overrides the look and feel's fill
    // colour. It reaches the value arc and the pointer, but not the track, body or cap.
    struct Case
    {
        const char* name;
        float sliderPos;
        bool enabled;
        std::optional<juce::Colour> ownFill;
        std::vector<Probe> probes;
    };

    constexpr float a = 0.4f;
    const auto pi = juce::MathConstants<float>::pi;
    // The fill is sunk first and faded second, so the value arc and pointer share one translucent
    // colour.
    const auto dimValue = faded (sunk (P::accent), a);

    // Radius 94 is the middle of the arc's stroke, and 40 lies on the pointer, between 19.4 and
    // 67.6. In the disabled rows the track is expected under the value arc, so it is drawn over
    // its full length first. The cap is expected over the body alone, because the pointer starts
    // at 19.4, outside the cap's radius of 10.6.
    const Case cases[] {
        { "at its minimum",
          0.0f,
          true,
          {},
          { { "track before middle", -1.2f, 94.0f, P::outline },
            { "track after middle", 1.2f, 94.0f, P::outline },
            { "pointer at the start angle", startAngle, 40.0f, P::accent },
            { "body opposite the pointer", startAngle + pi, 40.0f, P::wellBackground },
            { "cap", 0.0f, 0.0f, P::violetLight } } },
        { "halfway",
          0.5f,
          true,
          {},
          { { "value arc", -1.2f, 94.0f, P::accent },
            { "track past the value", 1.2f, 94.0f, P::outline },
            { "pointer straight up", 0.0f, 40.0f, P::accent },
            { "body below the centre", pi, 40.0f, P::wellBackground },
            { "cap", 0.0f, 0.0f, P::violetLight } } },
        { "at its maximum",
          1.0f,
          true,
          {},
          { { "value arc", 1.2f, 94.0f, P::accent },
            { "pointer at the end angle", endAngle, 40.0f, P::accent },
            { "gap below the knob", pi, 94.0f, transparent } } },
        { "with its own violet fill",
          0.5f,
          true,
          P::violet,
          { { "value arc", -1.2f, 94.0f, P::violet },
            { "pointer", 0.0f, 40.0f, P::violet },
            { "track", 1.2f, 94.0f, P::outline },
            { "body", pi, 40.0f, P::wellBackground },
            { "cap", 0.0f, 0.0f, P::violetLight } } },
        { "disabled",
          0.5f,
          false,
          {},
          { { "value arc over the track", -1.2f, 94.0f, layered ({ faded (P::outline, a), dimValue }) },
            { "track", 1.2f, 94.0f, layered ({ faded (P::outline, a) }) },
            { "pointer over the body", 0.0f, 40.0f, layered ({ faded (P::wellBackground, a), dimValue }) },
            { "body", pi, 40.0f, layered ({ faded (P::wellBackground, a) }) },
            { "cap over the body", 0.0f, 0.0f,
              layered ({ faded (P::wellBackground, a), faded (P::violetDim, a) }) } } },
        { "disabled with its own violet fill",
          0.5f,
          false,
          P::violet,
          { { "value arc over the track", -1.2f, 94.0f,
              layered ({ faded (P::outline, a), faded (sunk (P::violet), a) }) } } },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setEnabled (c.enabled);

        if (c.ownFill)
            slider.setColour (juce::Slider::rotarySliderFillColourId, *c.ownFill);

        TestCanvas canvas (200, 200);
        // For a rotary slider the position is a proportion from 0 to 1, unlike the pixel position
        // that the fader tests pass.
        lookAndFeel.drawRotarySlider (canvas.g, 0, 0, 200, 200, c.sliderPos, startAngle, endAngle, slider);

        for (const auto& p : c.probes)
            EXPECT_EQ (hex (canvas.atPolar (100.0f, 100.0f, p.angle, p.radius)), hex (p.expected))
                << c.name << ": " << p.part;
    }
}

// Guards the smallest arc that is drawn. Dividing the angle by the 4.8 sweep turns it into a
// slider position: 0.002 / 4.8 is about 0.0004. At radius 94 that arc is just 0.19 pixels long,
// yet its cap, half of the 15.4 thickness, covers 7.7 pixels around the start, so the probe there
// sees either the full accent or the bare track.
TEST (LookAndFeelSliders, ValueArcAppearsOnlyPastAThousandthOfARadian)
{
    struct Case
    {
        const char* name;
        float angleFromStart;
        juce::Colour atStart;
    };

    // The arc's round cap makes even a tiny arc show as a dot at the start.
    const Case cases[] {
        { "at the start", 0.0f, P::outline },
        { "half a thousandth past", 0.0005f, P::outline },
        { "two thousandths past", 0.002f, P::accent },
    };

    dravik::LookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setLookAndFeel (&lookAndFeel);

    for (const auto& c : cases)
    {
        TestCanvas canvas (200, 200);
        lookAndFeel.drawRotarySlider (canvas.g, 0, 0, 200, 200, c.angleFromStart / (endAngle - startAngle), startAngle,
                                      endAngle, slider);

        EXPECT_EQ (hex (canvas.atPolar (100.0f, 100.0f, startAngle, 94.0f)), hex (c.atStart)) << c.name;
    }
}

TEST (LookAndFeelSliders, SmallKnobKeepsItsMinimumThicknesses)
{
    // A 40 x 40 knob: R 16, centre (20, 20), arc radius 14 and 3 thick (floor),
    // body radius 10 (16 - 6), pointer and cap 2 (floor), pointing up.
    struct Case
    {
        const char* part;
        float x, y;
        juce::Colour expected;
    };

    // The first point is at radius 12.62 and angle 1, past the pointer, so it shows the track. It
    // is 1.38 inside the arc's middle at 14: a thickness of 3 reaches 1.5 and covers it, while
    // anything under 2.76 would not. Likewise 20.9 is just inside the pointer's edge at 21, and
    // 21.85 and 22.3 lie on either side of the cap's edge at 22.
    const Case cases[] {
        { "arc's inner edge at 12.5", 20.0f + 12.62f * std::sin (1.0f), 20.0f - 12.62f * std::cos (1.0f), P::outline },
        { "body just inside its ring", 20.0f, 29.3f, P::wellBackground },
        { "ring at the body radius", 20.0f, 29.95f, P::outline },
        { "nothing just outside the ring", 20.0f, 30.6f, transparent },
        { "pointer's right edge", 20.9f, 14.0f, P::accent },
        { "cap's edge", 21.85f, 20.0f, P::violetLight },
        { "past the cap", 20.0f, 22.3f, P::wellBackground },
    };

    dravik::LookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setLookAndFeel (&lookAndFeel);
    // At 20 canvas pixels per unit, points a tenth of a unit from an edge still fall on whole
    // pixels clear of antialiasing.
    TestCanvas canvas (40, 40, 20);
    lookAndFeel.drawRotarySlider (canvas.g, 0, 0, 40, 40, 0.5f, startAngle, endAngle, slider);

    for (const auto& c : cases)
        EXPECT_EQ (hex (canvas.at (c.x, c.y)), hex (c.expected)) << c.part;
}

//==============================================================================
TEST (LookAndFeelSliders, FadersShowTrackFillAndThumb)
{
    struct Probe
    {
        const char* part;
        float x, y;
        juce::Colour expected;
    };

    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        juce::Rectangle<int> area;
        float sliderPos;
        std::vector<Probe> probes;
    };

    // Sizes follow the fader's breadth until a minimum applies. A horizontal track is 0.28 of the
    // height: 11.2 at 40, but 2.8 at 10, so it becomes 4. The thumb radius is 0.34 of it, 13.6 at
    // 40, but 3.4 at 10, so it becomes 5. Vertical faders use 0.16 and 0.18 with minimums of 4 and
    // 6. The rings are probed just inside those radii, as at y 20 - 13.6 = 6.4.
    const Case cases[] {
        // Track 11.2 thick around y 20, thumb radius 13.6.
        { "horizontal",
          juce::Slider::LinearHorizontal,
          { 0, 0, 200, 40 },
          100.0f,
          { { "fill left of the thumb", 50.0f, 20.0f, P::accent },
            { "track right of the thumb", 160.0f, 20.0f, P::outline },
            { "thumb body", 100.0f, 20.0f, P::wellBackground },
            { "thumb ring", 100.0f, 6.5f, P::accent },
            { "above the track", 160.0f, 13.0f, transparent } } },
        { "horizontal, offset",
          juce::Slider::LinearHorizontal,
          { 20, 10, 200, 40 },
          120.0f,
          { { "fill starts at the left end", 22.0f, 30.0f, P::accent },
            { "nothing left of the area", 18.0f, 30.0f, transparent },
            { "track", 180.0f, 30.0f, P::outline } } },
        { "linear bar drawn as a fader",
          juce::Slider::LinearBar,
          { 0, 0, 200, 40 },
          100.0f,
          { { "fill", 50.0f, 20.0f, P::accent },
            { "no bar above the track", 50.0f, 5.0f, transparent },
            { "thumb body", 100.0f, 20.0f, P::wellBackground },
            { "track", 160.0f, 20.0f, P::outline } } },
        { "thumb held to the area",
          juce::Slider::LinearHorizontal,
          { 0, 0, 200, 40 },
          260.0f,
          { { "fill up to the right end", 150.0f, 20.0f, P::accent },
            { "thumb body at the right end", 199.0f, 20.0f, P::wellBackground } } },
        // Track 6.4 thick around x 20, thumb radius 7.2.
        { "vertical",
          juce::Slider::LinearVertical,
          { 0, 0, 40, 200 },
          100.0f,
          { { "fill below the thumb", 20.0f, 150.0f, P::accent },
            { "track above the thumb", 20.0f, 50.0f, P::outline },
            { "thumb body", 20.0f, 100.0f, P::wellBackground },
            { "thumb ring", 27.1f, 100.0f, P::accent },
            { "beside the track", 24.0f, 50.0f, transparent } } },
        // 10-pixel floors: a 4-pixel track (3 to 7) and a thumb of radius 5.
        { "horizontal, 10 px high",
          juce::Slider::LinearHorizontal,
          { 0, 0, 200, 10 },
          100.5f,
          { { "track's top row", 160.0f, 3.5f, P::outline },
            { "track's bottom row", 160.0f, 6.5f, P::outline },
            { "above the track", 160.0f, 2.5f, transparent },
            { "thumb ring at radius 5", 105.5f, 4.5f, P::accent },
            { "thumb body", 102.0f, 4.5f, P::wellBackground } } },
        // 10-pixel floors: a 4-pixel track (3 to 7) and a thumb of radius 6.
        { "vertical, 10 px wide",
          juce::Slider::LinearVertical,
          { 0, 0, 10, 200 },
          100.5f,
          { { "track's left column", 3.5f, 50.0f, P::outline },
            { "track's right column", 6.5f, 50.0f, P::outline },
            { "beside the track", 2.5f, 50.0f, transparent },
            { "thumb ring at radius 6", 5.0f, 94.5f, P::accent },
            { "thumb body", 5.0f, 103.0f, P::wellBackground } } },
        // Handed to the stock drawing, which fills a bar in the track colour.
        { "vertical bar keeps the stock drawing",
          juce::Slider::LinearBarVertical,
          { 0, 0, 40, 200 },
          100.0f,
          { { "bar below the value", 5.0f, 150.0f, P::accent }, { "no fader thumb", 20.0f, 100.0f, P::accent } } },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setBounds (c.area);

        // The canvas is larger than any area in the table, so paint that strays past an area is
        // still visible to a probe. It also leaves room for a thumb centred on the right end.
        TestCanvas canvas (240, 240, 4);
        // sliderPos is a canvas coordinate along the fader, so the offset area starting at 20 has
        // its middle at 120. The two values after it place the outer thumbs of two- and
        // three-value sliders, and no style in the table has those.
        lookAndFeel.drawLinearSlider (canvas.g, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(),
                                      c.sliderPos, (float) c.area.getX(), (float) c.area.getRight(), c.style, slider);

        for (const auto& p : c.probes)
            EXPECT_EQ (hex (canvas.at (p.x, p.y)), hex (p.expected)) << c.name << ": " << p.part;
    }
}

TEST (LookAndFeelSliders, FaderFillNeedsMoreThanOnePixelAndDisabledFadersDimTheirAccent)
{
    struct Probe
    {
        const char* part;
        float x, y;
        juce::Colour expected;
    };

    struct Case
    {
        const char* name;
        float sliderPos;
        std::vector<Probe> probes;
    };

    // Disabled, so the translucent thumb shows whether a fill lies beneath it.
    constexpr float a = 0.45f;
    // Faders fade to 0.45 where knobs use 0.4, and their fill becomes the fixed accentDim instead
    // of a sunk version of the slider's own fill.
    const auto track = faded (P::outline, a);
    const auto fill = faded (P::accentDim, a);
    const auto thumb = faded (P::wellBackground, a);

    // At position 1 or 2 the thumb, 13.6 in radius, covers the left end, so only its translucency
    // reveals whether a fill lies below. One pixel of length gives none, two pixels do. Halfway,
    // the ring is probed at y 6.5, above the track's top edge at 14.4, so it lies on the thumb's
    // body alone; its colour equals the fill's.
    const Case cases[] {
        { "one pixel from the left end: no fill",
          1.0f,
          { { "left end", 0.5f, 20.0f, layered ({ track, thumb }) },
            { "a quarter along", 50.0f, 20.0f, layered ({ track }) } } },
        { "two pixels: fill", 2.0f, { { "left end", 0.5f, 20.0f, layered ({ track, fill, thumb }) } } },
        { "halfway",
          100.0f,
          { { "left end", 0.5f, 20.0f, layered ({ track, fill }) },
            { "a quarter along", 50.0f, 20.0f, layered ({ track, fill }) },
            { "thumb body over the fill's end", 99.0f, 20.0f, layered ({ track, fill, thumb }) },
            { "thumb ring over the body", 100.0f, 6.5f, layered ({ thumb, fill }) } } },
    };

    dravik::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        // Set before drawing, since the look and feel reads the enabled state from the slider and
        // gets no argument for it.
        slider.setEnabled (false);

        TestCanvas canvas (200, 40, 10);
        lookAndFeel.drawLinearSlider (canvas.g, 0, 0, 200, 40, c.sliderPos, 0.0f, 200.0f,
                                      juce::Slider::LinearHorizontal, slider);

        for (const auto& p : c.probes)
            EXPECT_EQ (hex (canvas.at (p.x, p.y)), hex (p.expected)) << c.name << ": " << p.part;
    }
}
} // namespace
