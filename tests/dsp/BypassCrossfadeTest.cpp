#include <gtest/gtest.h>

#include "dsp/BypassCrossfade.h"
#include "support/AudioThreadProbe.h"
#include "support/Signals.h"

#include <cmath>
#include <limits>

using namespace dravik::test;

namespace
{
constexpr int latency = 15;

/** Plays a signal through the crossfade in blocks, with a processed sound of the caller's
    choosing and the bypass switch per block; returns what comes out. */
template <typename Processed, typename Bypassed>
std::vector<float> play (dravik::BypassCrossfade& fade, const std::vector<float>& input,
                         const std::vector<int>& blockLengths, Processed&& processed, Bypassed&& bypassedInBlock)
{
    std::vector<float> out (input.size());
    size_t start = 0;

    for (int block = 0; start < input.size(); ++block)
    {
        const auto n = std::min ((size_t) blockLengths[(size_t) block % blockLengths.size()], input.size() - start);
        const float* in[] = { input.data() + start };
        float* o[] = { out.data() + start };

        for (size_t i = 0; i < n; ++i)
            out[start + i] = processed (start + i);

        const bool bypassed = bypassedInBlock (block);

        if (fade.needsBlend (bypassed))
        {
            fade.takeDry (in, 1, (int) n);
            fade.blend (o, 1, (int) n, bypassed);
        }
        else
        {
            fade.keepHistory (in, 1, (int) n);
        }

        start += n;
    }

    return out;
}

float delayedInput (const std::vector<float>& input, size_t i)
{
    return i < (size_t) latency ? 0.0f : input[i - (size_t) latency];
}
} // namespace

// Whatever the processed sound holds (here NaN), none of it reaches a bypassed output.
TEST (BypassCrossfade, BypassedFromTheFirstBlockPlaysTheInputDelayedBitForBit)
{
    const std::vector<std::vector<int>> patterns { { 1 }, { 7 }, { 15 }, { 16 }, { 512 }, { 1, 14, 3, 500, 2 } };
    const auto input = makeNoise (4000, 0.8f, 5);

    for (const auto& blocks : patterns)
    {
        dravik::BypassCrossfade fade;
        fade.prepare (48000.0, latency, 512);
        const auto out = play (
            fade, input, blocks, [] (size_t) { return std::numeric_limits<float>::quiet_NaN(); },
            [] (int) { return true; });

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (out[i], delayedInput (input, i)) << "blocks of " << blocks[0] << "..., sample " << i;
    }
}

// Processed sound 1, input silence: what comes out is the weight of the processed sound.
TEST (BypassCrossfade, EachSwitchIsALinearFadeOfTenMilliseconds)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        const auto fadeLength = (size_t) std::lround (0.01 * rate);
        const size_t switchAt = 64 * 10, backAt = switchAt + 64 * (fadeLength / 64 + 2);
        const std::vector<float> silence (backAt + fadeLength + 256, 0.0f);

        dravik::BypassCrossfade fade;
        fade.prepare (rate, latency, 64);
        const auto weight = play (
            fade, silence, { 64 }, [] (size_t) { return 1.0f; },
            [&] (int block) { return (size_t) block * 64 >= switchAt && (size_t) block * 64 < backAt; });

        for (size_t i = 0; i < weight.size(); ++i)
        {
            const auto intoBypass =
                i >= switchAt && i < backAt ? (double) std::min (i - switchAt + 1, fadeLength) : 0.0;
            const auto outOfBypass = i >= backAt ? (double) std::min (i - backAt + 1, fadeLength) : 0.0;
            const auto expected =
                i < backAt ? 1.0 - intoBypass / (double) fadeLength : outOfBypass / (double) fadeLength;
            ASSERT_NEAR (weight[i], expected, 1.0e-5) << rate << " Hz, sample " << i;
        }

        EXPECT_EQ (weight[switchAt + fadeLength - 1], 0.0f) << rate << " Hz: the fade ends on silence";
        EXPECT_EQ (weight[backAt + fadeLength - 1], 1.0f) << rate << " Hz: and on the processed sound";
    }
}

TEST (BypassCrossfade, ASwitchBackMidFadeTurnsRoundWhereItIs)
{
    const std::vector<float> silence (2000, 0.0f);
    dravik::BypassCrossfade fade;
    fade.prepare (48000.0, latency, 100);

    // Bypassed for one block of 100 samples of the 480 a fade takes, then playing again.
    const auto weight = play (
        fade, silence, { 100 }, [] (size_t) { return 1.0f; }, [] (int block) { return block == 3; });

    EXPECT_NEAR (weight[399], 1.0f - 100.0f / 480.0f, 1.0e-5f);
    EXPECT_NEAR (weight[449], 1.0f - 50.0f / 480.0f, 1.0e-5f);
    EXPECT_EQ (weight[499], 1.0f);
    EXPECT_FALSE (fade.needsBlend (false));
}

// Played in blocks shorter than the latency, the input heard before the switch is what the
// bypass plays first. The processed sound is the delayed input itself, so that each sample of
// the fade comes out as the delayed input bit for bit exactly when the remembered input is right;
// a wrong one shows through by at least 1/480 of its error.
TEST (BypassCrossfade, RemembersTheInputOfBlocksShorterThanTheLatency)
{
    const auto input = makeNoise (3000, 0.5f, 9);
    dravik::BypassCrossfade fade;
    fade.prepare (48000.0, latency, 512);

    const std::vector<int> blocks { 1, 6, 2, 13 };
    constexpr int switchBlock = 103;
    const auto out = play (
        fade, input, blocks, [&] (size_t i) { return delayedInput (input, i); },
        [] (int block) { return block >= switchBlock; });

    // Block 103 starts at sample 559. The first 15 samples from there (blocks 103 to 105) play
    // the input of samples 544 to 558, which came before the switch in blocks 99 to 102: the
    // last 6 of 13 samples, then 1, 6 and 2. Everything later comes from bypassed blocks.
    size_t switchAt = 0;
    for (int block = 0; block < switchBlock; ++block)
        switchAt += (size_t) blocks[(size_t) block % blocks.size()];

    for (size_t i = switchAt; i < switchAt + (size_t) latency; ++i)
        ASSERT_EQ (out[i], delayedInput (input, i)) << "sample " << i;
}

TEST (BypassCrossfade, NeverAllocates)
{
    dravik::BypassCrossfade fade;
    fade.prepare (48000.0, latency, 512);
    const auto input = makeNoise (512, 0.5f, 3);
    std::vector<float> out (512);
    const float* in[] = { input.data(), input.data() };
    float* o[] = { out.data(), out.data() };

    size_t allocations = 0;

    for (int block = 0; block < 200; ++block)
    {
        const int n = (block * 37) % 513;
        const AudioThreadProbe probe;
        fade.keepHistory (in, 2, n);
        fade.takeDry (in, 2, n);
        fade.blend (o, 2, n, block % 3 == 0);
        allocations += probe.calls().allocations;
    }

    EXPECT_EQ (allocations, 0u);
}
