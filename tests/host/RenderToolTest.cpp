/*
 * Runs the command-line renderer as a child process and holds the file it writes against audio
 * worked out in this process, sample for sample and without tolerance. A rendering test writes an
 * input file, starts the tool, reads the result back and compares it with hostRender, which plays
 * the same bundle with the same settings, or with the input itself where the plug-in should change
 * nothing. The pedal moves once per block, so for a moving pedal both sides must cut the signal
 * into the same blocks. The tests for bad input and for help look at the exit code, the printed
 * text and the files left behind instead.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

#include "support/Signals.h"
#include "tools/BundleHost.h"

using namespace dravik::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 24000; // 0.5 s: blocks of 64 divide it, blocks of 97 do not

// The exit code is -1 when the tool could not be started. The output holds standard output and
// standard error together, as juce::ChildProcess collects both by default.
struct ToolRun
{
    int exitCode;
    juce::String output;
};

// Arguments are passed as a list, so paths and texts with spaces such as "Air=2.5 dB" need no
// quoting.
ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { DRAVIK_RENDER_TOOL };
    command.addArray (arguments);
    juce::ChildProcess tool;

    if (! tool.start (command))
        return { -1, "could not start" };

    // Reading runs until the tool closes its output and has to come before the wait: a tool that
    // filled the pipe with nobody reading would never exit. The 60 s limit therefore counts only
    // from the end of the output.
    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    return { (int) tool.getExitCode(), output };
}

// The right channel is half the sine minus the noise, the left the whole sine plus the noise, so
// swapped or doubled channels show up in a comparison.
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

// At 32 bits JUCE's WAV writer stores floats, so the samples reach the tool unrounded, as the
// exact comparisons need. The header always carries `rate`. A failed assertion leaves only this
// function; the calling test goes on.
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // JUCE's file output stream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from the moment it exists. Letting go before the null check would
    // leak the stream on failure; not letting go would delete it twice.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// An unreadable file gives an empty buffer, which differences() then reports as a wrong size.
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

    // Shush alone is set by its value: 0.4 is the "hush=40 %" of the command line.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == "Shush")
            parameter->setValueNotifyingHost (0.4f);
}

/** The pedal position, from heel (0) to toe (1), at a time of the render in seconds. */
using PedalPath = std::function<float (double seconds)>;

/** What a DAW hears: the bundle loaded in this process with as many channels as the input,
    fed block by block (the pedal, when given, moved at each block's start), the latency read
    off the plug-in and taken off the front, silence run through for the tail. */
juce::AudioBuffer<float> hostRender (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                     const std::function<void (juce::AudioPluginInstance&)>& setUp = {},
                                     const PedalPath& pedal = {})
{
    const int channels = input.getNumChannels(), samples = input.getNumSamples();
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), sampleRate, blockSize);
    auto& instance = *loaded.instance;
    // The layout comes before prepareToPlay, which prepares the plug-in for the channels set at
    // that time. A refusal is recorded as a failure and the render still runs on.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! instance.setBusesLayout (layout))
        ADD_FAILURE() << "the plug-in refuses " << channels << " channels";

    // The settings are in place before prepareToPlay, so the plug-in is prepared with them already
    // set.
    if (setUp)
        setUp (instance);
    instance.prepareToPlay (sampleRate, blockSize);
    const int latency = instance.getLatencySamples();
    juce::AudioProcessorParameter* position = nullptr;
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == "Position")
            position = parameter;

    // Reported once here; the loop then leaves the pedal alone rather than use a null pointer.
    if (pedal && position == nullptr)
        ADD_FAILURE() << "the plug-in has no \"Position\" to move";

    // The plug-in plays input sample i at i + latency, so that many zeros follow the input to
    // bring its last samples out. With 24000 samples and a latency of 15, 24015 are processed and
    // the first 15 are left out of the result.
    juce::AudioBuffer<float> padded (channels, samples + latency);
    padded.clear();
    for (int ch = 0; ch < channels; ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, samples);

    juce::MidiBuffer midi;
    for (int start = 0; start < padded.getNumSamples(); start += blockSize)
    {
        // The last block is usually short: of 24015 samples, blocks of 64 leave 15 after 375 full
        // ones, and blocks of 97 leave 56 after 247.
        const int n = juce::jmin (blockSize, padded.getNumSamples() - start);
        // The time is that of the block's first sample: with blocks of 64 at 48 kHz the fourth
        // block starts at 192 / 48000 = 0.004 s.
        if (pedal && position != nullptr)
            position->setValueNotifyingHost (pedal (start / sampleRate)); // "Position" runs from 0 to 1

        // This buffer refers to the samples in `padded` and copies nothing, so processBlock leaves
        // its result there, and the output is cut from it afterwards.
        juce::AudioBuffer<float> block (padded.getArrayOfWritePointers(), channels, start, n);
        instance.processBlock (block, midi);
    }

    juce::AudioBuffer<float> output (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        output.copyFrom (ch, 0, padded, ch, latency, samples);
    return output;
}

