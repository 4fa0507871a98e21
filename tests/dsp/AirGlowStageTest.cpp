#include "dsp/AirGlowStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dravik;
using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int delay = AirGlowStage::latencySamples;

/** Feeds one block of every channel through the stage after setting the knobs, as the processor does. */
void runBlock (AirGlowStage& stage, std::vector<std::vector<float>>& channels, int start, int length, float airDb,
               float glow)
{
    float* pointers[2] {};

    for (size_t ch = 0; ch < channels.size(); ++ch)
        pointers[ch] = channels[ch].data() + start;

    stage.setAirTarget (airDb);
    stage.setGlowTarget (glow);
    stage.process (pointers, (int) channels.size(), length);
}

std::vector<float> run (AirGlowStage& stage, std::vector<float> signal, float airDb, float glow)
{
    std::vector<std::vector<float>> channels { std::move (signal) };
    const int total = (int) channels[0].size();

    for (int start = 0; start < total; start += blockSize)
        runBlock (stage, channels, start, std::min (blockSize, total - start), airDb, glow);

    return channels[0];
}

/** How far the output strays from the input delayed by the stage's latency, over [start, end). */
float largestDeviationFromDry (const std::vector<float>& input, const std::vector<float>& output, int start, int end)
{
    float largest = 0.0f;

    for (int i = start; i < end; ++i)
        largest = std::max (largest, std::abs (output[(size_t) i] - input[(size_t) (i - delay)]));

    return largest;
}
} // namespace

//==============================================================================
TEST (AirGlowStage, AirAndGlowOffDelayTheInputBy15SamplesExactly)
{
    struct Case
    {
        const char* name;
        float glow;
    };

    const Case cases[] = {
        { "glow 0", 0.0f },
        { "glow 1e-4 counts as off", 1.0e-4f },
    };

    for (const auto& c : cases)
    {
        AirGlowStage stage;
        stage.prepare (rate);

        const int total = 20 * 97;
        const std::vector<std::vector<float>> input { makeNoise (total, 0.9f, 1), makeNoise (total, 0.9f, 2) };
        auto output = input;

        // Odd block lengths, so the delay line wraps across block ends at every phase.
        for (int start = 0; start < total; start += 97)
            runBlock (stage, output, start, 97, 0.0f, c.glow);

        for (size_t ch = 0; ch < input.size(); ++ch)
            for (size_t i = 0; i < (size_t) total; ++i)
                ASSERT_EQ (output[ch][i], i < (size_t) delay ? 0.0f : input[ch][i - (size_t) delay])
                    << c.name << ", channel " << ch << ", sample " << i;
    }
}

TEST (AirGlowStage, AirRaisesTheTopBy6dBAndLeavesTheLowsAlone)
{
    struct Case
    {
        double frequencyHz;
        double expectedDb;
    };

    const Case cases[] = {
        { 100.0, 0.0 },
        { 22000.0, 6.0 },
    };

    for (const auto& c : cases)
    {
        AirGlowStage stage;
        stage.prepare (rate);

        const int settle = (int) rate / 4;
        const int window = 4800;
        const auto input = makeSine (c.frequencyHz, rate, 0.5f, settle + window);
        const auto output = run (stage, input, 6.0f, 0.0f);

        const auto gainDb = toDb (amplitudeAt (output, settle, window, c.frequencyHz, rate) /
                                  amplitudeAt (input, settle, window, c.frequencyHz, rate));
        EXPECT_NEAR (gainDb, c.expectedDb, 0.05) << c.frequencyHz << " Hz";
    }
}

