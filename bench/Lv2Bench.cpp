// The LV2 wrapper's own cost: the plug-in run through Lv2Instance as an LV2 host runs it (ports
// read, events looked at, the block handed to the processor, the meter written), beside the same
// processor called directly, at the same settings, block size and rate.

#include <benchmark/benchmark.h>

#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ports.h"
#include "support/Signals.h"

#include <lv2/urid/urid.h>

#include <map>
#include <string>

namespace
{
constexpr double rate = 48000.0;

struct UridMap
{
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map { this,
                       [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                       {
                           auto& known = static_cast<UridMap*> (h)->urids;
                           const auto found = known.find (uri);
                           return found != known.end() ? found->second : (known[uri] = (LV2_URID) known.size() + 1);
                       } };
    LV2_Feature feature { LV2_URID__map, &map };
};

// args: block size. Kingston, stereo, later stages idle, ports at their defaults, an empty
// event sequence, as a pedalboard runs the plug-in between moves.
void lv2Run (benchmark::State& state)
{
    const auto blockSize = (uint32_t) state.range (0);
    UridMap urids;
    const LV2_Feature* features[] = { &urids.feature, nullptr };
    auto instance = dravik::Lv2Instance::create (rate, features);

    const auto noise = dravik::test::makeNoise ((int) blockSize, 0.3f, 11);
    std::vector<float> left (noise), right (noise), outLeft (blockSize), outRight (blockSize);
    std::vector<float> controls;
    ZelmarAudioProcessor defaults;
    for (auto* p : defaults.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        controls.push_back (ranged.convertFrom0to1 (ranged.getDefaultValue()));
    }

    LV2_Atom_Sequence events {
        { sizeof (LV2_Atom_Sequence_Body), urids.map.map (urids.map.handle, LV2_ATOM__Sequence) }, { 0, 0 }
    };
    float enabled = 1.0f, latency = 0.0f, pedal = 0.0f;

    instance->connectPort (dravik::lv2::inputLeft, left.data());
    instance->connectPort (dravik::lv2::inputRight, right.data());
    instance->connectPort (dravik::lv2::outputLeft, outLeft.data());
    instance->connectPort (dravik::lv2::outputRight, outRight.data());
    instance->connectPort (dravik::lv2::events, &events);
    instance->connectPort (dravik::lv2::enabled, &enabled);
    instance->connectPort (dravik::lv2::latency, &latency);
    instance->connectPort (dravik::lv2::pedal, &pedal);
    for (size_t i = 0; i < controls.size(); ++i)
        instance->connectPort (dravik::lv2::firstParameter + (uint32_t) i, &controls[i]);
    instance->activate();

    for (auto _ : state)
    {
        instance->run (blockSize);
        benchmark::DoNotOptimize (outLeft.data());
    }

    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * 2), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same processor called directly, with the copy a host makes into its buffer.
void directRun (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    ZelmarAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const auto noise = dravik::test::makeNoise (blockSize, 0.3f, 11);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * 2), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (lv2Run)->ArgName ("block")->Arg (64)->Arg (256);
BENCHMARK (directRun)->ArgName ("block")->Arg (64)->Arg (256);
