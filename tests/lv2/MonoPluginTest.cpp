// The mono plug-in, as a pedalboard runs it on a guitar's one channel: what it plays is what the
// stereo plug-in plays on its left channel when both channels get the same input, to the bit, in
// the project's lilv host (settings, drivers, songs, MIDI, bypass, rates, uneven blocks, every
// factory preset, and after its state restores into a fresh instance) and in lilv's lv2apply.

#include <gtest/gtest.h>

#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace dravik::test;

namespace
{
// Both URIs are looked up in the same bundle, so a comparison differs in which plug-in is loaded
// and in how many channels it is fed.
const juce::String stereoUri = "urn:kovrin:dravik-orrel";
const juce::String monoUri = "urn:kovrin:dravik-orrel:mono";

using Channels = std::vector<std::vector<float>>;

/** A plucked note over hiss, a stretch of digital silence, then a quiet tail: the loud parts
    drive the electronics and the envelope, the quiet ones the noise reducer. */
std::vector<float> guitar (double rate)
{
    // Half a second at whatever rate the case uses: 22050 samples at 44.1 kHz, 24000 at 48 kHz,
    // 48000 at 96 kHz.
    const auto length = (int) (0.5 * rate);
    const auto note = makeSine (196.0, rate, 0.45f, length);
    // 588 Hz is three times 196 Hz, so the overtone is the note's third harmonic.
    const auto overtone = makeSine (588.0, rate, 0.15f, length, 0.7);
    const auto hiss = makeNoise (length, 0.002f, 29);
    std::vector<float> v ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        // The decay restarts every 0.2 s, so the note is struck at 0, 0.2 and 0.4 s. Just before
        // each new strike it has fallen to exp (-1.2), about 0.3 of its start.
        const auto envelope = (float) std::exp (-6.0 * std::fmod (t, 0.2));
        // The gap silences the hiss too, so these samples are exactly zero. At 48 kHz it runs from
        // sample 14400 up to, but not including, 16320.
        const bool silent = t >= 0.3 && t < 0.34;
        v[(size_t) i] = silent ? 0.0f : envelope * (note[(size_t) i] + overtone[(size_t) i]) + hiss[(size_t) i];
    }

    return v;
}

// Each sample is repeated once per channel to make an interleaved frame: a, b becomes a, a, b, b
// for two channels. Stereo and mono input therefore carry the same values, which the comparison
// depends on.
void writeFloats (const juce::File& file, const std::vector<float>& signal, int numChannels)
{
    juce::MemoryOutputStream bytes;

    for (const auto sample : signal)
        for (int ch = 0; ch < numChannels; ++ch)
            bytes.writeFloat (sample);

    file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

/** One channel of an interleaved render. */
std::vector<float> channelOf (const juce::File& file, int numChannels, int channel)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* samples = static_cast<const float*> (bytes.getData());
    // The size counts whole frames. A file that cannot be loaded leaves no bytes and gives an
    // empty vector, which sameToTheBit turns down.
    std::vector<float> v (bytes.getSize() / (sizeof (float) * (size_t) numChannels));

    // With two channels and channel 0 this picks samples 0, 2, 4 and so on; with one channel it
    // copies them all.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = samples[i * (size_t) numChannels + (size_t) channel];

    return v;
}

