/*
 * Drives whole ZelmarAudioProcessor instances block by block and checks what surrounds the wah
 * voice: reported latency, pedal smoothing, output level, channel separation, recovery from
 * non-finite input and freedom from heap allocation. Each test builds its own processors, so no
 * audio state carries over from one to the next. Parameters set before prepareToPlay are part of
 * the starting state, while those set after it must be picked up by the next processBlock; the
 * pedal tests depend on that order. The last test runs no processor and instead proves that the
 * probe counts what it claims to count.
 */
#include <gtest/gtest.h>

#include "support/AllocationsInBlocks.h"
#include "support/AudioThreadProbe.h"
#include "support/ProcessorFixture.h"

#include <semaphore.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <random>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;

// Counts only the notifications flagged as latency changes, so other processor changes and
// parameter moves leave the count alone.
struct LatencyCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};
} // namespace

TEST (ProcessingFrame, ReportsFifteenSamplesOfLatencyOnce)
{
    ZelmarAudioProcessor processor;
    LatencyCounter counter;
    processor.addListener (&counter);
    // The listener is already attached here, so the first prepare's change from the initial
    // latency is counted. The second prepare uses another rate and block size but sets the same 15
    // samples, which must not notify the host again.
    processor.prepareToPlay (rate, 512);
    processor.prepareToPlay (44100.0, 128);
    // The counter is destroyed before the processor, being declared after it, so it has to be
    // detached first.
    processor.removeListener (&counter);

    EXPECT_EQ (processor.getLatencySamples(), 15);
    EXPECT_EQ (counter.latencyChanges, 1);
}

TEST (ProcessingFrame, EmptyBlockStillAppliesTheModeAndPublishesThePedal)
{
    ZelmarAudioProcessor processor;
    setReal (processor, "position", 0.8f);
    processor.prepareToPlay (rate, 512);
    setReal (processor, "mode", 1.0f);
    setReal (processor, "pedallow", 0.5f); // maps 0.8 to 0.6: a ramp starts, but no sample advances it

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    EXPECT_EQ (processor.getWahVoice().getModeIndex(), 1);
    // Exact, because with no sample processed the ramp still stands at its start, the raw
    // position; a value of 0.6 would mean the ramp had been skipped. The next check allows for
    // rounding in how the parameter stores 0.8.
    EXPECT_EQ (processor.effectivePosition.load(), processor.parameters.getRawParameterValue ("position")->load());
    EXPECT_NEAR (processor.effectivePosition.load(), 0.8f, 1.0e-6f);
}

TEST (ProcessingFrame, PedalRampTakesTwentyMillisecondsFromTheRawPosition)
{
    ZelmarAudioProcessor processor;
    setReal (processor, "position", 0.5f);
    setReal (processor, "pedalhigh", 0.5f); // maps 0.5 to the toe, but prepare starts from the raw value
    processor.prepareToPlay (rate, 1);

    // 0.02 x 48000 = 960 one-sample blocks. The position is read after each, so it must stay below
    // 1 through sample 959 and be exactly 1 at sample 960.
    const int rampSamples = (int) std::floor (0.02 * rate);
    juce::AudioBuffer<float> one (2, 1);
    juce::MidiBuffer midi;

    for (int i = 1; i <= rampSamples; ++i)
    {
        one.clear();
        processor.processBlock (one, midi);
        if (i < rampSamples)
            ASSERT_LT (processor.effectivePosition.load(), 1.0f) << "sample " << i;
    }

    EXPECT_EQ (processor.effectivePosition.load(), 1.0f);
    EXPECT_NEAR (processor.getWahVoice().getLastPosition(), 1.0f, 0.002f);
}

TEST (ProcessingFrame, OutputLevelScalesTheResultOncePerBlock)
{
    const auto input = makeNoise (4096, 0.3f, 7);

    // A new processor for each level, so that both runs start from the same state and differ in
    // nothing but the output parameter.
    const auto run = [&input] (float outputDb)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, "output", outputDb);
        processor.prepareToPlay (rate, 256);
        return runThrough (processor, input);
    };

    const auto unity = run (0.0f);
    const auto quieter = run (-12.0f);
    // -12 x 0.05 = -0.6, and 10 to that power is about 0.251. The comparison below is exact, so
    // the level has to be a single float multiplication at the very end; writing this formula
    // another way could change the last bit and fail the test.
    const float gain = std::pow (10.0f, -12.0f * 0.05f);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (quieter[i], unity[i] * gain) << "sample " << i;
}