/** How many samples of two renders differ, and where the first difference is. */
juce::String differences (const juce::AudioBuffer<float>& got, const juce::AudioBuffer<float>& expected)
{
    // Sizes come first, because the loop below indexes both buffers by the size of `got`. An empty
    // string as the result means the renders are identical.
    if (got.getNumChannels() != expected.getNumChannels() || got.getNumSamples() != expected.getNumSamples())
        return juce::String (got.getNumChannels()) + " channels of " + juce::String (got.getNumSamples()) +
               " samples instead of " + juce::String (expected.getNumChannels()) + " of " +
               juce::String (expected.getNumSamples());

    int differing = 0;
    juce::String first;
    // The count goes up only when two samples differ, since && skips its right side otherwise, and
    // `differing++ == 0` is true just once, for the first difference, whose place and values are
    // kept.
    for (int ch = 0; ch < got.getNumChannels(); ++ch)
        for (int i = 0; i < got.getNumSamples(); ++i)
            if (got.getSample (ch, i) != expected.getSample (ch, i) && differing++ == 0)
                first = ", first at channel " + juce::String (ch) + ", sample " + juce::String (i) + ": " +
                        juce::String (got.getSample (ch, i), 9) + " instead of " +
                        juce::String (expected.getSample (ch, i), 9);

    return differing == 0 ? juce::String() : juce::String (differing) + " samples differ" + first;
}
} // namespace

TEST (RenderTool, FileRenderEqualsTheHostRenderSampleForSample)
{
    const juce::TemporaryFile in (".wav"), out (".wav");
    const auto input = stereoInput();
    writeFloatWav (in.getFile(), input);

    // Both runs write to the same output file, so the second also relies on the tool replacing
    // what is there.
    for (const int blockSize : { 64, 97 })
    {
        // --set takes a parameter's ID or the name hosts show: Air is given by name, the others by
        // ID. Together they are what applySettings sets on the host's side.
        const auto run =
            runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin", DRAVIK_BUNDLE_PATH,
                       "--float", "--quiet", "--block", juce::String (blockSize), "--set", "mode=Chicago", "--set",
                       "output=-3.0", "--set", "Air=2.5 dB", "--set", "hush=40 %", "--set", "position=0.3" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.isEmpty()) << "off a terminal the renderer prints nothing: " << run.output;

        const auto rendered = readWav (out.getFile());
        const auto expected = hostRender (input, rate, blockSize, applySettings);
        EXPECT_EQ (differences (rendered, expected), "") << "block " << blockSize;
    }
}

// "Engage" and its settings are parameters like the others: "Auto" with the pedal held at the
// heel by --pedal lets the input through untouched (the renderer compensates the latency).
TEST (RenderTool, SetAndPedalReachEngaging)
{
    const juce::TemporaryFile in (".wav"), out (".wav");
    const auto input = stereoInput();
    writeFloatWav (in.getFile(), input);

    // A single breakpoint holds the pedal at 0.05 for the whole file, within the 10 % threshold
    // from the heel, so "Auto" has no reason to engage.
    const auto run =
        runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin", DRAVIK_BUNDLE_PATH,
                   "--float", "--quiet", "--set", "engage_mode=Auto", "--set", "Threshold=10 %", "--pedal", "0:0.05" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Compared with the input and not with a host render: disengaged, the plug-in must pass each
    // sample on exactly.
    EXPECT_EQ (differences (readWav (out.getFile()), input), "");
}

