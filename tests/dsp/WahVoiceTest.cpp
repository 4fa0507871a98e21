/*
 * Checks the pedal mapping and the JUCE ramp by calling them directly, and the wah's sound by
 * measuring what a whole processor puts out. For the sweep tests, impulseResponse builds a
 * processor, sets its parameters, prepares it and runs a quiet impulse through it; peakFrequency
 * then finds the resonance, which is compared with a row of voicingModes or with the manual range.
 * The harmonics test sends a sine through a processor for each mode instead. Each measurement has
 * its own processor, so no filter state carries over into the next.
 */
#include <gtest/gtest.h>

#include "dsp/WahVoice.h"
#include "support/ProcessorFixture.h"

using dravik::WahVoice;
using namespace dravik::test;

TEST (WahVoice, PedalMapping)
{
    struct Case
    {
        const char* name;
        float position, low, high, invert, expected;
    };
    // The expected value is the position's place between low and high, held to 0..1 and then
    // mirrored if inverted. Narrowed: (0.5 - 0.25) / (0.75 - 0.25) = 0.5. Reversed: (0.2 - 1) / (0
    // - 1) = 0.8, and 1 - 0.8 = 0.2 when inverted. Equal ends leave no span to divide by, so they
    // have a fixed answer, the heel.
    const Case cases[] = {
        { "default travel is the identity", 0.37f, 0.0f, 1.0f, 0.0f, 0.37f },
        { "default travel, inverted", 0.25f, 0.0f, 1.0f, 1.0f, 0.75f },
        { "equal ends give the heel", 0.8f, 0.4f, 0.4f, 0.0f, 0.0f },
        { "equal ends inverted give the toe", 0.1f, 0.4f, 0.4f, 1.0f, 1.0f },
        { "below the travel holds the heel", 0.1f, 0.2f, 0.8f, 0.0f, 0.0f },
        { "above the travel holds the toe", 0.9f, 0.2f, 0.8f, 0.0f, 1.0f },
        { "narrowed travel", 0.5f, 0.25f, 0.75f, 0.0f, 0.5f },
        { "widened travel", 0.5f, -0.25f, 1.25f, 0.0f, 0.5f },
        { "reversed travel sweeps the other way", 0.2f, 1.0f, 0.0f, 0.0f, 0.8f },
        { "reversed and inverted", 0.2f, 1.0f, 0.0f, 1.0f, 0.2f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (WahVoice::mapPedal (c.position, c.low, c.high, c.invert), c.expected, 1.0e-6f) << c.name;
}

TEST (WahVoice, LinearSmootherKeepsTheRampSemanticsTheSoundReliesOn)
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> s;
    EXPECT_EQ (s.getCurrentValue(), 0.0f);

    // Four steps from 0 to 1 are 0.25 each, which a float holds exactly, so the values can be
    // compared without a tolerance.
    s.reset (4);
    s.setTargetValue (1.0f);
    EXPECT_EQ (s.getNextValue(), 0.25f);
    EXPECT_EQ (s.getNextValue(), 0.5f);
    EXPECT_EQ (s.getNextValue(), 0.75f);
    EXPECT_EQ (s.getNextValue(), 1.0f); // the last step lands on the target exactly
    EXPECT_EQ (s.getNextValue(), 1.0f);

    // A target within float tolerance of the current target starts no ramp.
    s.setTargetValue (1.0f + 1.0e-8f);
    EXPECT_FALSE (s.isSmoothing());

    s.setTargetValue (0.0f);
    EXPECT_EQ (s.skip (2), 0.5f);
    // Only two steps of the ramp are left here; skipping ten must stop at the target, not run on
    // below it.
    EXPECT_EQ (s.skip (10), 0.0f);
    EXPECT_FALSE (s.isSmoothing());

    // With a ramp of zero steps a new target is taken at once.
    s.reset (0);
    s.setTargetValue (0.7f);
    EXPECT_EQ (s.getCurrentValue(), 0.7f);
}

//==============================================================================
namespace
{
constexpr double rate = 48000.0;

// Impulse response of the wah through the whole processor, with the pedal held.
std::vector<float> impulseResponse (int mode, float position, float wahLow = 300.0f, float wahHigh = 2000.0f)
{
    ZelmarAudioProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    setReal (processor, "mode", (float) mode);
    setReal (processor, "position", position);
    setReal (processor, "wahlow", wahLow);
    setReal (processor, "wahhigh", wahHigh);
    processor.prepareToPlay (rate, 512);

    // An impulse holds all frequencies equally, so the spectrum of what comes out is the wah's own
    // response. 4096 samples give it about 85 ms to ring.
    std::vector<float> input (4096, 0.0f);
    input[0] = 0.01f; // small enough to keep the band integrator's soft limit linear
    return runThrough (processor, input, 1, 512);
}

double peakLevel (const std::vector<float>& response)
{
    // The magnitude is not scaled by length or input, so it only compares responses to the same
    // impulse over the same number of samples.
    return magnitudeAt (response, peakFrequency (response, rate), rate);
}
} // namespace

TEST (WahVoice, ResonancePeakSweepsFromLowToHighAndSharpensTowardTheToe)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        // Mode 3 is measured with the default range of impulseResponse, 300 to 2000 Hz, so its row
        // has to agree with those defaults to within the 5 %.
        const auto& row = dravik::voicingModes[(size_t) mode];
        const auto heel = impulseResponse (mode, 0.0f);
        const auto toe = impulseResponse (mode, 1.0f);

        EXPECT_NEAR (peakFrequency (heel, rate) / row.lowHz, 1.0, 0.05) << "mode " << mode;
        EXPECT_NEAR (peakFrequency (toe, rate) / row.highHz, 1.0, 0.05) << "mode " << mode;
        EXPECT_GT (peakLevel (toe), peakLevel (heel)) << "mode " << mode;
    }
}

