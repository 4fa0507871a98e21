#include <benchmark/benchmark.h>

#include "dsp/WahVoice.h"
#include "support/Signals.h"

#include <vector>

namespace
{
// The wah voice alone, driven the way the processor drives it: coefficients every 32
// samples, each channel's sample in turn. The yardstick for what the idle chain may cost.
// args: channels, block size
void wahVoiceAlone (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int blockSize = (int) state.range (1);

    dravik::WahVoice voice;
    voice.prepare (48000.0);
    voice.selectMode (0);

    const auto noise = dravik::test::makeNoise (channels * blockSize, 0.3f, 11);
    std::vector<std::vector<float>> source;
    for (int ch = 0; ch < channels; ++ch)
        source.emplace_back (noise.begin() + ch * blockSize, noise.begin() + (ch + 1) * blockSize);

    auto buffer = source;
    float position = 0.0f;

    for (auto _ : state)
    {
        buffer = source;
        for (int j = 0; j < blockSize; ++j)
        {
            if (j % 32 == 0)
                voice.updateCoefficients (position);
            for (int ch = 0; ch < channels; ++ch)
                buffer[(size_t) ch][(size_t) j] = voice.processSample (ch, buffer[(size_t) ch][(size_t) j]);
        }
        voice.flushStates();
        position = position > 0.99f ? 0.0f : position + 0.01f;
        benchmark::DoNotOptimize (buffer.data());
    }

    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * channels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (wahVoiceAlone)->ArgNames ({ "ch", "block" })->ArgsProduct ({ { 1, 2 }, { 64, 512 } });
