#pragma once

#include "vst3/Vst3Module.h"

#include <string>

namespace dravik::fuzz
{
/** Hands the bytes to the built VST3 as a host opens a project, through IComponent::setState
    and IEditController::setComponentState, into an instance first given the reference state,
    and checks that:
    - every parameter the controller shows is then finite and between 0 and 1;
    - what the instance then saves restores into it to the same values.
    Out-of-bounds reads are the sanitizers' to report. Returns what went wrong, or an empty
    string when every rule holds. The VST3 state fuzzer and its corpus replay share it.
*/
std::string checkVst3StateRestore (dravik::test::Vst3Module::Plugin& plugin, const std::string& reference,
                                   const std::string& bytes);
} // namespace dravik::fuzz
