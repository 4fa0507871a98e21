// Hours of hostile automation, compressed: at every sample rate a host may run, blocks of
// random size (up to 8192, beyond what prepareToPlay announced), every parameter moved at
// random every block, and inputs from silence to ±1e30 bursts, denormals, NaN and ±inf;
// mono and stereo and the sample rate change mid-run. DRAVIK_SOAK_SECONDS sets how long
// it runs (30 s by default; `make soak` runs for minutes).

#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "support/AudioThreadProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <limits>
#include <random>

namespace
{
constexpr int largestBlock = 8192;
constexpr int latency = 15;
constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

// The largest peak the chain can give per unit of input peak, from its design:
//   - wah voice: the dry path plus the band-pass at its most resonant, damping 0.09 at the toe
//     of "Chicago" (0.3 x (1 - 0.7)), k = 0.09: a sine at the peak gives 1 + 0.65 / 0.09 = 8.2,
//     and a square wave at the peak 4 / pi of that, 10.5; its tone shelf adds at most 2 dB;
//   - electronics: "Presence" and "Depth" add at most 6 dB each; "Iron" and "Sag" only
//     saturate or lower the level;
//   - noise reducer: it only ever attenuates;
//   - air shelf at most 6 dB, and the glow's harmonics at most the level they are made of;
//   - output at most +12 dB.
// 10.5 x 10^((2 + 6 + 6 + 6 + 12) / 20) x 2 (glow) = 10.5 x 39.8 x 2 = 836. A thousand
// leaves room for the filters' overshoot when their settings jump.
constexpr float peakPerUnitInput = 1000.0f;

double soakSeconds()
{
    if (const char* seconds = std::getenv ("DRAVIK_SOAK_SECONDS"))
        return std::max (1.0, std::atof (seconds));

    return 30.0;
}

enum class Input
{
    silence,
    noise,
    square,
    dc,
    hugeBurst,
    denormals,
    nan,
    infinity,
    count
};

const char* inputName (Input input)
{
    static const char* names[] = { "silence", "noise", "square", "DC", "burst", "denormals", "NaN", "inf" };
    return names[(int) input];
}

/** One hostile host, driving one plug-in instance. */
class Soak
{
public:
    explicit Soak (unsigned seed)
        : random (seed)
    {
        for (auto* p : processor.getParameters())
            parameters.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
    }

    /** Runs blocks at one rate until the given number of samples has gone through. */
    void runAt (double rate, juce::int64 samplesToRun)
    {
        prepare (rate, pick (0, 1) == 0 ? 1 : 2);

        for (juce::int64 done = 0; done < samplesToRun && ! ::testing::Test::HasFatalFailure();)
        {
            if (pick (0, 400) == 0)
                prepare (pick (0, 2) == 0 ? rates[pick (0, (int) std::size (rates) - 1)] : rate, pick (1, 2));

            const int n = pick (0, 9) == 0 ? pick (0, 16) : pick (0, largestBlock);
            automateEverything();
            processBlock (n, (Input) pick (0, (int) Input::count - 1));
            done += n;
        }

        checkSilenceDecays();
    }

    double secondsOfAudio = 0.0;
    bool silenceReachedZero = true;
    float quietestTail = 0.0f;

private:
    void prepare (double rate, int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout ({ { set }, { set } }));

        sampleRate = rate;
        channels = numChannels;
        const int announced = pick (0, 1) == 0 ? 512 : pick (16, 4096);
        processor.setRateAndBufferSizeDetails (rate, announced);
        processor.prepareToPlay (rate, announced);
        recentPeaks.clear();
        samplesSinceNonFinite = std::numeric_limits<int>::max() / 2;
    }

    // Every parameter, every block: mostly anywhere in range, sometimes at either end, so
    // that ranges cross, the travel reverses and the output sits at its extremes.
    void automateEverything()
    {
        for (auto* p : parameters)
        {
            const int choice = pick (0, 5);
            p->setValueNotifyingHost (choice == 0 ? 0.0f : choice == 1 ? 1.0f : uniform (random));
        }
    }

    void fill (int n, Input input)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            const float sign = pick (0, 1) == 0 ? 1.0f : -1.0f;

