#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "look/Palette.h"

namespace dravik::test
{
/** Opens a built bundle's editor in a real window on a private X server, through the
    screenshot script and its shot tool, and reads back the PNG it writes. */
inline juce::Image shootEditorWindow (const juce::String& bundle, const juce::File& png, juce::String& log)
{
    const juce::StringArray command { "env",
                                      "SKIP_BUILD=1",
                                      "SHOT_TOOL=" DRAVIK_EDITOR_SHOT,
                                      "SHOT_BUNDLE=" + bundle,
                                      "bash",
                                      DRAVIK_SCREENSHOT_SCRIPT,
                                      png.getFullPathName() };
    juce::ChildProcess shot;

    if (! shot.start (command))
        return {};

    log = shot.readAllProcessOutput();
    return shot.getExitCode() == 0 ? juce::ImageFileFormat::loadFrom (png) : juce::Image();
}

/** The window as drawn: the title, the meter and the knobs where they belong, in their
    colours, whichever format's wrapper hosts it. */
inline void expectEditorWindowAsDesigned (const juce::String& bundle)
{
    const juce::TemporaryFile png (".png");
    juce::String log;
    const auto image = shootEditorWindow (bundle, png.getFile(), log);

    ASSERT_TRUE (image.isValid()) << log;
    EXPECT_FALSE (log.contains ("JUCE Assertion")) << log;
    ASSERT_EQ (image.getWidth(), 560);
    ASSERT_EQ (image.getHeight(), 560);

    // The screen is read back through the X server at 24 bits; allow for a rounding step.
    const auto matches = [] (juce::Colour pixel, juce::Colour expected)
    {
        const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
        return near (pixel.getRed(), expected.getRed()) && near (pixel.getGreen(), expected.getGreen()) &&
               near (pixel.getBlue(), expected.getBlue());
    };

    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour colour;
    };

    // No audio runs, so the processor's pedal stays at 0.5 and the meter is half full.
    const Probe probes[] = {
        { "window background in the title band's corner", 5, 5, Palette::windowBackground },
        { "window background in the empty bottom strip", 280, 530, Palette::windowBackground },
        { "meter fill in its lower half", 150, 300, Palette::accent },
        { "meter background in its upper half", 150, 200, juce::Colour (0xff0e0820) },
        { "meter outline", 142, 250, Palette::violet },
        { "Iron knob's cap", 224, 148, Palette::violetLight },
        { "Sag knob's cap", 316, 148, Palette::violetLight },
        { "Presence knob's cap", 408, 148, Palette::violetLight },
        { "Depth knob's cap", 500, 148, Palette::violetLight },
        { "Air knob's cap", 224, 257, Palette::violetLight },
        { "Glow knob's cap", 316, 257, Palette::violetLight },
        { "Shush knob's cap", 408, 257, Palette::violetLight },
        { "Iron knob's body below its cap", 224, 160, Palette::wellBackground },
    };

    for (const auto& p : probes)
        EXPECT_TRUE (matches (image.getPixelAt (p.x, p.y), p.colour))
            << p.what << " at " << p.x << ", " << p.y << " is " << image.getPixelAt (p.x, p.y).toDisplayString (false);

    int titlePixels = 0;

    for (int y = 0; y < 30; ++y)
        for (int x = 180; x < 380; ++x)
            titlePixels += matches (image.getPixelAt (x, y), Palette::accent) ? 1 : 0;

    EXPECT_GT (titlePixels, 50) << "the title in the accent colour, centred in the top band";
}
} // namespace dravik::test
