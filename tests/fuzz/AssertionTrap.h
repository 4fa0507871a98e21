#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace dravik::fuzz
{
/** Catches failed JUCE assertions while the fuzz checks run: the fuzz targets stop at the
    first one, so that the fuzzer reports the input with its stack as it does for a crash;
    the corpus replay counts them and passes them on to the log, where ctest fails on them.

    JUCE's XML reader takes element and attribute names that its writer never produces
    ("<.0/>", "1a=\"\"") and checks them with an assertion only (in juce_XmlElement.cpp);
    the state they make is handled like any other, so those are let pass.

    JUCE's text shaping asserts when no font on the system has a glyph for a character it is
    asked to draw (juce_SimpleShapedText.cpp:490). A preset name may hold any character a
    musician types, an emoji or a script whose fonts are not installed; it is drawn as the
    font's missing-glyph box, which is no fault, so that one is let pass too.
*/
class AssertionTrap : public juce::Logger
{
public:
    enum class OnAssertion
    {
        stop,
        count
    };

    explicit AssertionTrap (OnAssertion whatToDo);
    ~AssertionTrap() override;

    int getNumFailedAssertions() const noexcept { return failedAssertions.load(); }

protected:
    void logMessage (const juce::String& message) override;

private:
    OnAssertion onAssertion;
    std::atomic<int> failedAssertions { 0 };
};
} // namespace dravik::fuzz