            for (int i = 0; i < n; ++i)
            {
                switch (input)
                {
                case Input::silence:
                    x[i] = 0.0f;
                    break;
                case Input::noise:
                    x[i] = 2.0f * uniform (random) - 1.0f;
                    break;
                case Input::square:
                    x[i] = ((i / 37) % 2 == 0) ? 1.0f : -1.0f;
                    break;
                case Input::dc:
                    x[i] = sign;
                    break;
                case Input::hugeBurst:
                    x[i] = (i % 97 < 8) ? sign * 1.0e30f : 0.0f;
                    break;
                case Input::denormals:
                    x[i] = sign * 1.0e-40f * (float) (i % 5);
                    break;
                case Input::nan:
                    x[i] = i % 50 == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.1f;
                    break;
                case Input::infinity:
                    x[i] = i % 50 == 7 ? sign * std::numeric_limits<float>::infinity() : 0.1f;
                    break;
                case Input::count:
                    break;
                }
            }
        }
    }

    void processBlock (int n, Input input)
    {
        buffer.setSize (channels, n, false, false, true);
        fill (n, input);

        float inputPeak = 0.0f;
        bool nonFinite = false;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (ch, i);
                nonFinite = nonFinite || ! std::isfinite (x);
                inputPeak = std::isfinite (x) ? std::max (inputPeak, std::abs (x)) : inputPeak;
            }

        {
            const dravik::test::AudioThreadProbe probe;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (probe.calls().allocations, 0u)
                << "allocated in a block of " << n << " at " << sampleRate << " Hz";
        }

        rememberPeak (inputPeak, n);
        const float bound = peakPerUnitInput * std::max (1.0f, recentPeak());

        // A non-finite sample may spoil the rest of its block, which comes out through the
        // latency: the first 15 samples after it may still carry it.
        const int spoiledUntil = nonFinite ? n + latency : std::max (0, latency - samplesSinceNonFinite);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = spoiledUntil; i < n; ++i)
            {
                const float y = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y))
                    << inputName (input) << " at " << sampleRate << " Hz, sample " << i << " of " << n << ", after "
                    << inputName (previousInput) << " of " << previousSize;
                ASSERT_LE (std::abs (y), bound) << inputName (input) << " at " << sampleRate << " Hz, sample " << i;
            }

        samplesSinceNonFinite = nonFinite ? 0 : samplesSinceNonFinite + n;
        previousInput = input;
        previousSize = n;
        secondsOfAudio += n / sampleRate;
    }

    // The tails of a loud burst ring on after it: the bound follows the largest input of the
    // last second.
    void rememberPeak (float peak, int n)
    {
        recentPeaks.push_back ({ peak, n });
        int kept = 0;
        for (auto it = recentPeaks.rbegin(); it != recentPeaks.rend(); ++it)
            kept += it->second;

        while (recentPeaks.size() > 1 && kept - recentPeaks.front().second >= (int) sampleRate)
        {
            kept -= recentPeaks.front().second;
            recentPeaks.pop_front();
        }
    }

    float recentPeak() const
    {
        float peak = 0.0f;
        for (const auto& [blockPeak, n] : recentPeaks)
            peak = std::max (peak, blockPeak);
        return peak;
    }

    // Two seconds of digital silence, the settings left where the automation put them:
    // the chain must have died away below -120 dBFS.
    void checkSilenceDecays()
    {
        const int blockSize = 512;
        const auto total = (juce::int64) (2.0 * sampleRate);
        float lastPeak = 0.0f;

        for (juce::int64 done = 0; done < total; done += blockSize)
        {
            const int n = (int) std::min<juce::int64> (blockSize, total - done);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            processor.processBlock (buffer, midi);
            lastPeak = buffer.getMagnitude (0, n);
            secondsOfAudio += n / sampleRate;
        }

        EXPECT_LT (lastPeak, 1.0e-6f) << "after two seconds of silence at " << sampleRate << " Hz";
        silenceReachedZero = silenceReachedZero && juce::exactlyEqual (lastPeak, 0.0f);
        quietestTail = std::max (quietestTail, lastPeak);
    }

    int pick (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    ZelmarAudioProcessor processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::mt19937 random;
    std::uniform_real_distribution<float> uniform;
    juce::AudioBuffer<float> buffer { 2, largestBlock };
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int channels = 2;
    std::deque<std::pair<float, int>> recentPeaks;
    int samplesSinceNonFinite = 0;
    Input previousInput = Input::silence;
    int previousSize = 0;
};
} // namespace

TEST (AutomationSoak, EveryRateEveryParameterEveryKindOfInput)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double> (soakSeconds());

    Soak soak (20261214);
    int rounds = 0;

    while (Clock::now() < end && ! HasFailure())
    {
        for (const double rate : rates)
            soak.runAt (rate, (juce::int64) (rate * 4.0));
        ++rounds;
    }

    std::cout << "soaked " << rounds << " rounds of every rate: " << soak.secondsOfAudio / 3600.0
              << " hours of audio; after two seconds of silence the output was "
              << (soak.silenceReachedZero ? "exactly zero" : "not always exactly zero") << ", at most "
              << soak.quietestTail << std::endl;
}
