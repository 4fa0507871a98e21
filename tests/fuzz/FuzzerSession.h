#pragma once

#include "fuzz/AssertionTrap.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace dravik::fuzz
{
/** What a fuzz target sets up once before its first input: JUCE's message manager, which
    the parameter state's timer needs, and the assertion trap.
*/
class FuzzerSession
{
public:
    FuzzerSession()
    {
        // JUCE is never shut down in a fuzzing process; the singletons it leaves behind
        // assert as they go at exit, after the last input, which is no finding.
        std::atexit ([] { juce::Logger::setCurrentLogger (nullptr); });
    }

private:
    juce::ScopedJuceInitialiser_GUI juce;
    AssertionTrap trap { AssertionTrap::OnAssertion::stop };
};
} // namespace dravik::fuzz
