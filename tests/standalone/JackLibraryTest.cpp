#include <gtest/gtest.h>

#include "standalone/JackLibrary.h"

// JACK's library is usable only with every function the MIDI input calls: one that lacks the
// sample rate, the frame time or the transport is refused, as a missing one is.
TEST (JackLibrary, IsUsableOnlyWithEveryFunctionItCalls)
{
    struct Case
    {
        const char* what;
        const char* fileName;
        bool complete;
    };
    const Case cases[] = {
        { "Debian's libjack", dravik::JackLibrary::defaultName, true },
        { "a libjack without the sample rate, the frame time and the transport", DRAVIK_PARTIAL_JACK, false },
        { "no libjack", "libdravik-no-such-jack.so.0", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (dravik::JackLibrary (c.fileName).isComplete(), c.complete) << c.what;
}
