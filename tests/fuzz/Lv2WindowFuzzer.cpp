// libFuzzer target: any bytes handed to the LV2's window as the host's port events (values,
// settings messages, atoms of any size and type, unknown protocols). The rules it checks are in
// Lv2WindowChecks.h; it needs an X display (run it through scripts/with-display.sh).

#include "fuzz/BrokenRule.h"
#include "fuzz/FuzzerSession.h"
#include "fuzz/Lv2WindowChecks.h"

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    dravik::fuzz::FuzzerSession::startOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return dravik::fuzz::stopIfBroken ("window", dravik::fuzz::checkWindowPortEvents (data, size).toStdString());
}
