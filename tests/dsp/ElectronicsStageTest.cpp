#include "dsp/ElectronicsStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace dravik;
using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Knobs
{
    float iron = 0.0f, sag = 0.0f, presence = 0.0f, depth = 0.0f;
};

/** Runs the stage over a whole signal in blocks, setting the knobs before each block as the processor does. */
std::vector<float> run (ElectronicsStage& stage, std::vector<float> signal, Knobs knobs)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        stage.setTargets (knobs.iron, knobs.sag, knobs.presence, knobs.depth);
        stage.process (signal.data() + start, (int) std::min ((size_t) blockSize, signal.size() - start));
    }

    return signal;
}

/** The steady gain in dB that the stage gives a sine, measured after the knobs and envelopes settle. */
double steadyGainDb (double sampleRate, Knobs knobs, double frequencyHz, float amplitude)
{
    ElectronicsStage stage;
    stage.prepare (sampleRate);

    const int settle = (int) sampleRate;
    const int window = (int) std::lround (std::ceil (0.2 * frequencyHz) * sampleRate / frequencyHz);
    const auto input = makeSine (frequencyHz, sampleRate, amplitude, settle + window);
    const auto output = run (stage, input, knobs);

    return toDb (amplitudeAt (output, settle, window, frequencyHz, sampleRate) /
                 amplitudeAt (input, settle, window, frequencyHz, sampleRate));
}
} // namespace

//==============================================================================
TEST (ElectronicsStage, AllKnobsAtZeroPassTheSignalThroughExactly)
{
    ElectronicsStage stage;
    stage.prepare (rate);

    const auto input = makeNoise (8 * blockSize + 77, 0.8f, 1);
    const auto output = run (stage, input, {});

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], input[i]) << "sample " << i;
}