TEST (AirGlowStage, GlowAddsASecondHarmonicOfATwentiethOfTheSquaredAmplitudeWithoutDC)
{
    const double frequencyHz = 1000.0;
    const int settle = (int) rate / 2;
    const int window = (int) rate / 10;

    for (const float amplitude : { 0.5f, 1.0f, 2.0f })
    {
        AirGlowStage stage;
        stage.prepare (rate);

        const auto output = run (stage, makeSine (frequencyHz, rate, amplitude, settle + window), 0.0f, 1.0f);
        const double expected = 0.05 * amplitude * amplitude;

        EXPECT_NEAR (amplitudeAt (output, settle, window, 2.0 * frequencyHz, rate), expected, 0.01 * expected)
            << "amplitude " << amplitude;
        EXPECT_NEAR (amplitudeAt (output, settle, window, frequencyHz, rate), amplitude, 0.001 * amplitude)
            << "amplitude " << amplitude;
        EXPECT_NEAR (meanOf (output, settle, window), 0.0, 1.0e-3 * expected) << "amplitude " << amplitude;
    }
}

TEST (AirGlowStage, GlowFadesOutWithoutCombFiltering)
{
    // A quiet sine, so the glow itself adds next to nothing: whatever the mix of wet and
    // dry, the tone's level stays put only if both paths carry it with the same delay.
    const float amplitude = 0.05f;
    const int onSamples = (int) rate / 4;
    const int offSamples = (int) rate / 5;
    const int window = 48;

    for (const double frequencyHz : { 2000.0, 6000.0, 12000.0 })
    {
        AirGlowStage stage;
        stage.prepare (rate);

        std::vector<std::vector<float>> channels { makeSine (frequencyHz, rate, amplitude, onSamples + offSamples) };
        runBlock (stage, channels, 0, onSamples, 0.0f, 1.0f);
        runBlock (stage, channels, onSamples, offSamples, 0.0f, 0.0f);

        for (int start = onSamples - 10 * window; start + window <= onSamples + offSamples; start += window)
            ASSERT_NEAR (toDb (amplitudeAt (channels[0], start, window, frequencyHz, rate) / amplitude), 0.0, 0.02)
                << frequencyHz << " Hz, window at " << start;
    }
}

TEST (AirGlowStage, SwitchingGlowOnDuringItsFadeOutRestartsTheRings)
{
    const float amplitude = 0.5f;
    const int onSamples = (int) rate / 4;
    const int glowRampSamples = (int) (0.03 * rate);
    const int halfFadeSamples = 336; // the 10 ms glide takes the mix to about one half
    const int fadeEnd = onSamples + glowRampSamples + halfFadeSamples;
    const int total = fadeEnd + 256;

    AirGlowStage stage;
    stage.prepare (rate);

    const auto input = makeSine (1000.0, rate, amplitude, total);
    std::vector<std::vector<float>> channels { input };
    runBlock (stage, channels, 0, onSamples, 0.0f, 1.0f);
    runBlock (stage, channels, onSamples, fadeEnd - onSamples, 0.0f, 0.0f);
    runBlock (stage, channels, fadeEnd, total - fadeEnd, 0.0f, 1.0f);
    const auto& output = channels[0];

    // While fading out with the glow at 0 the wet path is the dry path again.
    EXPECT_LT (largestDeviationFromDry (input, output, fadeEnd - 100, fadeEnd), 0.01f * amplitude);

    // The cleared rings empty the wet path until they refill: the half-faded mix dips the tone.
    EXPECT_GT (largestDeviationFromDry (input, output, fadeEnd, fadeEnd + delay), 0.3f * amplitude);

    // Once refilled, the wet path follows the dry one again.
    EXPECT_LT (largestDeviationFromDry (input, output, fadeEnd + 2 * AirGlowStage::numTaps, fadeEnd + 200),
               0.01f * amplitude);
}

TEST (AirGlowStage, NonPositiveRatesRunAsAt48kHz)
{
    const auto input = makeNoise (4 * blockSize, 0.5f, 3);

    AirGlowStage reference;
    reference.prepare (48000.0);
    const auto expected = run (reference, input, 4.0f, 0.7f);

    for (const double badRate : { 0.0, -44100.0 })
    {
        AirGlowStage stage;
        stage.prepare (badRate);
        EXPECT_EQ (run (stage, input, 4.0f, 0.7f), expected) << badRate;
    }
}
