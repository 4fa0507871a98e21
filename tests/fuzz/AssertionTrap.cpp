/*
 * Installs itself as JUCE's current logger for its lifetime and sorts what arrives by message
 * prefix into plain log text, tolerated assertions and counted failures.
 */
#include "fuzz/AssertionTrap.h"

#include <cstdio>
#include <cstdlib>

namespace dravik::fuzz
{
AssertionTrap::AssertionTrap (OnAssertion whatToDo)
    : onAssertion (whatToDo)
{
    juce::Logger::setCurrentLogger (this);
}

AssertionTrap::~AssertionTrap()
{
    // JUCE does not own its logger, so the pointer must be cleared before this object goes; an
    // earlier logger is not restored.
    juce::Logger::setCurrentLogger (nullptr);
}

void AssertionTrap::logMessage (const juce::String& message)
{
    if (! message.startsWith ("JUCE Assertion failure"))
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        return;
    }

    // The first prefix matches every line of its file, the second a fixed line number that a JUCE
    // update can shift.
    if (message.startsWith ("JUCE Assertion failure in juce_XmlElement.cpp:") ||
        message.startsWith ("JUCE Assertion failure in juce_SimpleShapedText.cpp:490"))
        return;

    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    ++failedAssertions;

    if (onAssertion == OnAssertion::stop)
        std::abort();
}
} // namespace dravik::fuzz
