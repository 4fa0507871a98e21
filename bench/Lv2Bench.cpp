// The LV2 wrapper's own cost: the plug-in run through Lv2Instance as an LV2 host runs it (ports
// read, events looked at, the block handed to the processor, the meter written), beside the same
// processor called directly, at the same settings, block size and rate.

#include <benchmark/benchmark.h>

#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ports.h"
#include "support/Signals.h"

#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <valgrind/callgrind.h>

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

/** One instance as a pedalboard host runs it: every port connected, the controls at their
    defaults until set, an empty event sequence, noise at the input. */
class Lv2Rig
{
public:
    Lv2Rig (uint32_t samplesPerBlock, int numChannels)
        : blockSize (samplesPerBlock)
        , instance (dravik::Lv2Instance::create (rate, features, numChannels))
    {
        ZelmarAudioProcessor defaults;

        for (auto* p : defaults.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
            ids.add (ranged.getParameterID());
            controls.push_back (ranged.convertFrom0to1 (ranged.getDefaultValue()));
        }

        // The mono plug-in's ports after its audio sit two places lower than the stereo one's.
        const auto at = [numChannels] (uint32_t stereoPort) { return numChannels == 2 ? stereoPort : stereoPort - 2; };

        for (int ch = 0; ch < numChannels; ++ch)
        {
            inputs[(size_t) ch].resize (blockSize);
            outputs[(size_t) ch].resize (blockSize);
            instance->connectPort ((uint32_t) ch, inputs[(size_t) ch].data());
            instance->connectPort ((uint32_t) (numChannels + ch), outputs[(size_t) ch].data());
        }

        eventsPort = at (dravik::lv2::events);
        instance->connectPort (eventsPort, &events);
        instance->connectPort (at (dravik::lv2::enabled), &enabled);
        instance->connectPort (at (dravik::lv2::latency), &latency);
        instance->connectPort (at (dravik::lv2::pedal), &pedal);
        for (size_t i = 0; i < controls.size(); ++i)
            instance->connectPort (at (dravik::lv2::firstParameter) + (uint32_t) i, &controls[i]);
        instance->activate();
    }

    void set (const juce::String& id, float value) { controls[(size_t) ids.indexOf (id)] = value; }

    /** Fills every block's event sequence with so many MIDI controller moves (CC 11, the pedal's
        default), spread evenly over the block, as a flood from a controller or a host would. */
    void floodWithControllers (int count)
    {
        struct ControllerEvent
        {
            LV2_Atom_Event event;
            std::uint8_t message[8];
        };

        const auto midiEvent = urids.map.map (urids.map.handle, LV2_MIDI__MidiEvent);
        flood.assign (sizeof (LV2_Atom_Sequence) + (size_t) count * sizeof (ControllerEvent), 0);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (flood.data());
        sequence->atom = { (uint32_t) (flood.size() - sizeof (LV2_Atom)), events.atom.type };

        for (int i = 0; i < count; ++i)
        {
            auto* e = reinterpret_cast<ControllerEvent*> (flood.data() + sizeof (LV2_Atom_Sequence)) + i;
            e->event.time.frames = (int64_t) i * blockSize / (uint32_t) count;
            e->event.body = { 3, midiEvent };
            e->message[0] = 0xb0;
            e->message[1] = 11;
            e->message[2] = (std::uint8_t) (i % 128);
        }

        instance->connectPort (eventsPort, flood.data());
    }

    /** Every stage at work: the electronics, Shush, Air and Glow, the envelope moving the pedal. */
    void setEveryStageActive()
    {
        const std::pair<const char*, float> settings[] = {
            { "elec_iron", 0.6f },   { "elec_sag", 0.5f },      { "elec_presence", 4.0f },
            { "elec_depth", -3.0f }, { "hush", 0.6f },          { "elec_air", 3.5f },
            { "elec_glow", 0.7f },   { "pedal_source", 1.0f },  { "env_sensitivity", 9.5f },
            { "env_attack", 3.0f },  { "env_release", 450.0f },
        };

        for (const auto& [id, value] : settings)
            set (id, value);
    }