// Each kind of file a user brings: the renderer reads it, runs it at its own rate and width,
// and writes what a DAW hears from the samples the file holds. The file is written from
// integer samples, so the samples it holds are known without reading it back: a reader that
// lost bits, swapped bytes or channels, or a render at the wrong rate, differs.
TEST (RenderTool, RendersEachKindOfFileFromTheSamplesItHolds)
{
    struct Case
    {
        const char* name;
        const char* extension;
        double sampleRate;
        int channels, bits;
    };

    const Case cases[] = {
        { "44.1 kHz stereo 24-bit WAV", ".wav", 44100.0, 2, 24 },
        { "48 kHz mono 16-bit WAV", ".wav", 48000.0, 1, 16 },
        { "44.1 kHz mono 24-bit AIFF", ".aiff", 44100.0, 1, 24 },
        { "48 kHz stereo 16-bit AIFF", ".aiff", 48000.0, 2, 16 },
        { "48 kHz stereo 24-bit FLAC", ".flac", 48000.0, 2, 24 },
        { "44.1 kHz mono 16-bit FLAC", ".flac", 44100.0, 1, 16 },
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : cases)
    {
        const juce::TemporaryFile in (c.extension), out (".wav");
        const auto stereo = stereoInput();
        // A quarter of a second is 11025 samples at 44.1 kHz and 12000 at 48 kHz, both within the
        // 24000 that stereoInput gives.
        const int samples = (int) (0.25 * c.sampleRate);
        // 32768 for 16 bits, 8388608 for 24.
        const int fullScale = 1 << (c.bits - 1);

        // The file's samples as integers, and the same samples as the plug-in should hear them.
        std::vector<std::vector<int>> integers ((size_t) c.channels, std::vector<int> ((size_t) samples));
        juce::AudioBuffer<float> original (c.channels, samples);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < samples; ++i)
            {
                // Scaling by fullScale - 1 keeps even a sample of 1.0 within the integer range,
                // while the way back divides by fullScale. A sample of 0.25 in 16 bits gives
                // 8191.75, rounded to 8192; the writer gets 8192 * 65536 and the plug-in should
                // hear 8192 / 32768 = 0.25.
                const auto k = juce::roundToInt (stereo.getSample (ch, i) * (float) (fullScale - 1));
                integers[(size_t) ch][(size_t) i] = k * (1 << (32 - c.bits)); // left-justified, as writers take them
                // Exact in float: k needs no more than 24 bits and the divisor is a power of two,
                // so the comparison needs no tolerance.
                original.setSample (ch, i, (float) k / (float) fullScale);
            }

        {
            // The writer lives in a scope of its own because its destruction completes the header
            // and closes the file, which must happen before the tool opens it.
            auto* format = formats.findFormatForFileExtension (c.extension);
            ASSERT_NE (format, nullptr) << c.name;
            auto stream = in.getFile().createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (stream.get(), c.sampleRate, (unsigned int) c.channels, c.bits, {}, 0));
            ASSERT_NE (writer, nullptr) << c.name;
            stream.release();
            std::vector<const int*> channels;
            for (const auto& channel : integers)
                channels.push_back (channel.data());
            // The writer takes a list of channel pointers that ends with a null.
            channels.push_back (nullptr);
            ASSERT_TRUE (writer->write (channels.data(), samples)) << c.name;
        }

        const auto run = runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin",
                                    DRAVIK_BUNDLE_PATH, "--float", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.output;

        // readWav keeps only the samples, so rate and sample format are read from the header here:
        // the rate and width of the input, stored as 32-bit floats as --float asks.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getFile()));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ ((int) reader->numChannels, c.channels) << c.name;
        EXPECT_EQ ((int) reader->bitsPerSample, 32) << c.name;
        EXPECT_TRUE (reader->usesFloatingPointData) << c.name;

        const auto rendered = readWav (out.getFile());
        EXPECT_EQ (differences (rendered, hostRender (original, c.sampleRate, 64)), "") << c.name;
    }
}

