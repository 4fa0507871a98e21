#include <benchmark/benchmark.h>

#include "support/ProcessorFixture.h"

// Under callgrind the block benchmark counts each block on its own; elsewhere these do nothing.
#if __has_include(<valgrind/callgrind.h>)
#    include <valgrind/callgrind.h>
#else
#    define CALLGRIND_ZERO_STATS
#    define CALLGRIND_DUMP_STATS
#endif

using dravik::test::setReal;

namespace
{
// One run of noise, dealt out to the channels in turn.
juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude = 0.3f)
{
    const auto noise = dravik::test::makeNoise (channels * samples, amplitude, 11);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, noise.data() + ch * samples, samples);
    return buffer;
}

// What runs besides the wah voice. "idle" leaves every later stage at its neutral
// setting; "everythingQuiet" feeds hiss near -60 dBFS, where the noise reducer works hardest.
enum Load
{
    idle = 0,
    electronics = 1,
    hushOn = 2,
    airOn = 3,
    glowOn = 4,
    everything = 5,
    everythingQuiet = 6
};

void applyLoad (ZelmarAudioProcessor& processor, int load)
{
    const bool all = load == everything || load == everythingQuiet;
    if (all || load == electronics)
    {
        setReal (processor, "elec_iron", 0.5f);
        setReal (processor, "elec_sag", 0.5f);
        setReal (processor, "elec_presence", 3.0f);
        setReal (processor, "elec_depth", -3.0f);
    }
    if (all || load == hushOn)
        setReal (processor, "hush", 0.6f);
    if (all || load == airOn)
        setReal (processor, "elec_air", 4.0f);
    if (all || load == glowOn)
        setReal (processor, "elec_glow", 0.7f);
}

// A processor in a voicing with a load, prepared for a layout, a block size and a rate.
void prepareChain (ZelmarAudioProcessor& processor, int mode, int load, int channels, int blockSize, double rate)
{
    if (channels == 1)
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    setReal (processor, "mode", (float) mode);
    applyLoad (processor, load);
    processor.prepareToPlay (rate, blockSize);
}

// args: mode, channels, block size, sample rate, load
void processBlock (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int channels = (int) state.range (1);
    const int blockSize = (int) state.range (2);
    const double rate = (double) state.range (3);
    const int load = (int) state.range (4);

    ZelmarAudioProcessor processor;
    prepareChain (processor, mode, load, channels, blockSize, rate);

    const auto source = noiseBuffer (channels, blockSize, load == everythingQuiet ? 0.001f : 0.3f);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Per channel-sample, so that mono and stereo compare directly.
    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * channels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * blockSize * channels);

    // Seconds of audio per second of processing: what an offline render of this setting
    // could reach at best, before reading and writing files.
    state.counters["x_realtime"] = benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
}

// The blocks of a steady run one after another, Kingston; args: load, channels, block size,
// sample rate. A second of noise plays first; then, under callgrind, each block's instructions
// are dumped on their own (scripts/count-block-instructions.sh), which shows a stage that does
// its slow work every so many samples as a block costing more than the others.
void steadyBlocks (benchmark::State& state)
{
    const int load = (int) state.range (0);
    const int channels = (int) state.range (1);
    const int blockSize = (int) state.range (2);
    const double rate = (double) state.range (3);

    ZelmarAudioProcessor processor;
    prepareChain (processor, 0, load, channels, blockSize, rate);

    // Fresh noise for every block, so that a stage whose work depends on the signal shows it.
    const int warmUpBlocks = (int) rate / blockSize;
    const int totalBlocks = warmUpBlocks + (int) state.max_iterations;
    const auto source = noiseBuffer (channels, totalBlocks * blockSize, load == everythingQuiet ? 0.001f : 0.3f);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    const auto playNextBlock = [&]
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, block * blockSize, blockSize);

        ++block;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    while (block < warmUpBlocks)
        playNextBlock();

    CALLGRIND_ZERO_STATS;

    for (auto _ : state)
    {
        playNextBlock();
        CALLGRIND_DUMP_STATS;
    }

    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * channels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// args: source ("Pedal", "Envelope", "LFO"), channels, block size, engage ("Always", "Auto",
// "Latch", "Toggle": engaged throughout); Kingston, 48 kHz, later stages idle. The LFO is synced to
// a playing song, the envelope hears noise.
void pedalSource (benchmark::State& state)
{
    const int channels = (int) state.range (1);
    const int blockSize = (int) state.range (2);

    ZelmarAudioProcessor processor;
    if (channels == 1)
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    setReal (processor, "pedal_source", (float) state.range (0));
    setReal (processor, "lfo_sync", 5.0f);
    setReal (processor, "engage_mode", (float) state.range (3));

    struct Song : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    } song;
    song.info.setIsPlaying (true);
    song.info.setBpm (120.0);
    processor.setPlayHead (&song);
    processor.prepareToPlay (48000.0, blockSize);

    const auto source = noiseBuffer (channels, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    double quarterNotes = 0.0;

    for (auto _ : state)
    {
        song.info.setPpqPosition (quarterNotes);
        quarterNotes += blockSize / 24000.0;
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    processor.setPlayHead (nullptr);
    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * channels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: copying the same buffer, as every processed block does first.
void copyFloor (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto source = noiseBuffer (channels, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * channels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (copyFloor)->ArgNames ({ "ch", "block" })->ArgsProduct ({ { 1, 2 }, { 64, 512 } });

// Signal path I: the wah voice in each mode (every later stage idle), 48 kHz.
BENCHMARK (processBlock)
    ->Name ("wah")
    ->ArgNames ({ "mode", "ch", "block", "rate", "load" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2 }, { 64, 512 }, { 48000 }, { idle } });

// The whole chain by load, Kingston, 48 and 96 kHz: the table that speed work is judged by.
BENCHMARK (processBlock)
    ->Name ("chain")
    ->ArgNames ({ "mode", "ch", "block", "rate", "load" })
    ->ArgsProduct ({ { 0 },
                     { 1, 2 },
                     { 64, 512 },
                     { 48000, 96000 },
                     { idle, electronics, hushOn, airOn, glowOn, everything, everythingQuiet } });

// The other voicings at rest and with everything at work.
BENCHMARK (processBlock)
    ->Name ("chain")
    ->ArgNames ({ "mode", "ch", "block", "rate", "load" })
    ->ArgsProduct ({ { 1, 2, 3 }, { 1, 2 }, { 64, 512 }, { 48000, 96000 }, { idle, everything } });

// A steady run of 512 blocks, each counted on its own under callgrind.
BENCHMARK (steadyBlocks)
    ->Name ("blocks")
    ->ArgNames ({ "load", "ch", "block", "rate" })
    ->ArgsProduct ({ { idle, everything, everythingQuiet }, { 1, 2 }, { 16, 64, 128 }, { 48000, 96000 } })
    ->Iterations (512);

// What each pedal driver and each way of engaging costs beside the pedal itself, always engaged.
BENCHMARK (pedalSource)
    ->Name ("source")
    ->ArgNames ({ "source", "ch", "block", "engage" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 2 }, { 64, 512 }, { 0, 1, 2, 3 } });

int main (int argc, char** argv)
{
    // The parameter tree runs a timer, which wants the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
