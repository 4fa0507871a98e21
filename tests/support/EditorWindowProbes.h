#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <optional>

#include "look/Palette.h"

namespace dravik::test
{
/** Opens a built bundle's editor in a real window on a private X server, through the
    screenshot script and its shot tool, and reads back the PNG it writes. */
inline juce::Image shootEditorWindow (const juce::String& bundle, const juce::File& png, juce::String& log,
                                      const juce::StringArray& environment = {})
{
    juce::StringArray command { "env", "SKIP_BUILD=1", "SHOT_TOOL=" DRAVIK_EDITOR_SHOT, "SHOT_BUNDLE=" + bundle };
    command.addArray (environment);
    command.add ("bash");
    command.add (DRAVIK_SCREENSHOT_SCRIPT);
    command.add (png.getFullPathName());
    juce::ChildProcess shot;

    if (! shot.start (command))
        return {};

    log = shot.readAllProcessOutput();
    return shot.getExitCode() == 0 ? juce::ImageFileFormat::loadFrom (png) : juce::Image();
}

/** A configuration folder of its own for a shot, whose settings open new windows at a
    zoom, as the player's choice in the window's menu leaves them. */
struct ZoomedConfiguration
{
    explicit ZoomedConfiguration (int percent)
    {
        folder.getChildFile ("Dravik Orrel").createDirectory();
        folder.getChildFile ("Dravik Orrel/window.settings")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"zoom\" val=\"" +
                              juce::String (percent) + "\"/></PROPERTIES>\n");
    }
    ~ZoomedConfiguration() { folder.deleteRecursively(); }