TEST (WahVoice, TaperPlacesTheMiddleOfTheTravel)
{
    const auto middleHz = [] (int mode)
    {
        const auto& row = dravik::voicingModes[(size_t) mode];
        // The geometric mean is the middle of the sweep in octaves, not in hertz: for 300 to 2000
        // Hz it is about 775 Hz, where the plain average would be 1150 Hz.
        return std::sqrt ((double) row.lowHz * row.highHz);
    };

    EXPECT_LT (peakFrequency (impulseResponse (0, 0.5f), rate), 0.95 * middleHz (0)) << "Kingston";
    EXPECT_GT (peakFrequency (impulseResponse (1, 0.5f), rate), 1.05 * middleHz (1)) << "Chicago";
    EXPECT_NEAR (peakFrequency (impulseResponse (3, 0.5f), rate) / middleHz (3), 1.0, 0.05) << "Manual";
}

TEST (WahVoice, ManualFollowsItsRangeAndKeepsTwentyHertzOfSpan)
{
    EXPECT_NEAR (peakFrequency (impulseResponse (3, 0.0f, 800.0f, 3000.0f), rate) / 800.0, 1.0, 0.05);
    EXPECT_NEAR (peakFrequency (impulseResponse (3, 1.0f, 800.0f, 3000.0f), rate) / 3000.0, 1.0, 0.05);

    ZelmarAudioProcessor processor;
    setReal (processor, "mode", 3.0f);
    setReal (processor, "wahlow", 1000.0f);
    // The high end is set below the low end on purpose: the low end stays at 1000 Hz and the high
    // end becomes 1000 + 20 = 1020 Hz.
    setReal (processor, "wahhigh", 500.0f);
    processor.prepareToPlay (rate, 64);
    runThrough (processor, std::vector<float> (64, 0.0f));
    EXPECT_EQ (processor.getWahVoice().getLowHz(), 1000.0f);
    EXPECT_EQ (processor.getWahVoice().getHighHz(), 1020.0f);
    // The 5 % here also takes in 1000 Hz, so the exact span is proved by the two getters above;
    // this shows that the sound does not follow the 500 Hz that was asked for.
    EXPECT_NEAR (peakFrequency (impulseResponse (3, 1.0f, 1000.0f, 500.0f), rate) / 1020.0, 1.0, 0.05);
}

TEST (WahVoice, OnlySeattleAddsHarmonics)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        ZelmarAudioProcessor processor;
        setReal (processor, "mode", (float) mode);
        processor.prepareToPlay (rate, 512);

        // 250 Hz sits below every sweep, so the band integrator's soft limit stays
        // linear and whatever harmonics appear come from the drive; it fits a whole
        // number of cycles in the analysis window.
        const auto out = runThrough (processor, makeSine (250.0, rate, 0.5f, 9600));
        const double fundamental = magnitudeAt (out, 250.0, rate, 4800);
        const double third = magnitudeAt (out, 750.0, rate, 4800);
        const double thirdDb = toDb (third / fundamental);

        // The limits lie 15 dB apart, about 1 % of the fundamental against 0.18 %, so a mode
        // cannot meet both.
        if (mode == 2)
            EXPECT_GT (thirdDb, -40.0) << "Seattle";
        else
            EXPECT_LT (thirdDb, -55.0) << "mode " << mode;
    }
}
