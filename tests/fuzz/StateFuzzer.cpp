// libFuzzer target: any bytes handed to the plug-in as a saved state.
// The rules it checks are in StateChecks.h.

#include "fuzz/BrokenRule.h"
#include "fuzz/FuzzerSession.h"
#include "fuzz/StateChecks.h"

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    dravik::fuzz::FuzzerSession::startOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return dravik::fuzz::stopIfBroken ("state", dravik::fuzz::checkStateRestore (data, size).toStdString());
}
