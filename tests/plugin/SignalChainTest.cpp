/*
 * Measures when things happen in the processor's output: how late a sample comes out, and how long
 * a control takes to reach its setting after prepareToPlay. The processors are configured first,
 * then prepared, then fed a known signal through runThrough, and only the resulting samples are
 * judged.
 */
#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;

// The cast drops any fraction; 200 ms gives 9600 samples, the full length of the sine used below.
int samplesIn (double ms)
{
    return (int) (ms * 0.001 * rate);
}
} // namespace

TEST (SignalChain, ImpulseComesOutFifteenSamplesLate)
{
    for (const int channels : { 1, 2 })
    {
        ZelmarAudioProcessor processor;
        if (channels == 1)
            processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
        processor.prepareToPlay (rate, 64);

        std::vector<float> input (256, 0.0f);
        input[0] = 0.5f;
        const auto out = runThrough (processor, input, channels, 64);

        for (size_t i = 0; i < 15; ++i)
            ASSERT_EQ (out[i], 0.0f) << "sample " << i << ", " << channels << " channel(s)";

        // Magnitudes are compared because the peak may be negative.
        const auto loudest =
            std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (loudest - out.begin(), 15) << channels << " channel(s)";
    }
}

TEST (SignalChain, StageSmoothersRampInOverThirtyMillisecondsAfterPrepare)
{
    struct Case
    {
        const char* id;
        float value;
        double toneHz;
    };
    // Each control is set before prepareToPlay, so its smoother starts from 0 and
    // the sound moves from the neutral setting to the set one.
    const Case cases[] = {
        { "elec_air", 6.0f, 15000.0 },
        { "elec_depth", 6.0f, 40.0 },
        { "elec_presence", -6.0f, 9000.0 },
    };

    for (const auto& c : cases)
    {
        // The two runs differ in one control only, so whatever else happens after prepare cancels
        // out in their ratio.
        const auto run = [&c] (bool set)
        {
            ZelmarAudioProcessor processor;
            setReal (processor, "position", 1.0f);
            if (set)
                setReal (processor, c.id, c.value);
            processor.prepareToPlay (rate, 128);
            return runThrough (processor, makeSine (c.toneHz, rate, 0.25f, (int) (0.2 * rate)), 2, 128);
        };

        const auto neutral = run (false);
        const auto set = run (true);
        const auto differenceDb = [&] (double fromMs, double toMs)
        {
            const int from = samplesIn (fromMs), to = samplesIn (toMs);
            return toDb (rms (set, from, to) / rms (neutral, from, to));
        };

        // Early on the set control has barely moved the sound; from 30 ms it has fully.
        const double earlyDb = differenceDb (1.0, 3.0);
        // Starting at 31 ms leaves room for the latency, 15 samples or about 0.31 ms, after the 30
        // ms ramp.
        const double settledDb = differenceDb (31.0, 60.0);
        const double laterDb = differenceDb (120.0, 200.0);

        EXPECT_LT (std::abs (earlyDb), 0.35 * std::abs (laterDb)) << c.id;
        EXPECT_NEAR (settledDb, laterDb, 0.25) << c.id;
        // Without this, a control that did nothing would pass the settled check with 0 dB on both
        // sides.
        EXPECT_GT (std::abs (laterDb), 0.5) << c.id;
    }
}
