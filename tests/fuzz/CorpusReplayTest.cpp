// The fuzz targets' corpora, seeds and every input that ever broke a rule, replayed through
// the checks the fuzzers run, so that an ordinary test run guards them too.

#include <gtest/gtest.h>

#include "fuzz/AssertionTrap.h"
#include "fuzz/StateChecks.h"
#include "fuzz/TextChecks.h"

#include "plugin/ZelmarAudioProcessor.h"

namespace
{
// Reads the files directly in the target's folder, and appends their names in the same order, so
// that names[i] tells which input failed.
std::vector<juce::MemoryBlock> corpus (const char* target, juce::StringArray& names)
{
    auto files = juce::File (DRAVIK_FUZZ_CORPUS).getChildFile (target).findChildFiles (juce::File::findFiles, false);
    // The directory search promises no order; sorting replays the inputs alike on each run.
    files.sort();

    std::vector<juce::MemoryBlock> inputs;
    for (const auto& file : files)
    {
        inputs.emplace_back();
        file.loadFileAsData (inputs.back());
        names.add (file.getFileName());
    }

    return inputs;
}
} // namespace

TEST (FuzzCorpus, SavedStatesAreTakenWholeOrNotAtAllAndSaveWhatTheyRestore)
{
    juce::StringArray names;
    const auto inputs = corpus ("state", names);
    // With no inputs the loop below would check nothing and still pass.
    ASSERT_FALSE (inputs.empty()) << "no corpus in " << DRAVIK_FUZZ_CORPUS;

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // A new trap for each input starts the count at zero, so a failed assertion is put down to
        // the right file. It covers the processors that checkStateRestore creates and destroys
        // too.
        const dravik::fuzz::AssertionTrap trap (dravik::fuzz::AssertionTrap::OnAssertion::count);
        EXPECT_EQ (dravik::fuzz::checkStateRestore (inputs[i].getData(), inputs[i].getSize()), juce::String())
            << names[(int) i];
        EXPECT_EQ (trap.getNumFailedAssertions(), 0) << names[(int) i];
    }
}

TEST (FuzzCorpus, TypedTextsAndValueTextsOfEveryParameter)
{
    juce::StringArray names;
    const auto inputs = corpus ("text", names);
    ASSERT_FALSE (inputs.empty()) << "no corpus in " << DRAVIK_FUZZ_CORPUS;

    // Shared by the whole corpus, unlike the state check, which builds new instances for each
    // input. It is built before the first trap, so the counts cover the text checks alone.
    ZelmarAudioProcessor processor;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const dravik::fuzz::AssertionTrap trap (dravik::fuzz::AssertionTrap::OnAssertion::count);
        EXPECT_EQ (dravik::fuzz::checkParameterTexts (processor, inputs[i].getData(), inputs[i].getSize()),
                   juce::String())
            << names[(int) i];
        EXPECT_EQ (trap.getNumFailedAssertions(), 0) << names[(int) i];
    }
}
