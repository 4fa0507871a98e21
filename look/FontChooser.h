#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace dravik
{
/** Picks the typeface families that the plug-in's text uses.

    Each kind of font has a list of preferred families; the first one that the
    machine has installed wins, otherwise JUCE's placeholder for the platform
    default stands in. Asking the system for its fonts is slow, so each kind is
    chosen once and remembered for the life of the process.
*/
struct FontChooser
{
    /** Interface families, most wanted first. */
    static constexpr std::array<const char*, 7> sansFamilies { "Inter",          "Segoe UI", "Roboto",
                                                               "Helvetica Neue", "Arial",    "DejaVu Sans",
                                                               "Liberation Sans" };

    /** Families for numbers that should line up, most wanted first. */
    static constexpr std::array<const char*, 8> monoFamilies { "JetBrains Mono",  "Cascadia Mono",
                                                               "Consolas",        "DejaVu Sans Mono",
                                                               "Liberation Mono", "Courier New",
                                                               "Menlo",           "Monaco" };

    /** The first candidate that appears in installed, matched exactly and
        case-sensitively, or the placeholder when none does. The order of the
        installed names plays no part.
    */
    static juce::String choose (const juce::StringArray& candidates, const juce::StringArray& installed,
                                const juce::String& placeholder);

    /** The sans-serif family for all interface text, chosen on first use. */
    static const juce::String& sansFamily();

    /** The monospaced family for the slider value popup, chosen on first use. */
    static const juce::String& monoFamily();

    FontChooser() = delete;
};
} // namespace dravik
