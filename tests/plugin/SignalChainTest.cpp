#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> sine (double frequency, size_t length, float amplitude = 0.25f)
{
    std::vector<float> v (length);
    for (size_t i = 0; i < length; ++i)
        v[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    return v;
}

double rms (const std::vector<float>& v, double fromMs, double toMs)
{
    const auto from = (size_t) (fromMs * 0.001 * rate), to = (size_t) (toMs * 0.001 * rate);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (to - from));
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

        const auto loudest = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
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
        const auto run = [&c] (bool set)
        {
            ZelmarAudioProcessor processor;
            setReal (processor, "position", 1.0f);
            if (set)
                setReal (processor, c.id, c.value);
            processor.prepareToPlay (rate, 128);
            return runThrough (processor, sine (c.toneHz, (size_t) (0.2 * rate)), 2, 128);
        };

        const auto neutral = run (false);
        const auto set = run (true);

        // Early on the set control has barely moved the sound; from 30 ms it has fully.
        const double earlyDb = 20.0 * std::log10 (rms (set, 1.0, 3.0) / rms (neutral, 1.0, 3.0));
        const double settledDb = 20.0 * std::log10 (rms (set, 31.0, 60.0) / rms (neutral, 31.0, 60.0));
        const double laterDb = 20.0 * std::log10 (rms (set, 120.0, 200.0) / rms (neutral, 120.0, 200.0));

        EXPECT_LT (std::abs (earlyDb), 0.35 * std::abs (laterDb)) << c.id;
        EXPECT_NEAR (settledDb, laterDb, 0.25) << c.id;
        EXPECT_GT (std::abs (laterDb), 0.5) << c.id;
    }
}