TEST (ElectronicsStage, DepthAndPresenceShelveBy6dBWellInsideTheirBands)
{
    struct Case
    {
        const char* name;
        Knobs knobs;
        double frequencyHz;
        double expectedDb;
    };

    const Case cases[] = {
        { "depth +6 at 5 Hz", { 0, 0, 0, 6.0f }, 5.0, 6.0 },
        { "depth -6 at 5 Hz", { 0, 0, 0, -6.0f }, 5.0, -6.0 },
        { "depth +6 leaves 10 kHz", { 0, 0, 0, 6.0f }, 10000.0, 0.0 },
        { "presence +6 at 20 kHz", { 0, 0, 6.0f, 0 }, 20000.0, 6.0 },
        { "presence -6 at 20 kHz", { 0, 0, -6.0f, 0 }, 20000.0, -6.0 },
        { "presence +6 leaves 40 Hz", { 0, 0, 6.0f, 0 }, 40.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyGainDb (rate, c.knobs, c.frequencyHz, 0.5f), c.expectedDb, 0.1) << c.name;
}

TEST (ElectronicsStage, IronGivesLessLowBoostAndMoreTopCutWhenLoud)
{
    struct Case
    {
        const char* name;
        float amplitude;
        double frequencyHz;
        double expectedDb;
    };

    // The 95 Hz boost is 3.5 - 1.8 x loudness dB and the 7 kHz cut 0.7 x (1 + loudness) dB,
    // where loudness is envelope / (envelope + 0.08): about 0.01 at -60 dBFS and 0.95 at
    // +6 dBFS. First-order shelves measured a decade inside their corners fall a little short.
    const Case cases[] = {
        { "quiet, 10 Hz", 0.001f, 10.0, 3.45 },
        { "quiet, 20 kHz", 0.001f, 20000.0, -0.69 },
        { "loud, 10 Hz", 2.0f, 10.0, 1.75 },
        { "loud, 20 kHz", 2.0f, 20000.0, -1.34 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyGainDb (rate, { 1.0f, 0, 0, 0 }, c.frequencyHz, c.amplitude), c.expectedDb, 0.03) << c.name;
}

TEST (ElectronicsStage, SagMovesLoudPassagesByUpTo3dBAndLeavesQuietOnesAlone)
{
    struct Case
    {
        const char* name;
        float sag;
        float amplitude;
        double expectedDb;
    };

    // The sag gain is -3 x sag x loudness dB, with loudness as for iron but taken after it.
    const Case cases[] = {
        { "sag +1, loud", 1.0f, 2.0f, -2.87 },       { "sag -1, loud", -1.0f, 2.0f, 2.87 },
        { "sag +1, very loud", 1.0f, 20.0f, -2.99 }, { "sag -1, very loud", -1.0f, 20.0f, 2.99 },
        { "sag +1, quiet", 1.0f, 0.001f, -0.03 },    { "sag -1, quiet", -1.0f, 0.001f, 0.03 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyGainDb (rate, { 0, c.sag, 0, 0 }, 1000.0, c.amplitude), c.expectedDb, 0.01) << c.name;

    for (const float sag : { -1.0f, 1.0f })
    {
        ElectronicsStage stage;
        stage.prepare (rate);
        const auto output = run (stage, std::vector<float> (4 * blockSize, 0.0f), { 0, sag, 0, 0 });

        for (const auto s : output)
            ASSERT_EQ (s, 0.0f) << "sag " << sag;
    }
}

TEST (ElectronicsStage, LowRatesPullTheTopCutCornerBelowNyquist)
{
    struct Case
    {
        double sampleRate;
        double cornerHz;
    };

    // At its corner a first-order shelf gives about half its cut in dB: quiet iron 1 cuts
    // about 0.7 dB at the top, so about 0.34 dB at the corner.
    const Case cases[] = {
        { 8000.0, 3600.0 },
        { 12000.0, 5400.0 },
        { 16000.0, 7000.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyGainDb (c.sampleRate, { 1.0f, 0, 0, 0 }, c.cornerHz, 0.001f), -0.34, 0.01)
            << c.sampleRate << " Hz";
}

TEST (ElectronicsStage, NonPositiveRatesRunAsAt48kHz)
{
    const auto input = makeNoise (4 * blockSize, 0.5f, 2);
    const Knobs knobs { 0.8f, -0.6f, 4.0f, -2.0f };

    ElectronicsStage reference;
    reference.prepare (48000.0);
    const auto expected = run (reference, input, knobs);

    for (const double badRate : { 0.0, -44100.0 })
    {
        ElectronicsStage stage;
        stage.prepare (badRate);
        EXPECT_EQ (run (stage, input, knobs), expected) << badRate;
    }
}

TEST (ElectronicsStage, NonFiniteInputSampleIsForgottenAfterItsBlock)
{
    struct Case
    {
        const char* name;
        float bad;
    };

    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+inf", std::numeric_limits<float>::infinity() },
        { "-inf", -std::numeric_limits<float>::infinity() },
    };

    const Knobs knobs { 0.7f, 0.5f, 3.0f, -3.0f };
    const int badBlock = 20;
    const auto input = makeNoise (200 * blockSize, 0.3f, 3);

    ElectronicsStage reference;
    reference.prepare (rate);
    const auto expected = run (reference, input, knobs);

    for (const auto& c : cases)
    {
        auto poisoned = input;
        // Early in a block, so the 16-sample target update runs on the poisoned envelopes.
        poisoned[(size_t) (badBlock * blockSize + 5)] = c.bad;

        ElectronicsStage stage;
        stage.prepare (rate);
        const auto output = run (stage, poisoned, knobs);

        for (size_t i = (size_t) (badBlock + 1) * blockSize; i < output.size(); ++i)
            ASSERT_TRUE (std::isfinite (output[i])) << c.name << ", sample " << i;

        // Half a second on, the stage sounds as if nothing had happened.
        for (size_t i = (size_t) (badBlock * blockSize) + (size_t) rate / 2; i < output.size(); ++i)
            ASSERT_NEAR (output[i], expected[i], 1.0e-5f) << c.name << ", sample " << i;
    }
}