    /** The next block of the playing, in every channel, then the block through the plug-in. */
    void run()
    {
        if (played + blockSize > playing.size())
            played = 0;

        for (auto& input : inputs)
            std::copy_n (playing.begin() + (std::ptrdiff_t) played, input.size(), input.begin());

        played += blockSize;
        instance->run (blockSize);
        benchmark::DoNotOptimize (outputs[0].data());
    }

private:
    UridMap urids;
    const LV2_Feature* features[2] = { &urids.feature, nullptr };
    uint32_t blockSize;
    std::unique_ptr<dravik::Lv2Instance> instance;
    juce::StringArray ids;
    std::vector<float> controls;
    std::array<std::vector<float>, 2> inputs, outputs;
    uint32_t eventsPort = 0;
    std::vector<std::uint8_t> flood;
    LV2_Atom_Sequence events {
        { sizeof (LV2_Atom_Sequence_Body), urids.map.map (urids.map.handle, LV2_ATOM__Sequence) }, { 0, 0 }
    };
    float enabled = 1.0f, latency = 0.0f, pedal = 0.0f;

    // A second of playing, round and round: a note struck every quarter of a second over hiss,
    // and a pause, so that the envelope moves and the noise reducer closes and opens.
    std::vector<float> playing = []
    {
        const auto length = (int) rate;
        const auto note = dravik::test::makeSine (196.0, rate, 0.5f, length);
        auto samples = dravik::test::makeNoise (length, 0.002f, 11);

        for (int i = 0; i < length; ++i)
            if (i < length * 7 / 8)
                samples[(size_t) i] += note[(size_t) i] * std::exp (-8.0f * (float) (i % (length / 4)) / (float) rate);

        return samples;
    }();
    size_t played = 0;
};

// args: block size. Kingston, stereo, later stages idle, ports at their defaults, an empty
// event sequence, as a pedalboard runs the plug-in between moves.
void lv2Run (benchmark::State& state)
{
    const auto blockSize = (uint32_t) state.range (0);
    Lv2Rig rig (blockSize, 2);

    for (auto _ : state)
        rig.run();

    state.counters["ns/chsample"] = benchmark::Counter (
        (double) (blockSize * 2), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What a pedalboard pays: args block size, channels (the mono or the stereo plug-in), and the
// stages (0 at rest, 1 every stage active), a steady run after a quarter of a second.
//
// Under callgrind each block's cost is written out on its own (a dump a block), for the slowest
// block against the median: a stage that updates every so many samples shows as a burst that
// an average hides (scripts/count-instructions.sh --per-block).
void lv2Pedalboard (benchmark::State& state)
{
    const auto blockSize = (uint32_t) state.range (0);
    Lv2Rig rig (blockSize, (int) state.range (1));

    if (state.range (2) != 0)
        rig.setEveryStageActive();

    for (int i = 0; i < (int) (rate / 4) / (int) blockSize; ++i)
        rig.run();

    const bool perBlock = RUNNING_ON_VALGRIND != 0;

    if (perBlock)
        CALLGRIND_DUMP_STATS_AT ("warm-up");

    for (auto _ : state)
    {
        rig.run();

        if (perBlock)
            CALLGRIND_DUMP_STATS_AT ("block");
    }

    state.counters["ns/frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

// args: MIDI controller moves in each block of 256. The cost of a block should grow by the
// same amount for each event: ns/event at 1024 or 3584 no more than at 256.
void lv2ControllerFlood (benchmark::State& state)
{
    constexpr uint32_t blockSize = 256;
    const auto count = (int) state.range (0);
    Lv2Rig rig (blockSize, 2);
    rig.floodWithControllers (count);

    for (auto _ : state)
        rig.run();

    state.counters["ns/event"] = benchmark::Counter (
        (double) juce::jmax (count, 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
// Two seconds of blocks of 64, four of blocks of 128: every periodic update many times over.
BENCHMARK (lv2Pedalboard)
    ->ArgNames ({ "block", "ch", "stages" })
    ->ArgsProduct ({ { 64, 128 }, { 1, 2 }, { 0, 1 } })
    ->Iterations (1500);
BENCHMARK (lv2ControllerFlood)->ArgName ("events")->Arg (0)->Arg (256)->Arg (1024)->Arg (3584);
BENCHMARK (directRun)->ArgName ("block")->Arg (64)->Arg (256);