TEST (ProcessingFrame, MonoAndStereoChannelsRunTheSameVoiceWithSeparateStates)
{
    const auto input = makeNoise (2048, 0.3f, 7);

    ZelmarAudioProcessor mono;
    ASSERT_TRUE (mono.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    mono.prepareToPlay (rate, 256);
    const auto monoOut = runThrough (mono, input, 1);

    ZelmarAudioProcessor stereo;
    stereo.prepareToPlay (rate, 256);
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.copyFrom (0, 0, input.data(), 2048);
    buffer.clear (1, 0, 2048); // silence on the right must stay silence
    juce::MidiBuffer midi;
    // One block of 2048 samples, eight times the 256 announced to prepareToPlay. The exact match
    // with the mono run therefore also requires that blocks longer than announced give the same
    // samples.
    stereo.processBlock (buffer, midi);

    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), monoOut[(size_t) i]) << "sample " << i;
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << "sample " << i;
    }
}

TEST (ProcessingFrame, NonFiniteInputAffectsAtMostTheRestOfItsBlock)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        ZelmarAudioProcessor processor;
        setReal (processor, "mode", 2.0f);
        processor.prepareToPlay (rate, 64);

        // The bad sample is number 202, in the block that ends at 256. The input goes on for 36
        // more blocks, which shows whether a filter state has kept the bad value.
        const size_t badIndex = 64 * 3 + 10, blockEnd = 64 * 4, latency = 15;
        auto input = makeNoise (64 * 40, 0.3f, 7);
        input[badIndex] = bad;
        const auto out = runThrough (processor, input, 2, 64);

        // The poisoned stretch comes out through the 15-sample latency like everything else.
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Exempts output samples 217 to 270, which is 202 and 255 each delayed by 15. From 271
            // on, every sample must be finite again.
            const bool inPoisonedBlock = i >= badIndex + latency && i < blockEnd + latency;
            if (! inPoisonedBlock)
                ASSERT_TRUE (std::isfinite (out[i])) << "input " << bad << ", sample " << i;
        }
    }
}

TEST (ProcessingFrame, ProcessBlockNeverAllocates)
{
    ZelmarAudioProcessor processor;
    processor.prepareToPlay (rate, 4096);

    juce::MidiBuffer midi;

    // Only processBlock is measured; the parameter changes between blocks come from
    // the host's side.
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* p : processor.getParameters())
        parameters.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));

    std::mt19937 generator (3);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    // One value for each parameter in each of the 4000 blocks. The index below runs through them
    // without wrapping, so this count and the block count passed to allocationsInBlocks must
    // change together.
    std::vector<float> randomValues (4000 * parameters.size());
    for (auto& v : randomValues)
        v = uniform (generator);

    // Every pedal driver is chosen along the way (the source is among the parameters), with
    // MIDI of every kind and a host's transport that plays, stops and jumps.
    juce::MidiBuffer pedalMidi;
    // Controller 11 visits all 16 channels with scattered values (0, 37, 74, 111, 20 and so on).
    // Positions reach 63, so in blocks shorter than that some events lie past the last sample.
    for (int i = 0; i < 64; ++i)
    {
        pedalMidi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 11, (i * 37) % 128), i);
        pedalMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), i);
    }
    pedalMidi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    pedalMidi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 4);
    pedalMidi.addEvent (juce::MidiMessage::allNotesOff (1), 5);

    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    } transport;
    processor.setPlayHead (&transport);

    size_t next = 0;

    const auto allocations = allocationsInBlocks (
        4000, { 0, 1, 31, 32, 33, 512, 4096 },
        [&] (int block)
        {
            for (auto* p : parameters)
                p->setValueNotifyingHost (randomValues[next++]);

            // Copying the events may allocate, which is why it happens in this preparation step
            // and not in the measured one. The periods 3, 5, 7 and 11 share no factor, so their
            // combinations repeat only after 1155 blocks and all occur within the 4000.
            midi = block % 3 == 0 ? pedalMidi : juce::MidiBuffer();
            processor.getMidiPedal().setLearning (block % 7 == 0);
            transport.info.setIsPlaying (block % 5 != 0);
            transport.info.setBpm (block % 11 == 0 ? juce::Optional<double>()
                                                   : juce::Optional<double> (60.0 + block % 300));
            // Climbs from -2 to 33.52 quarter notes in steps of 0.37, then jumps back every 97
            // blocks, whatever the tempo or play state says.
            transport.info.setPpqPosition ((double) (block % 97) * 0.37 - 2.0);
        },
        [&] (juce::AudioBuffer<float>& buffer, int) { processor.processBlock (buffer, midi); });

    EXPECT_EQ (allocations, 0u);
    // The transport goes out of scope before the processor, which must not be left pointing at it.
    processor.setPlayHead (nullptr);
}

