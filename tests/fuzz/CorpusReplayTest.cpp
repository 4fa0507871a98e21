// The fuzz targets' corpora, seeds and every input that ever broke a rule, replayed through
// the checks the fuzzers run, so that an ordinary test run guards them too.

#include <gtest/gtest.h>

#include "fuzz/CorpusReplay.h"
#include "fuzz/StateChecks.h"
#include "fuzz/TextChecks.h"

#include "plugin/ZelmarAudioProcessor.h"

TEST (FuzzCorpus, SavedStatesAreTakenWholeOrNotAtAllAndSaveWhatTheyRestore)
{
    dravik::fuzz::replayCorpus ("state", [] (const std::uint8_t* data, size_t size)
                                { return dravik::fuzz::checkStateRestore (data, size); });
}

TEST (FuzzCorpus, TypedTextsAndValueTextsOfEveryParameter)
{
    ZelmarAudioProcessor processor;
    dravik::fuzz::replayCorpus ("text", [&processor] (const std::uint8_t* data, size_t size)
                                { return dravik::fuzz::checkParameterTexts (processor, data, size); });
}
