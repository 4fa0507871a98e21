// libFuzzer target: any bytes played as an LV2 host's session with the plug-in (a state of
// either form, of any type and size, then blocks with any event sequence). The rules it checks
// are in Lv2Checks.h.

#include "fuzz/AssertionTrap.h"
#include "fuzz/Lv2Checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The LV2 runs with no message manager, as a pedalboard runs it: none is made here.
    static const auto* trap = new dravik::fuzz::AssertionTrap (dravik::fuzz::AssertionTrap::OnAssertion::stop);
    (void) trap;

    if (const auto problem = dravik::fuzz::checkLv2Session (data, size); problem.isNotEmpty())
    {
        std::fprintf (stderr, "LV2 rule broken: %s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
