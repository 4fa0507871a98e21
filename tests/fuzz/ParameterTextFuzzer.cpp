// libFuzzer target: any bytes typed into every parameter as text, and set as a value.
// The rules it checks are in TextChecks.h.

#include "fuzz/BrokenRule.h"
#include "fuzz/FuzzerSession.h"
#include "fuzz/TextChecks.h"

#include "plugin/ZelmarAudioProcessor.h"

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    dravik::fuzz::FuzzerSession::startOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One instance serves every input (reading and writing texts leaves it unchanged),
    // for the life of the process like the session.
    static auto& processor = *new ZelmarAudioProcessor();

    return dravik::fuzz::stopIfBroken ("text", dravik::fuzz::checkParameterTexts (processor, data, size).toStdString());
}
