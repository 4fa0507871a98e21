#include "look/FontChooser.h"

namespace dravik
{
namespace
{
    template <size_t size>
    juce::StringArray toStringArray (const std::array<const char*, size>& names)
    {
        return { names.data(), (int) names.size() };
    }
} // namespace

juce::String FontChooser::choose (const juce::StringArray& candidates, const juce::StringArray& installed,
                                  const juce::String& placeholder)
{
    for (auto& candidate : candidates)
        if (installed.contains (candidate, false))
            return candidate;

    return placeholder;
}

// Function-local statics: the first request enumerates the installed fonts once
// (thread-safe initialisation), every later one only reads the remembered name,
// so a family installed while the process runs is not picked up.
const juce::String& FontChooser::sansFamily()
{
    static const juce::String chosen = choose (toStringArray (sansFamilies), juce::Font::findAllTypefaceNames(),
                                               juce::Font::getDefaultSansSerifFontName());
    return chosen;
}

const juce::String& FontChooser::monoFamily()
{
    static const juce::String chosen = choose (toStringArray (monoFamilies), juce::Font::findAllTypefaceNames(),
                                               juce::Font::getDefaultMonospacedFontName());
    return chosen;
}
} // namespace dravik
