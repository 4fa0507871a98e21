// libFuzzer target: any bytes handed to the CLAP as a host's audio configuration, saved state
// and event lists, on the wrapper built into the target. The rules it checks are in ClapChecks.h.

#include "fuzz/ClapChecks.h"
#include "fuzz/FuzzerSession.h"

#include <cstdio>
#include <cstdlib>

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
    if (const auto problem = dravik::fuzz::checkClapInput (clap_entry, data, size); ! problem.empty())
    {
        std::fprintf (stderr, "CLAP rule broken: %s\n", problem.c_str());
        std::abort();
    }

    return 0;
}
