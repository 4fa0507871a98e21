#pragma once

#include "plugin/StateKeys.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace dravik
{
/** The window's own zoom: the player's choice of 100 to 200 %, which multiplies with any
    scale the host sends, and the default a new window opens at.

    The window is designed at 560 x 560; at a zoom it is round (560 x zoom) square and the
    same layout is drawn through a scale, so nothing moves relative to anything else.
*/
class WindowZoom
{
public:
    static constexpr int designedSide = 560;
    static constexpr int unzoomed = stateKeys::unzoomedPercent;
    static constexpr auto percents = stateKeys::zoomPercents;

    /** One of the five zooms written as a whole number of percent, or nothing for
        anything else a state or a settings file may hold. */
    static std::optional<int> parse (const juce::String& text) { return stateKeys::readZoomPercent (text); }

    /** True for one of the five zooms. */
    static bool isOffered (int percent) noexcept { return stateKeys::isOfferedZoom (percent); }

    /** The window's side in pixels at a zoom, before any host scale. */
    static int sideFor (int percent) noexcept;

    /** A host's scale made safe: a scale that is no positive number means none, and
        the rest is held where the window still fits a screen. */
    static float clampHostScale (float hostScale) noexcept;

    /** The zoom new windows open at, from the settings file; 100 % when the file is
        missing, unreadable or holds something else. */
    static int loadDefault (const juce::File& settings);

    /** Remembers a zoom for new windows; false when the file cannot be written. */
    static bool storeDefault (const juce::File& settings, int percent);

    /** The user's settings file for the window: Dravik Orrel/window.settings in the
        configuration folder ($XDG_CONFIG_HOME, else ~/.config). */
    static juce::File settingsFile();

    static constexpr float smallestHostScale = 0.5f;
    static constexpr float largestHostScale = 3.0f;
};
} // namespace dravik
