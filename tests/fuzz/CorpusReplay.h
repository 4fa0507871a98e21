#pragma once

#include "fuzz/AssertionTrap.h"

#include <gtest/gtest.h>

namespace dravik::fuzz
{
/** Replays each file of a fuzz target's committed corpus (tests/fuzz/corpus/<target>), in name
    order, through the check its fuzzer runs: each must break no rule (the check returns no
    problem) and fail no JUCE assertion. A failure names the file. */
template <typename Check>
void replayCorpus (const char* target, Check&& check)
{
    auto files = juce::File (DRAVIK_FUZZ_CORPUS).getChildFile (target).findChildFiles (juce::File::findFiles, false);
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << DRAVIK_FUZZ_CORPUS << " for " << target;

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        file.loadFileAsData (input);
        const AssertionTrap trap (AssertionTrap::OnAssertion::count);
        EXPECT_EQ (check (static_cast<const std::uint8_t*> (input.getData()), input.getSize()), juce::String())
            << file.getFileName();
        EXPECT_EQ (trap.getNumFailedAssertions(), 0) << file.getFileName();
    }
}
} // namespace dravik::fuzz
