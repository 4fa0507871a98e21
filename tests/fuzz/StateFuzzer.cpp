// libFuzzer target: any bytes handed to the plug-in as a saved state.
// The rules it checks are in StateChecks.h.

#include "fuzz/FuzzerSession.h"
#include "fuzz/StateChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    dravik::fuzz::FuzzerSession::startOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto problem = dravik::fuzz::checkStateRestore (data, size); problem.isNotEmpty())
    {
        std::fprintf (stderr, "state rule broken: %s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
