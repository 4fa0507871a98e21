#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/Signals.h"
#include "tools/BundleHost.h"

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 24000; // 0.5 s: blocks of 64 divide it, blocks of 97 do not

struct ToolRun
{
    int exitCode;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { DRAVIK_RENDER_TOOL };
    command.addArray (arguments);
    juce::ChildProcess tool;

    if (! tool.start (command))
        return { -1, "could not start" };

    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    return { (int) tool.getExitCode(), output };
}

juce::AudioBuffer<float> stereoInput()
{
    const auto left = makeSine (196.0, rate, 0.4f, length);
    const auto noise = makeNoise (length, 0.05f, 5);
    juce::AudioBuffer<float> audio (2, length);

    for (int i = 0; i < length; ++i)
    {
        audio.setSample (0, i, left[(size_t) i] + noise[(size_t) i]);
        audio.setSample (1, i, 0.5f * left[(size_t) i] - noise[(size_t) i]);
    }

    return audio;
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** The same settings as the command line below, set through the host's parameter texts. */
void applySettings (juce::AudioPluginInstance& instance)
{
    const std::pair<const char*, const char*> settings[] = {
        { "Mode", "Chicago" },
        { "Output", "-3.0" },
        { "Air", "2.5 dB" },
        { "Position", "0.3000" },
    };

    for (const auto& [name, text] : settings)
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == name)
                parameter->setValueNotifyingHost (parameter->getValueForText (text));

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == "Shush")
            parameter->setValueNotifyingHost (0.4f);
}

/** What a DAW hears: the bundle loaded in this process, fed block by block, the latency
    read off the plug-in and taken off the front, silence run through for the tail. */
juce::AudioBuffer<float> hostRender (const juce::AudioBuffer<float>& input, int blockSize)
{
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, blockSize);
    auto& instance = *loaded.instance;
    applySettings (instance);
    instance.prepareToPlay (rate, blockSize);
    const int latency = instance.getLatencySamples();

    juce::AudioBuffer<float> padded (2, length + latency);
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, length);

    juce::MidiBuffer midi;
    for (int start = 0; start < padded.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, padded.getNumSamples() - start);
        juce::AudioBuffer<float> block (padded.getArrayOfWritePointers(), 2, start, n);
        instance.processBlock (block, midi);
    }

    juce::AudioBuffer<float> output (2, length);
    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, 0, padded, ch, latency, length);
    return output;
}
} // namespace

TEST (RenderTool, FileRenderEqualsTheHostRenderSampleForSample)
{
    const juce::TemporaryFile in (".wav"), out (".wav");
    const auto input = stereoInput();
    writeFloatWav (in.getFile(), input);

    for (const int blockSize : { 64, 97 })
    {
        const auto run =
            runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin", DRAVIK_BUNDLE_PATH,
                       "--float", "--quiet", "--block", juce::String (blockSize), "--set", "mode=Chicago", "--set",
                       "output=-3.0", "--set", "Air=2.5 dB", "--set", "hush=40 %", "--set", "position=0.3" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.isEmpty()) << "off a terminal the renderer prints nothing: " << run.output;

        const auto rendered = readWav (out.getFile());
        const auto expected = hostRender (input, blockSize);
        ASSERT_EQ (rendered.getNumChannels(), 2);
        ASSERT_EQ (rendered.getNumSamples(), length);

        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                differing += rendered.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "block " << blockSize;
    }
}

TEST (RenderTool, ReadsFlacAsWellAsWav)
{
    // The same 24-bit samples as FLAC and as a float WAV must render to the same output.
    const juce::TemporaryFile flac (".flac"), wav (".wav"), fromFlac (".wav"), fromWav (".wav");
    {
        auto stream = flac.getFile().createOutputStream();
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto input = stereoInput();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples()));
    }

    const auto decoded = readWav (flac.getFile());
    ASSERT_EQ (decoded.getNumSamples(), length);
    writeFloatWav (wav.getFile(), decoded);

    for (const auto* source : { &flac, &wav })
    {
        const auto& out = source == &flac ? fromFlac : fromWav;
        const auto run = runTool ({ source->getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin",
                                    DRAVIK_BUNDLE_PATH, "--float", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto a = readWav (fromFlac.getFile()), b = readWav (fromWav.getFile());
    ASSERT_EQ (a.getNumSamples(), length);
    ASSERT_EQ (b.getNumSamples(), length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (RenderTool, BadInputGetsOneLineAnExitCodeAndNoOutputFile)
{
    const auto folder = juce::File::createTempFile ("render");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("in.wav");
    writeFloatWav (good, stereoInput());

    juce::AudioBuffer<float> threeChannels (3, 480);
    threeChannels.clear();
    const auto surround = folder.getChildFile ("three.wav");
    writeFloatWav (surround, threeChannels);

    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");

    const auto out = folder.getChildFile ("out.wav");
    const auto plugin = juce::String (DRAVIK_BUNDLE_PATH);

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    const Case cases[] = {
        { { good.getFullPathName() }, 2, "usage:" },
        { { good.getFullPathName(), out.getFullPathName(), "--frob" }, 2, "unknown option --frob" },
        { { good.getFullPathName(), out.getFullPathName(), "--block", "0" }, 2, "--block takes" },
        { { good.getFullPathName(), out.getFullPathName(), "--pedal", "1:x" }, 2, "--pedal takes" },
        { { good.getFullPathName(), out.getFullPathName(), "--set", "bogus=1" }, 2, "unknown parameter \"bogus\"" },
        { { good.getFullPathName(), out.getFullPathName(), "--set", "mode=Berlin" }, 2, "not a value of Mode" },
        { { good.getFullPathName(), out.getFullPathName(), "--set", "output=40 dB" }, 2, "not a value of Output" },
        { { good.getFullPathName(), out.getFullPathName(), "--set", "hush=140 %" }, 2, "not a value of Shush" },
        { { folder.getChildFile ("missing.wav").getFullPathName(), out.getFullPathName() }, 1, "no input file" },
        { { text.getFullPathName(), out.getFullPathName() }, 1, "cannot read" },
        { { surround.getFullPathName(), out.getFullPathName() }, 1, "has 3 channels" },
        { { good.getFullPathName(), folder.getChildFile ("no/such/folder/out.wav").getFullPathName() },
          1,
          "cannot write" },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.addArray ({ "--plugin", plugin });
        const auto run = runTool (arguments);
        const auto where = c.arguments.joinIntoString (" ");

        EXPECT_EQ (run.exitCode, c.exitCode) << where << ": " << run.output;
        EXPECT_TRUE (run.output.startsWith ("dravik-render: ")) << where << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << where << ": " << run.output;
        if (juce::String (c.message) != "usage:") // the usage text itself spans a few lines
            EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << where;

        // Nothing but the inputs is left in the folder: no output, no temporary file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3) << where;
    }

    folder.deleteRecursively();
}
