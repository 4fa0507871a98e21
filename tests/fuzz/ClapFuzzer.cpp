// libFuzzer target: any bytes handed to the CLAP as a host's audio configuration, saved state
// and event lists, on the wrapper built into the target. The rules it checks are in ClapChecks.h.

#include "fuzz/BrokenRule.h"
#include "fuzz/ClapChecks.h"
#include "fuzz/FuzzerSession.h"

extern "C" const clap_plugin_entry clap_entry;

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    dravik::fuzz::FuzzerSession::startOnce();
    clap_entry.init ("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return dravik::fuzz::stopIfBroken ("CLAP", dravik::fuzz::checkClapInput (clap_entry, data, size));
}
