#include <benchmark/benchmark.h>

#include "plugin/ZelmarAudioProcessor.h"

BENCHMARK_MAIN();
