/*
 * Checks how dravik::FontChooser picks a font family: the first candidate that is installed, or a
 * placeholder name when none is. The first test feeds choose made-up lists of installed fonts, so
 * its results do not depend on the machine. The second runs the same choice over the fonts really
 * present and compares it with the families that sansFamily and monoFamily keep.
 */
#include <gtest/gtest.h>

#include "look/FontChooser.h"

namespace
{
using dravik::FontChooser;

juce::StringArray listOf (std::initializer_list<const char*> names)
{
    juce::StringArray array;

    for (auto* name : names)
        array.add (name);

    return array;
}

// Takes the chooser's own candidate arrays. A braced list gives no array size to deduce, so such
// calls go to the overload above.
template <size_t size>
juce::StringArray listOf (const std::array<const char*, size>& names)
{
    return { names.data(), (int) names.size() };
}

TEST (FontChooser, FirstInstalledCandidateInListOrderWinsElseThePlaceholder)
{
    struct Case
    {
        const char* name;
        juce::StringArray candidates;
        juce::StringArray installed;
        juce::String placeholder;
        juce::String expected;
    };

    const auto sans = listOf (FontChooser::sansFamilies);
    const auto mono = listOf (FontChooser::monoFamilies);
    const auto sansPlaceholder = juce::Font::getDefaultSansSerifFontName();
    const auto monoPlaceholder = juce::Font::getDefaultMonospacedFontName();

    // Names must match whole and in the same case: "inter" and "Inter Display" both fail to match
    // "Inter" and fall back to the placeholder.
    const Case cases[] {
        { "list order decides, not installed order", sans, listOf ({ "Arial", "Noto Sans", "Segoe UI" }),
          sansPlaceholder, "Segoe UI" },
        { "the most wanted family", sans, listOf ({ "DejaVu Sans", "Inter", "Arial" }), sansPlaceholder, "Inter" },
        { "last of the list", sans, listOf ({ "Liberation Sans", "Liberation Mono" }), sansPlaceholder,
          "Liberation Sans" },
        { "case differs", sans, listOf ({ "inter", "segoe ui" }), sansPlaceholder, sansPlaceholder },
        { "only part of the name", sans, listOf ({ "Inter Display", "DejaVu Sans Condensed" }), sansPlaceholder,
          sansPlaceholder },
        { "nothing installed", sans, {}, sansPlaceholder, sansPlaceholder },
        { "monospaced list order", mono, listOf ({ "Monaco", "DejaVu Sans Mono", "Courier New" }), monoPlaceholder,
          "DejaVu Sans Mono" },
        { "no monospaced candidate", mono, listOf ({ "DejaVu Sans", "Arial" }), monoPlaceholder, monoPlaceholder },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FontChooser::choose (c.candidates, c.installed, c.placeholder), c.expected) << c.name;
}

TEST (FontChooser, CachedFamiliesAreTheChoiceAmongTheMachinesFonts)
{
    const auto installed = juce::Font::findAllTypefaceNames();

    // Both sides use the machine's fonts, so this also holds where no candidate is installed: each
    // then yields the placeholder.
    EXPECT_EQ (FontChooser::sansFamily(), FontChooser::choose (listOf (FontChooser::sansFamilies), installed,
                                                               juce::Font::getDefaultSansSerifFontName()));
    EXPECT_EQ (FontChooser::monoFamily(), FontChooser::choose (listOf (FontChooser::monoFamilies), installed,
                                                               juce::Font::getDefaultMonospacedFontName()));
    // Equal addresses show that both calls return a reference to one stored string, which callers
    // can therefore hold on to.
    EXPECT_EQ (&FontChooser::sansFamily(), &FontChooser::sansFamily()) << "chosen once, kept for the process";
    EXPECT_EQ (&FontChooser::monoFamily(), &FontChooser::monoFamily()) << "chosen once, kept for the process";
}
} // namespace
