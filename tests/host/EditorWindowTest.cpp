#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "look/Palette.h"

namespace
{
/** Opens the built bundle's editor in a real window on a private X server, through the
    screenshot script, and reads back the PNG it writes. */
juce::Image shootEditorWindow (const juce::File& png, juce::String& log)
{
    const juce::StringArray command { "env",
                                      "SKIP_BUILD=1",
                                      "SHOT_TOOL=" DRAVIK_EDITOR_SHOT,
                                      "SHOT_BUNDLE=" DRAVIK_BUNDLE_PATH,
                                      "bash",
                                      DRAVIK_SCREENSHOT_SCRIPT,
                                      png.getFullPathName() };
    juce::ChildProcess shot;

    if (! shot.start (command))
        return {};

    log = shot.readAllProcessOutput();
    return shot.getExitCode() == 0 ? juce::ImageFileFormat::loadFrom (png) : juce::Image();
}

// The screen is read back through the X server at 24 bits; allow for a rounding step.
bool matches (juce::Colour pixel, juce::Colour expected)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
    return near (pixel.getRed(), expected.getRed()) && near (pixel.getGreen(), expected.getGreen()) &&
           near (pixel.getBlue(), expected.getBlue());
}
} // namespace

TEST (EditorWindow, ShowsTheTitleTheMeterAndTheKnobsWhereTheyBelong)
{
    const juce::TemporaryFile png (".png");
    juce::String log;
    const auto image = shootEditorWindow (png.getFile(), log);

    ASSERT_TRUE (image.isValid()) << log;
    EXPECT_FALSE (log.contains ("JUCE Assertion")) << log;
    ASSERT_EQ (image.getWidth(), 560);
    ASSERT_EQ (image.getHeight(), 560);

    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour colour;
    };

    // No audio runs, so the processor's pedal stays at 0.5 and the meter is half full.
    const Probe probes[] = {
        { "window background in the title band's corner", 5, 5, dravik::Palette::windowBackground },
        { "window background in the empty bottom strip", 280, 530, dravik::Palette::windowBackground },
        { "meter fill in its lower half", 150, 300, dravik::Palette::accent },
        { "meter background in its upper half", 150, 200, juce::Colour (0xff0e0820) },
        { "meter outline", 142, 250, dravik::Palette::violet },
        { "Iron knob's cap", 224, 148, dravik::Palette::violetLight },
        { "Sag knob's cap", 316, 148, dravik::Palette::violetLight },
        { "Presence knob's cap", 408, 148, dravik::Palette::violetLight },
        { "Depth knob's cap", 500, 148, dravik::Palette::violetLight },
        { "Air knob's cap", 224, 257, dravik::Palette::violetLight },
        { "Glow knob's cap", 316, 257, dravik::Palette::violetLight },
        { "Shush knob's cap", 408, 257, dravik::Palette::violetLight },
        { "Iron knob's body below its cap", 224, 160, dravik::Palette::wellBackground },
    };

    for (const auto& p : probes)
        EXPECT_TRUE (matches (image.getPixelAt (p.x, p.y), p.colour))
            << p.what << " at " << p.x << ", " << p.y << " is " << image.getPixelAt (p.x, p.y).toDisplayString (false);

    int titlePixels = 0;

    for (int y = 0; y < 30; ++y)
        for (int x = 180; x < 380; ++x)
            titlePixels += matches (image.getPixelAt (x, y), dravik::Palette::accent) ? 1 : 0;

    EXPECT_GT (titlePixels, 50) << "the title in the accent colour, centred in the top band";
}