// The probe must see every way the audio path could reach the heap and give a block back, take
// a lock or call the kernel, or the tests that count them prove nothing.
TEST (ProcessingFrame, AudioThreadProbeSeesEveryKindOfAllocationFreeLockAndSystemCall)
{
    // Hands a pointer to the optimiser as used, so that no allocation is elided.
    const auto keep = [] (void* p) { asm volatile("" : : "g"(p) : "memory"); };

    // Aligned more strictly than plain operator new guarantees on common platforms, so creating
    // one goes through the aligned form of new.
    struct Alignas64
    {
        alignas (64) float samples[16];
    };

    // Each row's memory lives to the end of its one statement.
    const auto freed = [&] (void* p) { keep (p), std::free (p); };
    const std::vector<std::pair<const char*, std::function<void()>>> rows {
        { "malloc", [&] { freed (std::malloc (24)); } },
        { "calloc", [&] { freed (std::calloc (3, 8)); } },
        { "realloc", [&] { freed (std::realloc (nullptr, 24)); } },
        { "aligned_alloc", [&] { freed (std::aligned_alloc (64, 64)); } },
        { "new", [&] { keep (std::unique_ptr<int> (new int (1)).get()); } },
        { "new[]", [&] { keep (std::unique_ptr<int[]> (new int[3]).get()); } },
        { "aligned new", [&] { keep (std::make_unique<Alignas64>().get()); } },
        { "HeapBlock", [&] { keep (juce::HeapBlock<float> (32, true).get()); } },
        { "AudioBuffer", [&] { keep (juce::AudioBuffer<float> (2, 64).getWritePointer (0)); } },
        { "MemoryBlock", [&] { keep (juce::MemoryBlock (100).getData()); } },
    };

    for (const auto& [name, allocate] : rows)
    {
        const AudioThreadProbe probe;
        allocate();
        // Copied before the expectations run, so nothing they allocate can enter the counts. At
        // least one is enough, as a row may allocate more than once.
        const auto calls = probe.calls();
        EXPECT_GE (calls.allocations, 1u) << name;
        EXPECT_GE (calls.frees, 1u) << name;
    }

    std::mutex mutex;
    sem_t semaphore;
    sem_init (&semaphore, 0, 0);
    struct Call
    {
        const char* name;
        // Selects the counter that this row's call has to raise.
        std::size_t AudioThreadCalls::*counted;
        std::function<void()> make;
    };
    // The post comes before the wait, raising the semaphore from 0 to 1, so the wait returns at
    // once instead of hanging the test. Writing to descriptor -1 fails without output but still
    // makes the call.
    const Call waitsAndKernelCalls[] {
        { "std::mutex", &AudioThreadCalls::locks, [&] { const std::scoped_lock lock (mutex); } },
        { "semaphore", &AudioThreadCalls::locks, [&] { sem_post (&semaphore), sem_wait (&semaphore); } },
        { "write", &AudioThreadCalls::systemCalls, [] { EXPECT_EQ (write (-1, "", 0), -1); } },
        { "sched_yield", &AudioThreadCalls::systemCalls, [] { sched_yield(); } },
    };

    for (const auto& call : waitsAndKernelCalls)
        EXPECT_GE (AudioThreadProbe().measure (call.make).*call.counted, 1u) << call.name;

    sem_destroy (&semaphore);
}
