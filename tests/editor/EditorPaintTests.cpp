#include "support/EditorFixture.h"

#include "look/Palette.h"

using EditorPaint = EditorTest;

namespace
{
const juce::Colour meterBackground { 0xff0e0820 };

// The meter at the fixed window size, (142, 192, 20, 118): the outline takes its edge pixels.
constexpr int meterLeft = 142, meterRight = 161, meterTop = 192, meterBottom = 309;

juce::String argb (juce::Colour c)
{
    return juce::String::toHexString ((int) c.getARGB());
}
} // namespace

TEST_F (EditorPaint, PedalMeterFillsUpwardToTheDisplayedPedalAndClamps)
{
    struct Case
    {
        float effectivePosition;
        int firstFilledRow; // meterBottom when the bar is empty
    };

    const Case cases[] = {
        { 0.5f, 251 }, // the accent covers (142, 251, 20, 59)
        { 1.0f, meterTop }, { 0.0f, meterBottom }, { 1.3f, meterTop }, { -0.2f, meterBottom },
    };

    for (const auto& c : cases)
    {
        processor.effectivePosition = c.effectivePosition;
        tick();
        const auto image = editor().createComponentSnapshot (editor().getLocalBounds());

        int wrongFill = 0, wrongOutline = 0;

        for (int y = meterTop; y <= meterBottom; ++y)
        {
            for (int x = meterLeft; x <= meterRight; ++x)
            {
                const auto onOutline = x == meterLeft || x == meterRight || y == meterTop || y == meterBottom;
                const auto expected = onOutline ? dravik::Palette::violet
                                                : (y >= c.firstFilledRow ? dravik::Palette::accent : meterBackground);

                if (image.getPixelAt (x, y) != expected)
                    ++(onOutline ? wrongOutline : wrongFill);
            }
        }

        EXPECT_EQ (wrongFill, 0) << "pedal " << c.effectivePosition;
        EXPECT_EQ (wrongOutline, 0) << "pedal " << c.effectivePosition;
    }
}

TEST_F (EditorPaint, TitleIsCentredInTheTopBandOverTheWindowBackground)
{
    const auto image = editor().createComponentSnapshot (editor().getLocalBounds());

    int accentPixels = 0, strayPixels = 0;

    for (int y = 0; y < 30; ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (pixel == dravik::Palette::accent)
                ++accentPixels;

            // "Dravik Orrel" at 22 pixels is well under 200 pixels wide around the centre.
            if (pixel != dravik::Palette::windowBackground && std::abs (x - 280) > 100)
                ++strayPixels;
        }
    }

    EXPECT_GT (accentPixels, 50);
    EXPECT_EQ (strayPixels, 0);

    struct Probe
    {
        int x, y;
    };

    // The margin, the gap between the meter and the electronics, and the empty strip at the bottom.
    const Probe background[] = { { 2, 2 }, { 557, 29 }, { 5, 300 }, { 170, 250 }, { 280, 530 }, { 555, 555 } };

    for (const auto& p : background)
        EXPECT_EQ (argb (image.getPixelAt (p.x, p.y)), argb (dravik::Palette::windowBackground)) << p.x << ", " << p.y;
}

namespace
{
/** Sees every area the window or any of its controls asks to have repainted. */
struct RepaintSpy : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    bool wholeWindow = false;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return wholeWindow = true, false; }
    bool invalidate (const juce::Rectangle<int>& area) override { return areas.push_back (area), false; }
    void releaseResources() override {}
};
} // namespace

// An open window that nothing moves must cost next to nothing: its ticks repaint nothing,
// and a moving pedal repaints the meter alone.
TEST_F (EditorPaint, IdleTicksRepaintNothingAndAMovingPedalOnlyTheMeter)
{
    editor().setVisible (true);
    tick();

    auto* spy = new RepaintSpy(); // owned by the window
    editor().setCachedComponentImage (spy);
    spy->wholeWindow = false; // setting the spy repaints once

    for (int i = 0; i < 5; ++i)
        tick();

    EXPECT_FALSE (spy->wholeWindow);
    EXPECT_TRUE (spy->areas.empty());

    processor.effectivePosition = 0.8f;
    tick();
    tick();

    const auto meter = EditorProbe::meterBounds (editor());
    EXPECT_FALSE (spy->wholeWindow);
    ASSERT_EQ (spy->areas.size(), 1u);
    EXPECT_EQ (spy->areas.front(), meter);

    editor().setCachedComponentImage (nullptr);
}
