#include <gtest/gtest.h>

#include "dsp/AirGlowStage.h"
#include "dsp/ElectronicsStage.h"
#include "dsp/HushStage.h"
#include "dsp/WahVoice.h"
#include "plugin/ParameterIds.h"
#include "support/ProcessorFixture.h"

#include <array>
#include <limits>

using namespace dravik::test;
namespace ids = dravik::ids;

namespace
{
struct Setting
{
    const char* id;
    float value;
};

/** Every stage at its strongest, the widest "Manual" sweep and the output at +12 dB. */
const std::vector<Setting> everythingFlatOut {
    { ids::mode, 3.0f },     { ids::wahLow, 50.0f },  { ids::wahHigh, 5000.0f },   { ids::output, 12.0f },
    { ids::elecIron, 1.0f }, { ids::elecSag, 1.0f },  { ids::elecPresence, 6.0f }, { ids::elecDepth, 6.0f },
    { ids::elecAir, 6.0f },  { ids::elecGlow, 1.0f }, { ids::hush, 1.0f }
};

void apply (ZelmarAudioProcessor& processor, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        setReal (processor, s.id, s.value);
}

/** Runs each channel's own signal through the processor in blocks; returns both channels. */
std::array<std::vector<float>, 2> runThroughStereo (ZelmarAudioProcessor& processor,
                                                    const std::array<std::vector<float>, 2>& input, int blockSize)
{
    const auto length = input[0].size();
    std::array<std::vector<float>, 2> output { std::vector<float> (length), std::vector<float> (length) };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < length; start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, length - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n,
                       output[(size_t) ch].begin() + (long) start);
    }

    return output;
}

float peakOf (const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (const float s : signal)
        peak = std::max (peak, std::abs (s));
    return peak;
}
} // namespace

// The same per-unit-input peak the automation soak derives from the chain's gains.
constexpr float peakPerUnitInput = 1000.0f;

// A NaN or an infinity in one channel's input spoils at most the rest of its block (and the
// latency after it) on either channel; after it both channels play again at the level of a
// run that never saw it, rather than going quiet or staying silent.
TEST (HostileInput, NonFiniteSamplesSpoilAtMostTheRestOfTheirBlockThenBothChannelsSoundAgain)
{
    const std::vector<std::pair<const char*, std::vector<Setting>>> rows {
        { "default", {} },
        { "glow", { { ids::elecGlow, 1.0f } } },
        { "noise reducer", { { ids::hush, 1.0f } } },
        { "everything", everythingFlatOut },
    };

    constexpr int blockSize = 64, length = blockSize * 200, latency = 15;
    constexpr int badIndex = blockSize * 3 + 10, blockEnd = blockSize * 4;
    constexpr int levelFrom = length - 4096; // the last 85 ms, from 0.18 s after the bad sample
    constexpr double toleranceDb = 1.0;
    const std::array<std::vector<float>, 2> clean { makeNoise (length, 0.3f, 7), makeNoise (length, 0.2f, 8) };

    const auto render = [&] (const std::vector<Setting>& settings, const std::array<std::vector<float>, 2>& input)
    {
        ZelmarAudioProcessor processor;
        apply (processor, settings);
        processor.prepareToPlay (48000.0, blockSize);
        return runThroughStereo (processor, input, blockSize);
    };

    for (const auto& [name, settings] : rows)
    {
        const auto reference = render (settings, clean);

        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
            for (const size_t hit : { 0u, 1u })
            {
                auto input = clean;
                input[hit][(size_t) badIndex] = bad;
                const auto out = render (settings, input);
                const auto where = juce::String (name) + ", " + juce::String (bad) + " in the " +
                                   (hit == 0 ? "left" : "right") + " channel";

                for (size_t ch = 0; ch < 2; ++ch)
                {
                    for (int i = blockEnd + latency; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (out[ch][(size_t) i]))
                            << where << ": channel " << ch << ", sample " << i;

                    const auto level = rmsDb (out[ch], levelFrom, length);
                    const auto cleanLevel = rmsDb (reference[ch], levelFrom, length);
                    EXPECT_NEAR (level, cleanLevel, toleranceDb)
                        << where << ": channel " << ch << " plays at " << level << " dB, a clean run at " << cleanLevel;
                }
            }
    }
}

TEST (HostileInput, ExtremeSampleRatesGiveFiniteBoundedOutput)
{
    for (const double rate : { 8000.0, 768000.0 })
    {
        ZelmarAudioProcessor processor;
        apply (processor, everythingFlatOut);
        processor.prepareToPlay (rate, 512);

        // The pedal sweeps heel to toe and back while full-scale noise and a square wave play.
        auto input = makeNoise ((int) rate, 1.0f, 3);
        for (size_t i = input.size() / 2; i < input.size(); ++i)
            input[i] = (i / 7) % 2 == 0 ? 1.0f : -1.0f;

        std::vector<float> out;
        for (size_t start = 0; start < input.size(); start += 512)
        {
            setReal (processor, ids::position, (float) std::abs (std::sin ((double) start / rate * 6.0)));
            const std::vector<float> block (input.begin() + (long) start,
                                            input.begin() + (long) std::min (input.size(), start + 512));
            const auto processed = runThrough (processor, block, 2, 512);
            out.insert (out.end(), processed.begin(), processed.end());
        }

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i])) << rate << " Hz, sample " << i;

        EXPECT_LE (peakOf (out), peakPerUnitInput) << rate << " Hz";
    }
}

