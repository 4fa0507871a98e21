// The LV2 fuzzers' corpora (the plug-in's sessions, the window's port events), seeds and every
// input that ever broke a rule, replayed through the checks the fuzzers run, so that an ordinary
// test run guards them too.

#include <gtest/gtest.h>

#include "fuzz/AssertionTrap.h"
#include "fuzz/Lv2Checks.h"
#include "fuzz/Lv2WindowChecks.h"

TEST (FuzzCorpus, Lv2SessionsPlayFiniteSaveAndRestore)
{
    auto files = juce::File (DRAVIK_FUZZ_CORPUS).getChildFile ("lv2").findChildFiles (juce::File::findFiles, false);
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << DRAVIK_FUZZ_CORPUS;

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        file.loadFileAsData (input);
        const dravik::fuzz::AssertionTrap trap (dravik::fuzz::AssertionTrap::OnAssertion::count);
        EXPECT_EQ (dravik::fuzz::checkLv2Session (static_cast<const std::uint8_t*> (input.getData()), input.getSize()),
                   juce::String())
            << file.getFileName();
        EXPECT_EQ (trap.getNumFailedAssertions(), 0) << file.getFileName();
    }
}

TEST (FuzzCorpus, Lv2WindowPortEventsKeepItsParametersOnTheirRanges)
{
    auto files =
        juce::File (DRAVIK_FUZZ_CORPUS).getChildFile ("lv2_window").findChildFiles (juce::File::findFiles, false);
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << DRAVIK_FUZZ_CORPUS;

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        file.loadFileAsData (input);
        const dravik::fuzz::AssertionTrap trap (dravik::fuzz::AssertionTrap::OnAssertion::count);
        EXPECT_EQ (
            dravik::fuzz::checkWindowPortEvents (static_cast<const std::uint8_t*> (input.getData()), input.getSize()),
            juce::String())
            << file.getFileName();
        EXPECT_EQ (trap.getNumFailedAssertions(), 0) << file.getFileName();
    }

    dravik::fuzz::closeTheWindow();
}
