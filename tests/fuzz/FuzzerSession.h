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

    /** Sets the session up on a target's first call, once for the life of the process, and
        never tears it down: JUCE's shutdown would run amid the static destructors at exit,
        after its own statics are gone. */
    static void startOnce() { [[maybe_unused]] static const auto* session = new FuzzerSession(); }

private:
    juce::ScopedJuceInitialiser_GUI juce;
    AssertionTrap trap { AssertionTrap::OnAssertion::stop };
};
} // namespace dravik::fuzz