// The pedal moves through the breakpoints given, at the start of every block: held at the first
// point before it, in a straight line between points, held at the last after it.
TEST (RenderTool, MovesThePedalThroughItsBreakpointsAtEveryBlock)
{
    const juce::TemporaryFile in (".wav"), out (".wav");
    const auto input = stereoInput();
    writeFloatWav (in.getFile(), input);

    struct Case
    {
        const char* breakpoints;
        // The same breakpoints written out as a function of time, so the expected values do not
        // depend on how the tool parses or interpolates them.
        PedalPath path;
    };

    const Case cases[] = {
        { "0.05:0.1,0.3:0.9,0.4:0.2",
          [] (double t)
          {
              if (t <= 0.05)
                  return 0.1f;
              // Up by 0.8 within 0.25 s: at 0.175 s, halfway, 0.1 + 0.5 * 0.8 = 0.5. The sum is
              // done in double and narrowed to float only at the end.
              if (t <= 0.3)
                  return (float) (0.1 + (t - 0.05) / 0.25 * 0.8);
              // Down by 0.7 within 0.1 s: at 0.35 s, 0.9 - 0.5 * 0.7 = 0.55.
              if (t <= 0.4)
                  return (float) (0.9 - (t - 0.3) / 0.1 * 0.7);
              // The file lasts 0.5 s, so its last 0.1 s plays with the pedal held here.
              return 0.2f;
          } },
        { "0:1", [] (double) { return 1.0f; } },
    };

    // The two block sizes read the path at different times. The breakpoint at 0.05 s is sample
    // 2400; the first block to start after it begins at sample 2432 with blocks of 64 and at 2425
    // with blocks of 97.
    for (const auto& c : cases)
        for (const int blockSize : { 64, 97 })
        {
            const auto run = runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin",
                                        DRAVIK_BUNDLE_PATH, "--float", "--quiet", "--block", juce::String (blockSize),
                                        "--pedal", c.breakpoints });
            ASSERT_EQ (run.exitCode, 0) << c.breakpoints << ": " << run.output;

            const auto rendered = readWav (out.getFile());
            EXPECT_EQ (differences (rendered, hostRender (input, rate, blockSize, {}, c.path)), "")
                << "--pedal " << c.breakpoints << ", block " << blockSize;
        }
}

TEST (RenderTool, BadInputGetsOneLineAnExitCodeAndNoOutputFile)
{
    // createTempFile only picks a path that is not in use, so the folder still has to be made.
    // Having it to itself lets the test count what the tool leaves there.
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

    // Only named here, not created. The folder holds in.wav, three.wav and notes.wav, the three
    // files counted after each case, so another input file means raising that count.
    const auto out = folder.getChildFile ("out.wav");
    const auto plugin = juce::String (DRAVIK_BUNDLE_PATH);

    struct Case
    {
        juce::StringArray arguments;
        // 2 when the command line itself is wrong (an option, a parameter or a value), 1 when a
        // file it names cannot be found, read, played or written.
        int exitCode;
        const char* message;
    };

    // The messages use the name hosts show even where --set was given the ID: "hush=140 %" is
    // answered with "not a value of Shush".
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
        // A copy, so that the label for failures shows the case's own arguments without the
        // --plugin added to all of them.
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

// --help and -h, anywhere on the line, answer with the usage on the standard output and succeed,
// rendering nothing.
TEST (RenderTool, AnswersHelpWithItsUsage)
{
    // No --plugin is given, so help must not depend on a bundle. In the last case it also wins
    // over --frob, which on its own is an error with exit code 2.
    const juce::StringArray asked[] = { { "--help" }, { "-h" }, { "in.wav", "out.wav", "--help" }, { "-h", "--frob" } };

    for (const auto& arguments : asked)
    {
        const auto run = runTool (arguments);
        const auto where = arguments.joinIntoString (" ");

        EXPECT_EQ (run.exitCode, 0) << where << ": " << run.output;
        // The usage starts the output directly, without the "dravik-render: " that leads the error
        // messages.
        EXPECT_TRUE (run.output.startsWith ("usage: dravik-render IN OUT")) << where << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("--plot-response")) << where;
        // The tool inherits this process's working directory, so a relative "out.wav" would appear
        // here.
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("out.wav").exists()) << where;
    }
}