    juce::String environment() const { return "XDG_CONFIG_HOME=" + folder.getFullPathName(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("dravik-zoom-config", {}, false);
};

/** JUCE's LV2 hosting embeds the plug-in's window in a frame of its own that starts as 1 x 1
    and, now and then on a busy machine, misses the plug-in's size request at opening and stays
    so: the whole shot is then that frame's black. The plug-in's window inside it is whole
    (the X server lists it at full size), so an LV2 shot that is black in the title band's
    corner is taken once more; a fault of the plug-in's own shows in both. */
inline bool isHostFrameStillEmpty (const juce::String& bundle, const juce::Image& image)
{
    return bundle.endsWith (".lv2") && image.isValid() && image.getPixelAt (5, 5) == juce::Colours::black;
}

inline constexpr int shotAttempts = 2;

/** A shot of a window opened at a zoom (through the settings for new windows) and, when
    hostScale is not 1, with the host's scale sent to the plug-in's view. */
inline juce::Image shootZoomedEditorWindow (const juce::String& bundle, int percent, float hostScale, juce::String& log)
{
    juce::Image image;

    for (int attempt = 0; attempt < shotAttempts && (attempt == 0 || isHostFrameStillEmpty (bundle, image)); ++attempt)
    {
        const juce::TemporaryFile png (".png");
        const ZoomedConfiguration configuration (percent);
        juce::StringArray environment { configuration.environment() };

        if (hostScale != 1.0f)
            environment.add ("SHOT_HOST_SCALE=" + juce::String (hostScale));

        image = shootEditorWindow (bundle, png.getFile(), log, environment);
    }

    return image;
}

/** The window's picture as designed: the title, the meter and the knobs where they belong,
    in their colours, whichever format's wrapper hosts it; at a zoom, the same places scaled. */
inline void expectDesignedPicture (const juce::Image& image, int percent, const juce::String& log)
{
    const auto scale = (float) percent / 100.0f;
    const auto at = [scale] (int designed) { return (int) std::floor (((float) designed + 0.5f) * scale); };
    const auto side = juce::roundToInt (560.0f * scale);

    ASSERT_TRUE (image.isValid()) << log;
    EXPECT_FALSE (log.contains ("JUCE Assertion")) << log;
    ASSERT_EQ (image.getWidth(), side) << percent;
    ASSERT_EQ (image.getHeight(), side) << percent;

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
        EXPECT_TRUE (matches (image.getPixelAt (at (p.x), at (p.y)), p.colour))
            << p.what << " at " << p.x << ", " << p.y << " zoomed " << percent << " % is "
            << image.getPixelAt (at (p.x), at (p.y)).toDisplayString (false);

    int titlePixels = 0;

    for (int y = 0; y < at (30); ++y)
        for (int x = at (180); x < at (380); ++x)
            titlePixels += matches (image.getPixelAt (x, y), Palette::accent) ? 1 : 0;

    EXPECT_GT (titlePixels, (int) (50.0f * scale * scale)) << "the title in the accent colour, centred in the top band";
}

/** The window opened in a bundle's host at a zoom, as drawn. */
inline void expectEditorWindowAsDesigned (const juce::String& bundle, int percent = 100)
{
    juce::String log;
    const auto image = shootZoomedEditorWindow (bundle, percent, 1.0f, log);
    expectDesignedPicture (image, percent, log);
}

/** A menu's place and size as the shot tool logs it: "<what> W x H at X, Y". */
inline juce::Rectangle<int> loggedMenu (const juce::String& log, const juce::String& what)
{
    const auto line =
        log.fromFirstOccurrenceOf ("\n" + what + " ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    auto numbers = juce::StringArray::fromTokens (line.removeCharacters ("x,at"), " ", {});
    numbers.removeEmptyStrings();

    if (numbers.size() != 4)
        return {};

    return { numbers[2].getIntValue(), numbers[3].getIntValue(), numbers[0].getIntValue(), numbers[1].getIntValue() };
}

/** The player's way to 200 %: a window opened at 100 % is zoomed from its own right-click
    menu, with the mouse through the X server; the bundle's host must follow the window to
    1120 x 1120, the zoomed window must draw the design at twice its size, the menu opened
    from the zoomed window must be twice as large where the click was, and the choice must
    become the default for new windows. */
inline void expectZoomFromTheMenu (const juce::String& bundle)
{
    const juce::TemporaryFile png (".png");
    std::optional<ZoomedConfiguration> configuration;
    juce::String log;
    juce::Image image;

    // The menu cannot open in a host frame that stayed empty: that attempt ends without a shot.
    for (int attempt = 0; attempt < shotAttempts; ++attempt)
    {
        configuration.emplace (100);
        image =
            shootEditorWindow (bundle, png.getFile(), log, { configuration->environment(), "SHOT_ZOOM_FROM_MENU=1" });

        if (! bundle.endsWith (".lv2") || log.contains ("zoom menu "))
            break;
    }

    ASSERT_TRUE (log.contains ("host window resized to 1120 x 1120")) << log;
    expectDesignedPicture (image, 200, log);

    const auto menu = loggedMenu ("\n" + log, "zoom menu");
    const auto zoomedMenu = loggedMenu ("\n" + log, "zoomed zoom menu");
    ASSERT_FALSE (menu.isEmpty()) << log;
    ASSERT_FALSE (zoomedMenu.isEmpty()) << log;

    // Each menu opens where its right-click was, on the title band's middle.
    EXPECT_EQ (menu.getPosition(), juce::Point<int> (280, 8)) << log;
    EXPECT_EQ (zoomedMenu.getPosition(), juce::Point<int> (560, 16)) << log;
    EXPECT_NEAR (zoomedMenu.getWidth(), 2 * menu.getWidth(), 2) << log;
    EXPECT_NEAR (zoomedMenu.getHeight(), 2 * menu.getHeight(), 2) << log;

    const auto settings = configuration->folder.getChildFile ("Dravik Orrel/window.settings").loadFileAsString();
    EXPECT_TRUE (settings.contains ("name=\"zoom\" val=\"200\"")) << settings;
}
} // namespace dravik::test
