#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dravik::fuzz
{
/** What a fuzz target returns for an input its check has judged: 0 (libFuzzer's "taken") when
    no rule broke, otherwise the rule and what broke it on stderr and an abort, which libFuzzer
    reports with the input and its stack as it does a crash. */
inline int stopIfBroken (const char* rules, const std::string& problem)
{
    if (problem.empty())
        return 0;

    std::fprintf (stderr, "%s rule broken: %s\n", rules, problem.c_str());
    std::abort();
}
} // namespace dravik::fuzz
