// The LV2 fuzzers' corpora (the plug-in's sessions, the window's port events), seeds and every
// input that ever broke a rule, replayed through the checks the fuzzers run, so that an ordinary
// test run guards them too.

#include <gtest/gtest.h>

#include "fuzz/CorpusReplay.h"
#include "fuzz/Lv2Checks.h"
#include "fuzz/Lv2WindowChecks.h"

TEST (FuzzCorpus, Lv2SessionsPlayFiniteSaveAndRestore)
{
    dravik::fuzz::replayCorpus ("lv2", &dravik::fuzz::checkLv2Session);
}

TEST (FuzzCorpus, Lv2WindowPortEventsKeepItsParametersOnTheirRanges)
{
    dravik::fuzz::replayCorpus ("lv2_window", &dravik::fuzz::checkWindowPortEvents);
    dravik::fuzz::closeTheWindow();
}
