// libFuzzer target: any bytes played as an LV2 host's session with the plug-in (a state of
// either form, of any type and size, then blocks with any event sequence). The rules it checks
// are in Lv2Checks.h.

#include "fuzz/BrokenRule.h"
#include "fuzz/AssertionTrap.h"
#include "fuzz/Lv2Checks.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The LV2 runs with no message manager, as a pedalboard runs it: none is made here.
    static const auto* trap = new dravik::fuzz::AssertionTrap (dravik::fuzz::AssertionTrap::OnAssertion::stop);
    (void) trap;

    return dravik::fuzz::stopIfBroken ("LV2", dravik::fuzz::checkLv2Session (data, size).toStdString());
}
