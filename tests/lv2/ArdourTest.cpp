// The LV2 in Ardour 7, headless through its Lua interpreter (tests/lv2/ardour/bounce.sh): Ardour
// finds it, sets its "Position" control port, automates it, and bounces what the plug-in plays,
// compensating its 15 samples of latency.

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "lv2/LilvRuns.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 24000;

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Whether [from, to) of both holds the same samples, both channels. */
::testing::AssertionResult sameIn (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from,
                                   int to, int bOffset = 0)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i + bOffset))
                return ::testing::AssertionFailure()
                       << "channel " << ch << ", sample " << i << ": " << a.getSample (ch, i) << " instead of "
                       << b.getSample (ch, i + bOffset);

    return ::testing::AssertionSuccess();
}

class ArdourLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        input.setSize (2, length);
        const auto left = makeNoise (length, 0.4f, 31), right = makeNoise (length, 0.3f, 32);
        for (int i = 0; i < length; ++i)
        {
            input.setSample (0, i, left[(size_t) i]);
            input.setSample (1, i, right[(size_t) i]);
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (inputWav), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (input, 0, length);
        writer.reset();
        writeInterleaved (inputF32, input);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::AudioBuffer<float> bounce (const juce::String& position)
    {
        const auto out = folder.getChildFile ("bounce-" + position + ".wav");
        juce::ChildProcess ardour;
        const juce::StringArray command { "bash",
                                          DRAVIK_ARDOUR_BOUNCE,
                                          juce::File (DRAVIK_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName(),
                                          inputWav.getFullPathName(),
                                          out.getFullPathName(),
                                          position };
        EXPECT_TRUE (ardour.start (command));
        const auto log = ardour.readAllProcessOutput();
        ardour.waitForProcessToFinish (400000);
        EXPECT_EQ (ardour.getExitCode(), 0u) << log;
        EXPECT_TRUE (log.contains ("latency track 15")) << "Ardour hears the plug-in's latency\n" << log;
        return readWav (out);
    }

    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravik-ardour", "");
    const juce::File inputWav = folder.getChildFile ("input.wav"), inputF32 = folder.getChildFile ("input.f32");
    juce::AudioBuffer<float> input;
};
} // namespace

// Set to the toe, Ardour's bounce is, past the pedal's first glide from its default, the project's
// own lilv host's render sample for sample, moved back by the latency Ardour compensates. Automated
// from the heel to the toe at the middle, it is the heel's bounce before the step and, once the
// filters have settled, the toe's.
TEST_F (ArdourLv2, BouncesWhatThePluginPlaysWithItsPositionPortSetAndAutomated)
{
    const auto toe = bounce ("1"), heel = bounce ("0"), automated = bounce ("step");
    for (const auto* audio : { &toe, &heel, &automated })
        ASSERT_EQ (audio->getNumSamples(), length);

    const auto ours = runLv2 (DRAVIK_LV2_BUNDLE_PATH, folder.getChildFile ("lilv"), inputF32, {},
                              { "--control", "position=1" }, rate, 512);
    ASSERT_EQ (ours.exitCode, 0) << ours.log;

    constexpr int latency = 15, settled = 4096;
    EXPECT_TRUE (sameIn (toe, ours.played, settled, length - latency, latency));
    EXPECT_FALSE (sameIn (heel, toe, settled, length));

    EXPECT_TRUE (sameIn (automated, heel, 0, length / 2)) << "before the step";
    EXPECT_TRUE (sameIn (automated, toe, length / 2 + 4 * 1024, length)) << "after the step";
}