// A burst thousands of dB over full scale once charged the sweep filter's low-pass integrator
// so far that, at the bottom of a 50 Hz sweep at 384 kHz, the chain rang for over a minute.
TEST (HostileInput, AnAbsurdlyLoudBurstDiesAwayWithinTwoSeconds)
{
    for (const double rate : { 22050.0, 384000.0 })
    {
        ZelmarAudioProcessor processor;
        apply (processor, { { ids::mode, 3.0f }, { ids::wahLow, 50.0f }, { ids::position, 0.0f } });
        processor.prepareToPlay (rate, 512);

        std::vector<float> input ((size_t) (2.5 * rate), 0.0f);
        for (size_t i = 0; i < 64; ++i)
            input[i] = (i / 8) % 2 == 0 ? 1.0e30f : -1.0e30f;

        const auto out = runThrough (processor, input, 2, 512);
        const std::vector<float> tail (out.begin() + (long) (2.0 * rate), out.end());

        EXPECT_LT (peakOf (tail), 1.0e-6f) << rate << " Hz";
    }
}

// Both channels carry their own signal through every stage, and each stage control reaches
// the stage it names: the processor gives, bit for bit, what the stages give when run by hand
// in the chain's order with that one control set.
TEST (HostileInput, EachStageControlReachesItsStageOnBothChannels)
{
    constexpr double rate = 48000.0;
    constexpr int n = 2048;

    const std::vector<Setting> rows { { ids::elecIron, 0.8f },   { ids::elecSag, -0.7f }, { ids::elecPresence, 5.0f },
                                      { ids::elecDepth, -4.0f }, { ids::elecAir, 4.5f },  { ids::elecGlow, 0.9f },
                                      { ids::hush, 0.85f },      { ids::output, -7.5f } };

    const auto left = makeNoise (n, 0.5f, 11);
    const auto right = makeSine (440.0, rate, 0.05f, n); // quiet, so that the noise reducer works on it

    for (const auto& row : rows)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, row.id, row.value);
        const float set = processor.parameters.getRawParameterValue (row.id)->load(); // as the step left it
        auto value = [&] (const char* id, float otherwise) { return juce::String (row.id) == id ? set : otherwise; };

        processor.prepareToPlay (rate, n);

        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, left.data(), n);
        buffer.copyFrom (1, 0, right.data(), n);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // The same chain by hand: the default voicing at the pedal's default position.
        dravik::WahVoice voice;
        voice.prepare (rate);
        voice.selectMode (0);
        std::array<dravik::ElectronicsStage, 2> electronics;
        dravik::HushStage hush;
        dravik::AirGlowStage airGlow;
        hush.prepare (rate);
        airGlow.prepare (rate);

        std::vector<float> expected[2] { left, right };
        for (auto& stage : electronics)
        {
            stage.prepare (rate);
            stage.setTargets (value (ids::elecIron, 0.0f), value (ids::elecSag, 0.0f), value (ids::elecPresence, 0.0f),
                              value (ids::elecDepth, 0.0f));
        }

        for (int i = 0; i < n; ++i)
        {
            if (i % 32 == 0)
                voice.updateCoefficients (0.5f);

            for (size_t ch = 0; ch < 2; ++ch)
                expected[ch][(size_t) i] =
                    electronics[ch].processSample (voice.processSample ((int) ch, expected[ch][(size_t) i]));
        }

        float* channels[] = { expected[0].data(), expected[1].data() };
        hush.setAmountTarget (value (ids::hush, 0.0f));
        hush.process (channels, 2, n);
        airGlow.setAirTarget (value (ids::elecAir, 0.0f));
        airGlow.setGlowTarget (value (ids::elecGlow, 0.0f));
        airGlow.process (channels, 2, n);
        const float gain = std::pow (10.0f, value (ids::output, 0.0f) * 0.05f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected[ch][(size_t) i] * gain)
                    << row.id << ", channel " << ch << ", sample " << i;
    }
}

TEST (HostileInput, ReprepareAtANewRateOnOneInstanceMatchesAFreshInstance)
{
    const auto input = makeNoise (4096, 0.5f, 5);

    ZelmarAudioProcessor reused;
    apply (reused, everythingFlatOut);
    reused.prepareToPlay (44100.0, 256);
    runThrough (reused, input);
    reused.prepareToPlay (96000.0, 256);

    ZelmarAudioProcessor fresh;
    apply (fresh, everythingFlatOut);
    fresh.prepareToPlay (96000.0, 256);

    EXPECT_EQ (runThrough (reused, input), runThrough (fresh, input));
}