::testing::AssertionResult sameToTheBit (const std::vector<float>& mono, const std::vector<float>& left)
{
    // Two empty renders have equal sizes and would pass the loop below without one comparison, so
    // emptiness counts as a failure.
    if (mono.size() != left.size() || mono.empty())
        return ::testing::AssertionFailure() << mono.size() << " samples from the mono plug-in, " << left.size()
                                             << " from the stereo one's left channel";

    for (size_t i = 0; i < mono.size(); ++i)
        if (std::memcmp (&mono[i], &left[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << mono[i] << " instead of " << left[i];

    return ::testing::AssertionSuccess();
}

// Every test in this fixture works in its own temporary folder, which is removed afterwards even
// when an assertion ends the test early.
class MonoLv2 : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // An empty string means success. Otherwise the result names the command and, if it ran but
    // exited with anything but zero, adds its log, ready to be put in an assertion message.
    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess child;

        if (! child.start (command))
            return "could not start " + command.joinIntoString (" ");

        // The output is drained before waiting: a child with a long log could otherwise block on a
        // full pipe and never end. The exit code is read last, once the process has finished.
        const auto log = child.readAllProcessOutput();
        child.waitForProcessToFinish (120000);
        return child.getExitCode() == 0 ? juce::String() : "failed: " + command.joinIntoString (" ") + "\n" + log;
    }

    /** The stereo plug-in on the signal in both channels and the mono one on the signal, through
        the lilv host with the same arguments: played and restored, each render's failure. */
    void expectLeftChannel (const juce::String& name, double rate, const juce::StringArray& arguments)
    {
        const auto signal = guitar (rate);
        const auto stereoIn = folder.getChildFile ("stereo.f32"), monoIn = folder.getChildFile ("mono.f32");
        writeFloats (stereoIn, signal, 2);
        writeFloats (monoIn, signal, 1);

        // The two runs differ in URI, input file and output folder alone.
        for (const auto& [uri, input, out] :
             { std::make_tuple (stereoUri, stereoIn, "stereo"), std::make_tuple (monoUri, monoIn, "mono") })
        {
            folder.getChildFile (out).createDirectory();
            juce::StringArray command { DRAVIK_LILV_HOST, "--bundle", DRAVIK_LV2_BUNDLE_PATH, "--plugin", uri };
            command.addArray ({ "--input", input.getFullPathName(), "--output",
                                folder.getChildFile (out).getFullPathName(), "--rate", juce::String (rate) });
            command.addArray (arguments);
            const auto failure = run (command);
            // A failed run leaves this method before the comparison, so renders an earlier case
            // left in the same folders are not mistaken for this one's. It leaves only this
            // method: the caller's loop goes on to its next case.
            ASSERT_TRUE (failure.isEmpty()) << name << ": " << failure;
        }

        // The mono render is read as one channel and the stereo one as two, taking channel 0. Both
        // renders are checked even if the first differs.
        for (const auto* render : { "played.f32", "restored.f32" })
            EXPECT_TRUE (sameToTheBit (channelOf (folder.getChildFile ("mono").getChildFile (render), 1, 0),
                                       channelOf (folder.getChildFile ("stereo").getChildFile (render), 2, 0)))
                << name << ", " << render;
    }

    // This only picks an unused name and creates nothing on disk, which is why each test starts by
    // creating the directory.
    juce::File folder = juce::File::createTempFile ("mono-lv2");
};

// The golden renders' scenarios, as a host gives them: every voicing and stage, both drivers,
// three rates, blocks from one sample to the longest, automation at block starts, MIDI and bypass.
TEST_F (MonoLv2, PlaysTheStereoPluginsLeftChannelInEveryScenario)
{
    folder.createDirectory();
    const juce::StringArray changingBlocks { "--blocks", "1,31,32,33,512" };
    juce::StringArray automated = changingBlocks;

    // Twenty moves, at blocks 0, 3, 6 up to 57. The sine is scaled to stay within 0 to 1: block 0
    // gives 0.5, block 3 about 0.97 and block 12 about 0.002.
    for (int block = 0; block < 60; block += 3)
        automated.addArray (
            { "--control-at", juce::String (block), "position=" + juce::String (0.5 + 0.5 * std::sin (block * 0.4)) });

    struct Case
    {
        const char* name;
        double rate;
        juce::StringArray arguments;
    };

    // The arguments go unchanged to both plug-ins. In the crossed case wahlow (1400) lies above
    // wahhigh (600), so the range runs backwards.
    const Case cases[] = {
        { "Kingston, the pedal automated", 48000.0, automated },
        { "Chicago, every stage",
          48000.0,
          { "--control", "mode=1", "--control", "elec_iron=0.6", "--control", "elec_sag=0.5", "--control",
            "elec_presence=4", "--control", "elec_depth=-3", "--control", "hush=0.6", "--control", "elec_air=3.5",
            "--control", "elec_glow=0.7", "--blocks", "64" } },
        { "Seattle at 44.1 kHz, the stages moving",
          44100.0,
          { "--control", "mode=2", "--control-at", "5", "elec_glow=0.9", "--control-at", "9", "hush=0.8",
            "--control-at", "13", "elec_iron=-0.7", "--control-at", "17", "output=5", "--blocks", "1,31,32,33,512" } },
        { "Manual crossed at 96 kHz",
          96000.0,
          { "--control", "mode=3", "--control", "wahlow=1400", "--control", "wahhigh=600", "--control", "invert=1",
            "--control", "pedallow=0.1", "--control", "pedalhigh=0.8", "--max-block", "128", "--blocks", "128" } },
        { "the envelope",
          48000.0,
          { "--control", "pedal_source=1", "--control", "env_sensitivity=9.5", "--control", "env_attack=3", "--control",
            "env_release=450", "--blocks", "1,31,32,33,512" } },
        { "the LFO synced to a song",
          48000.0,
          { "--control", "pedal_source=2", "--control", "lfo_sync=9", "--control", "lfo_shape=1", "--song", "132",
            "--blocks", "1,31,32,33,512" } },
        { "a MIDI pedal and Auto engage",
          48000.0,
          { "--control", "engage_mode=1", "--midi-at", "4", "0", "b00b00", "--midi-at", "20", "10", "b00b7f",
            "--midi-at", "40", "3", "b00b10", "--blocks", "256" } },
        { "the host's bypass switched", 48000.0, { "--bypass", "0001100", "--blocks", "1,31,32,33,512" } },
    };

    for (const auto& c : cases)
        expectLeftChannel (c.name, c.rate, c.arguments);
}

TEST_F (MonoLv2, OffersTheTwelvePresetsAndPlaysEachAsTheStereoLeftChannel)
{
    folder.createDirectory();
    const auto list = [this] (const juce::String& uri)
    {
        juce::ChildProcess child;
        child.start (juce::StringArray { DRAVIK_LILV_HOST, "--bundle", DRAVIK_LV2_BUNDLE_PATH, "--plugin", uri,
                                         "--list-presets" });
        // Trimming drops the final newline, which would otherwise add an empty line to the list
        // and break the count of twelve.
        return juce::StringArray::fromLines (child.readAllProcessOutput().trim());
    };

    const auto presets = list (stereoUri);
    ASSERT_EQ (presets.size(), 12) << presets.joinIntoString ("\n");
    // This compares text and order, so the mono plug-in must list the same presets in the same
    // sequence.
    EXPECT_EQ (list (monoUri), presets);

    // The first word of a listed line is what --preset receives; the whole line serves as the name
    // in failure messages.
    for (const auto& preset : presets)
        expectLeftChannel (preset, 48000.0,
                           { "--preset", preset.upToFirstOccurrenceOf (" ", false, false), "--song", "132", "--blocks",
                             "1,31,32,33,512" });
}

// lilv's own command-line host, as a pedalboard's scripts use it: control ports only.
TEST_F (MonoLv2, PlaysTheStereoPluginsLeftChannelInLv2apply)
{
    folder.createDirectory();
    const auto signal = guitar (48000.0);
    const auto write = [&] (const juce::File& file, int numChannels)
    {
        juce::AudioBuffer<float> audio (numChannels, (int) signal.size());
        for (int ch = 0; ch < numChannels; ++ch)
            audio.copyFrom (ch, 0, signal.data(), (int) signal.size());

        juce::WavAudioFormat wav;
        // At 32 bits JUCE writes WAV samples as floats, so the input is not rounded to integers.
        // The writer owns the stream and completes the file when it is destroyed at the end of the
        // lambda, before lv2apply opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned) numChannels, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    };
    const auto read = [] (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        // A file that cannot be opened gives an empty vector, so the final comparison fails
        // instead of reading through a null reader.
        std::vector<float> left (reader != nullptr ? (size_t) reader->lengthInSamples : 0);
        if (reader != nullptr)
        {
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) left.size());
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            // Only the first channel is kept, which is the left one of a stereo file and the sole
            // one of a mono file.
            std::copy (audio.getReadPointer (0), audio.getReadPointer (0) + left.size(), left.begin());
        }
        return left;
    };

    write (folder.getChildFile ("stereo.wav"), 2);
    write (folder.getChildFile ("mono.wav"), 1);

    for (const auto& [uri, name] : { std::make_pair (stereoUri, "stereo"), std::make_pair (monoUri, "mono") })
    {
        // LV2_PATH replaces lilv's default search path with the folder holding the bundle, so an
        // installed copy elsewhere is not picked up in its place.
        juce::StringArray command { "env",
                                    "LV2_PATH=" +
                                        juce::File (DRAVIK_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName(),
                                    "lv2apply",
                                    "-i",
                                    folder.getChildFile (juce::String (name) + ".wav").getFullPathName(),
                                    "-o",
                                    folder.getChildFile (juce::String (name) + "-out.wav").getFullPathName() };
        // Both plug-ins get the same control values, and the URI comes last, after the options.
        command.addArray ({ "-c", "mode", "1", "-c", "position", "0.7", "-c", "hush", "0.4", "-c", "elec_glow", "0.5",
                            "-c", "pedal_source", "1", uri });
        const auto failure = run (command);
        ASSERT_TRUE (failure.isEmpty()) << failure;
    }

    EXPECT_TRUE (
        sameToTheBit (read (folder.getChildFile ("mono-out.wav")), read (folder.getChildFile ("stereo-out.wav"))));
}
} // namespace
