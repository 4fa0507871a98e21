// libFuzzer target: any bytes handed to the built VST3 bundle as a project's state, through
// the component's and the controller's own entry points (Vst3StateChecks.h says what must
// hold). The bundle's module is built with the same instrumentation and sanitizers.

#include "fuzz/BrokenRule.h"
#include "fuzz/Vst3StateChecks.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
struct Session
{
    dravik::test::Vst3Module module { DRAVIK_BUNDLE_PATH };
    std::unique_ptr<dravik::test::Vst3Module::Plugin> plugin = module.create();
    std::string reference = plugin->save();
};

// Opened before the first input, so that the fuzzer counts the module's coverage, and never
// closed: the module's statics would go amid the process's own at exit.
Session* session = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session = new Session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    return dravik::fuzz::stopIfBroken (
        "VST3 state", dravik::fuzz::checkVst3StateRestore (*session->plugin, session->reference, bytes));
}