// --preset as a user gives it: a factory preset's name, its .vstpreset file, or a preset of
// their own by name; each renders what a DAW hears from the plug-in with that preset loaded.
TEST (RenderTool, RendersWithAFactoryPresetOrTheMusiciansOwn)
{
    const juce::TemporaryFile in (".wav"), out (".wav");
    const auto input = stereoInput();
    writeFloatWav (in.getFile(), input);

    // The presets folder is expected beside the bundle. The host's side loads this file's bytes,
    // while the tool has to find the same preset from its name or its path.
    const auto factoryFile =
        juce::File (DRAVIK_BUNDLE_PATH).getSiblingFile ("presets/Kovrin/Dravik Orrel/Glow Lead.vstpreset");
    juce::MemoryBlock factoryBytes;
    ASSERT_TRUE (factoryFile.loadFileAsData (factoryBytes));
    // The bytes are captured by reference and must outlive the cases below, which keep copies of
    // this function.
    const auto withFactoryPreset = [&factoryBytes] (juce::AudioPluginInstance& instance)
    { EXPECT_TRUE (dravik::BundleHost::loadVstPreset (instance, factoryBytes)); };

    // One of the musician's own, in the data folder the tests give every program they start.
    const auto own = juce::File (juce::String (std::getenv ("XDG_DATA_HOME")))
                         .getChildFile ("Kovrin/Dravik Orrel/Presets/Mine.dravikpreset");
    ASSERT_TRUE (own.getParentDirectory().createDirectory().wasOk());
    // The file holds plain values, not the 0 to 1 a host sets: mode 1.0 is Chicago here, whereas
    // setValueNotifyingHost (1.0f) would choose the last mode.
    own.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS preset=\"Mine\" "
                         "preset_for=\"urn:kovrin:dravik-orrel\"><PARAM id=\"mode\" value=\"1.0\"/>"
                         "<PARAM id=\"hush\" value=\"0.4\"/></PARAMETERS>");
    // Sets just the two parameters the file contains, so the comparison also shows that loading it
    // leaves the others at their defaults.
    const auto withOwnPreset = [] (juce::AudioPluginInstance& instance)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == "Mode")
                parameter->setValueNotifyingHost (parameter->getValueForText ("Chicago"));
            else if (parameter->getName (64) == "Shush")
                parameter->setValueNotifyingHost (0.4f);
    };

    struct Case
    {
        juce::String preset;
        std::function<void (juce::AudioPluginInstance&)> setUp;
    };

    // Each preset is asked for by name and by full path. The lower-case "glow lead" has to find
    // Glow Lead, so case must not matter in names.
    const Case cases[] = { { "glow lead", withFactoryPreset },
                           { factoryFile.getFullPathName(), withFactoryPreset },
                           { "Mine", withOwnPreset },
                           { own.getFullPathName(), withOwnPreset } };

    // The sound without a preset. A case that matched it would prove nothing, since the tool could
    // have ignored --preset.
    const auto plain = hostRender (input, rate, 64);

    for (const auto& c : cases)
    {
        const auto run = runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin",
                                    DRAVIK_BUNDLE_PATH, "--float", "--quiet", "--preset", c.preset });
        ASSERT_EQ (run.exitCode, 0) << c.preset << ": " << run.output;

        const auto rendered = readWav (out.getFile());
        EXPECT_EQ (differences (rendered, hostRender (input, rate, 64, c.setUp)), "") << c.preset;
        EXPECT_NE (differences (rendered, plain), "") << c.preset << " sounds like no preset at all";
    }

    // Only the exit code and the message are checked, as `out` may still hold the render of the
    // last case.
    const auto unknown = runTool ({ in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--plugin",
                                    DRAVIK_BUNDLE_PATH, "--quiet", "--preset", "No Such Sound" });
    EXPECT_EQ (unknown.exitCode, 1);
    EXPECT_TRUE (unknown.output.contains ("no preset called \"No Such Sound\"")) << unknown.output;
    // This preset lies in the data folder shared by the programs the tests start, so it is removed
    // to keep them from finding it later.
    own.deleteFile();
}
