#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace dravik::stateKeys
{
// What a saved state carries on its root beside the parameters. The window, the presets and
// every format read and write these through here, so a state means the same to all of them.

/** The MIDI pedal's controller: a number from 0 to 119, or -1 for "Off". */
inline const juce::Identifier pedalController ("pedal_cc");

/** The footswitch's controller ("Latch" and "Toggle"), written as the MIDI pedal's is. */
inline const juce::Identifier switchController ("switch_cc");

/** "0" when the footswitch has disengaged the wah; absent while engaged. */
inline const juce::Identifier engaged ("engaged");

/** The window's zoom in percent, one of `zoomPercents`. */
inline const juce::Identifier windowZoom ("window_zoom");

/** The name of the preset a state is, on a state that hosts keep as a preset and in a
    preset file. */
inline constexpr const char* presetName = "preset";

/** The zooms the window offers, in percent; the first is the window as designed. */
inline constexpr std::array<int, 5> zoomPercents { 100, 125, 150, 175, 200 };
inline constexpr int unzoomedPercent = zoomPercents.front();

/** True for one of `zoomPercents`. */
bool isOfferedZoom (int percent) noexcept;

/** One of `zoomPercents` written as a whole number of percent, or nothing for anything
    else a state or a settings file may hold. */
std::optional<int> readZoomPercent (const juce::String& text);

/** A MIDI controller as a state or a settings file writes it: "0" to "119", or "-1" for
    "Off"; nothing for anything else (another number, a sign or space inside, text). */
std::optional<int> readControllerNumber (const juce::String& text);
} // namespace dravik::stateKeys
