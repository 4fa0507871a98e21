#include <gtest/gtest.h>

#include "standalone/ChildProgram.h"
#include "standalone/JackProbe.h"
#include "tools/BundleHost.h"

#include <functional>
#include <numeric>
#include <sstream>
#include <unistd.h>

/*  The installed program as a guitarist starts it: the standalone against a JACK server of the
    test's own (JACK's dummy backend under a private server name, so it never meets a user's
    server or a sound card), in a real X window, with a JACK client of the test's own feeding it
    an impulse and recording what comes back.
*/
namespace
{
using dravik::test::ChildProgram;
using dravik::test::JackProbe;

constexpr const char* clientName = "Dravik Orrel";
constexpr int sampleRate = 48000, period = 256;
constexpr double startSeconds = 20.0, quitSeconds = 5.0;

// What the program says once JUCE plays all four of its JACK ports. Its JACK device plays only
// connected ports and learns of connections on the message thread, restarting itself then; until
// this line shows, a recording might be silence.
const juce::String jackStatus = "JACK: system, 48000 Hz, 256 samples, 2 in, 2 out";

juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/Dravik Orrel.settings");
}

/** What ALSA offers the program: its whole configuration comes from the test's home, so ALSA
    plays on every machine, with or without sound cards, and never opens a real one. */
enum class Alsa
{
    nullDevice, // a default device that plays into nothing and records silence
    noDevice    // no device at all, as on a machine without sound cards
};

/** A private home folder, so that the program reads and writes only the test's settings and
    plays only the test's ALSA devices. Every log of the program's own is read when the home
    goes: a failed JUCE assertion in any of them fails the test. */
struct TemporaryHome
{
    juce::TemporaryFile folder;
    juce::File home = folder.getFile();

    explicit TemporaryHome (Alsa alsa = Alsa::nullDevice)
    {
        home.getChildFile (".config").createDirectory();
        alsaConfiguration().replaceWithText (alsa == Alsa::nullDevice ? "pcm.!default { type null }\n" : "\n");
    }

    ~TemporaryHome()
    {
        for (const auto& log : home.findChildFiles (juce::File::findFiles, false, "*.log"))
            if (log.getFileNameWithoutExtension() != "jackd")
                EXPECT_FALSE (log.loadFileAsString().contains ("JUCE Assertion failure")) << log.getFileName() << ":\n"
                                                                                          << log.loadFileAsString();

        home.deleteRecursively();
    }

    juce::File alsaConfiguration() const { return home.getChildFile ("alsa.conf"); }

    juce::File log (const juce::String& name) const { return home.getChildFile (name + ".log"); }

    juce::String readLog (const juce::String& name) const { return log (name).loadFileAsString(); }

    std::unique_ptr<juce::PropertiesFile> settings() const
    {
        return std::make_unique<juce::PropertiesFile> (settingsFileIn (home), juce::PropertiesFile::Options());
    }
};

/** jackd with the dummy backend, at 48 kHz in periods of 256 samples, under a server name no
    one else uses. */
struct DummyJackServer
{
    std::string name = "dravik-test-" + std::to_string (getpid());
    ChildProgram jackd;

    explicit DummyJackServer (const std::string& log)
        : jackd ({ "/usr/bin/jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", std::to_string (sampleRate),
                   "-p", std::to_string (period), "-C", "2", "-P", "2" },
                 {}, log)
    {
    }

    ~DummyJackServer() { jackd.terminate (quitSeconds); }
};

ChildProgram startStandalone (const TemporaryHome& home, const std::string& jackServer, const juce::String& logName)
{
    return ChildProgram ({ DRAVIK_STANDALONE },
                         { { "HOME", home.home.getFullPathName().toStdString() },
                           { "JACK_DEFAULT_SERVER", jackServer },
                           { "ALSA_CONFIG_PATH", home.alsaConfiguration().getFullPathName().toStdString() } },
                         home.log (logName).getFullPathName().toStdString());
}

bool waitForLine (const TemporaryHome& home, const juce::String& logName, const juce::String& text)
{
    for (auto deadline = juce::Time::getMillisecondCounterHiRes() + startSeconds * 1000.0;
         juce::Time::getMillisecondCounterHiRes() < deadline; juce::Thread::sleep (50))
        if (home.readLog (logName).contains (text))
            return true;

    return false;
}

/** Late periods (xruns) so far, as the server logs them: its reports to clients can lag or be
    lost on a loaded machine, its log cannot. A recording made across one may have lost or
    repeated samples. */
int xrunsSoFar (const TemporaryHome& home)
{
    const auto serverLog = home.readLog ("jackd");
    int logged = 0;

    for (int at = serverLog.indexOf ("XRun"); at >= 0; at = serverLog.indexOf (at + 1, "XRun"))
        ++logged;

    return logged;
}

/** The program prints its status before its window reaches the X server, so this waits for it. */
bool waitForWindowNamed (const juce::String& title)
{
    for (auto deadline = juce::Time::getMillisecondCounterHiRes() + startSeconds * 1000.0;
         juce::Time::getMillisecondCounterHiRes() < deadline; juce::Thread::sleep (50))
    {
        juce::ChildProcess xwininfo;

        if (xwininfo.start ("xwininfo -root -tree") && xwininfo.readAllProcessOutput().contains ("\"" + title + "\""))
            return true;
    }

    return false;
}

/** The program's remembered plug-in state (base64 of the plug-in's saved state) as changed by
    `edit`, or nothing if it cannot be read. */
juce::String editRememberedState (const juce::String& rememberedState,
                                  const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (rememberedState))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr)
        return {};

    edit (*xml);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    return changed.toBase64Encoding();
}

void setParameter (juce::XmlElement& state, const juce::String& id, double value)
{
    if (auto* param = state.getChildByAttribute ("id", id))
        param->setAttribute ("value", value);
}

/** What the VST3 gives for the same impulses, in periods of the same size, latency included. */
/** A sound the player left in the program: a voicing, a pedal position and a MIDI pedal on
    another controller, none of them the defaults. */
struct RememberedSound
{
    static constexpr int modeIndex = 2; // "Seattle"
    static constexpr int modeCount = 4;
    static constexpr float position = 0.8f;
    static constexpr int pedalController = 4;

    /** The program's remembered plug-in state with this sound written into it. */
    static juce::String writeInto (const juce::String& rememberedState)
    {
        return editRememberedState (rememberedState,
                                    [] (juce::XmlElement& xml)
                                    {
                                        setParameter (xml, "mode", modeIndex);
                                        setParameter (xml, "position", position);
                                        xml.setAttribute ("pedal_cc", pedalController);
                                    });
    }

    /** The same sound set on a VST3 instance, as a host sets parameters. */
    static void setOn (juce::AudioPluginInstance& instance)
    {
        for (auto* parameter : instance.getParameters())
        {
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();

            if (id == juce::String (dravik::BundleHost::parameterNumberFor ("mode")))
                parameter->setValue ((float) modeIndex / (float) (modeCount - 1));
            else if (id == juce::String (dravik::BundleHost::parameterNumberFor ("position")))
                parameter->setValue (position);
        }
    }
};

std::array<std::vector<float>, 2> vst3Render (const JackProbe::Impulse& impulse, int numSamples)
{
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), sampleRate, period);
    std::array<std::vector<float>, 2> out;

    if (loaded.instance == nullptr)
        return out;

    RememberedSound::setOn (*loaded.instance);
    loaded.instance->prepareToPlay (sampleRate, period);
    juce::AudioBuffer<float> block (2, period);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += period)
    {
        block.clear();
        if (start == 0)
        {
            block.setSample (0, impulse.leftOffset, impulse.left);
            block.setSample (1, impulse.rightOffset, impulse.right);
        }

        loaded.instance->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            out[(size_t) channel].insert (out[(size_t) channel].end(), block.getReadPointer (channel),
                                          block.getReadPointer (channel) + period);
    }

    return out;
}

/** Where a recording first has sound, and where it first differs from the expected output once
    lined up on that sound: what a failure needs to show a gap, a repeat or silence. */
std::string compareRecording (const std::array<std::vector<float>, 2>& expected, const JackProbe& probe)
{
    std::ostringstream text;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& wanted = expected[(size_t) channel];
        const auto& got = probe.recorded (channel);
        const auto firstSound = [] (const std::vector<float>& v)
        { return std::find_if (v.begin(), v.end(), [] (float s) { return s != 0.0f; }) - v.begin(); };
        const auto wantedStart = firstSound (wanted), gotStart = firstSound (got);

        text << "channel " << channel << ": sound from sample " << gotStart << " (the VST3's from " << wantedStart
             << ")";

        if (gotStart < (std::ptrdiff_t) got.size() && gotStart >= wantedStart)
        {
            const auto shift = gotStart - wantedStart;
            const auto differs = std::mismatch (wanted.begin(), wanted.end() - shift, got.begin() + shift);

            if (differs.first != wanted.end() - shift)
                text << ", first differs at " << (differs.second - got.begin()) << ": " << *differs.second
                     << " instead of " << *differs.first;
        }

        text << '\n';
    }

    return text.str();
}

bool allZero (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
}

/** What every test on JACK starts from: a home, a JACK server and the test's JACK client of its
    own, which must be able to connect. */
class StandaloneOnJack : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (probe.isOpen()) << home.readLog ("jackd"); }

    TemporaryHome home;
    DummyJackServer server { home.log ("jackd").getFullPathName().toStdString() };
    JackProbe probe { server.name, startSeconds };
};

//==============================================================================
TEST_F (StandaloneOnJack, PlaysThePlugInSampleForSampleMutedUntilUnmutedAndQuitsCleanly)
{
    ASSERT_EQ (probe.getBufferSize(), period);

    const JackProbe::Impulse impulse { 0.5f, -0.25f, 40, 97 };
    constexpr int recordLength = 16 * period;

    // First start: nothing chosen yet and a JACK server running, so JACK; the input is muted
    // against a feedback loop, so the impulse must not come back.
    {
        auto standalone = startStandalone (home, server.name, "first");
        ASSERT_TRUE (probe.connectTo (clientName, startSeconds)) << home.readLog ("first");
        EXPECT_TRUE (waitForLine (home, "first", "Input muted to avoid a feedback loop. " + jackStatus))
            << home.readLog ("first");
        EXPECT_TRUE (waitForWindowNamed (clientName));

        ASSERT_TRUE (probe.sendAndRecord (impulse, recordLength, startSeconds));
        EXPECT_TRUE (allZero (probe.recorded (0)) && allZero (probe.recorded (1)));

        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << "SIGTERM must quit within 5 s\n" << home.readLog ("first");
        EXPECT_TRUE (probe.portsOf (clientName).empty());
    }

    // What the first run remembered: the JACK device, the guarded input, the plug-in's state.
    {
        auto settings = home.settings();
        const auto setup = settings->getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
        EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput", false));
        EXPECT_TRUE (settings->containsKey ("filterState"));

        settings->setValue ("shouldMuteInput", false); // what "Unmute Input" does

        // The sound the player dialled in before quitting, as the program keeps it.
        const auto sound = RememberedSound::writeInto (settings->getValue ("filterState"));
        ASSERT_TRUE (sound.isNotEmpty()) << settings->getValue ("filterState");
        settings->setValue ("filterState", sound);
        ASSERT_TRUE (settings->save());
    }

    const auto expected = vst3Render (impulse, recordLength);
    ASSERT_FALSE (expected[0].empty());
    ASSERT_FALSE (allZero (expected[0]) || allZero (expected[1]));

    const auto roundTripOfRecording = [&]
    {
        const auto startsWithPlugInOutputAt = [&] (int roundTrip)
        {
            for (size_t channel = 0; channel < 2; ++channel)
                if (! std::equal (expected[channel].begin(), expected[channel].end() - roundTrip,
                                  probe.recorded ((int) channel).begin() + roundTrip))
                    return false;
            return true;
        };

        for (int periods = 0; periods <= 3; ++periods)
            if (startsWithPlugInOutputAt (periods * period))
                return periods * period;

        return -1;
    };

    // Second start: the remembered device, unmuted: the impulse comes back through the wah,
    // after its 15 samples of latency and JACK's own period or two of round trip. On a loaded
    // machine the server may find a period late (an xrun) and drop or repeat samples, and its log
    // may say so late or not at all: a recording that does not match is made again with a fresh
    // start, up to three attempts in all, and a failure shows every attempt.
    constexpr int attempts = 3;
    int roundTrip = -1;
    juce::String mismatches;

    for (int attempt = 1; attempt <= attempts && roundTrip < 0; ++attempt)
    {
        const auto logName = "second-" + juce::String (attempt);
        auto standalone = startStandalone (home, server.name, logName);
        ASSERT_TRUE (probe.connectTo (clientName, startSeconds)) << home.readLog (logName);
        EXPECT_TRUE (waitForLine (home, logName, "Dravik Orrel: " + jackStatus)) << home.readLog (logName);

        const auto xrunsBefore = xrunsSoFar (home);
        ASSERT_TRUE (probe.sendAndRecord (impulse, recordLength, startSeconds));
        juce::Thread::sleep (100); // the server finds a period late only when the next one starts
        const bool xrunDuringRecording = xrunsSoFar (home) != xrunsBefore;
        roundTrip = roundTripOfRecording();
        const auto comparison = compareRecording (expected, probe);
        const auto graph = probe.describeGraph();

        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << "SIGTERM must quit within 5 s\n" << home.readLog (logName);
        EXPECT_TRUE (probe.portsOf (clientName).empty());

        if (roundTrip < 0)
        {
            mismatches << "attempt " << attempt << " of " << attempts
                       << (xrunDuringRecording ? " (the server reported an xrun)" : "") << ":\n"
                       << graph << comparison << home.readLog (logName) << "\n";
            std::cout << "Recording " << attempt << " is not the VST3's output"
                      << (attempt < attempts ? "; recording again" : "") << "\n"
                      << comparison << std::flush;
        }
    }

    EXPECT_GE (roundTrip, 0) << "the output is not the VST3's output for the same impulse and sound, whole periods "
                                "later, in any of "
                             << attempts << " attempts\n"
                             << mismatches << home.readLog ("jackd");

    if (roundTrip >= 0)
        std::cout << "The impulse came back through the standalone " << roundTrip
                  << " samples later than through the VST3" << std::endl;

    // Quitting kept the sound and the MIDI pedal's controller for the next start.
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (home.settings()->getValue ("filterState")));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("pedal_cc"), RememberedSound::pedalController);

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id") == "mode")
            EXPECT_EQ (param->getDoubleAttribute ("value"), RememberedSound::modeIndex);
        else if (param->getStringAttribute ("id") == "position")
            EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), RememberedSound::position);
    }
}

// On JACK the program has a MIDI port of its own, beside its audio client: a JACK client sending
// the expression controller there moves the pedal, which the program keeps when it quits.
TEST_F (StandaloneOnJack, ItsJackMidiPortMovesThePedal)
{

    {
        auto standalone = startStandalone (home, server.name, "midi");
        ASSERT_TRUE (probe.connectTo (clientName, startSeconds)) << home.readLog ("midi");
        ASSERT_TRUE (probe.sendController ("Dravik Orrel MIDI:midi_in", 11, 127, startSeconds))
            << probe.describeGraph() << home.readLog ("midi");

        // The pedal reaches the parameter through the message thread.
        juce::Thread::sleep (1000);
        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << home.readLog ("midi");
    }

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (home.settings()->getValue ("filterState")));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* position = xml->getChildByAttribute ("id", "position");
    ASSERT_NE (position, nullptr);
    EXPECT_FLOAT_EQ ((float) position->getDoubleAttribute ("value"), 1.0f) << "the pedal at the toe";
}

// The tempo the synced LFO follows: a MIDI clock on the program's JACK MIDI port sets it, and so
// does JACK's transport while it rolls; the program quits remembering the last.
TEST_F (StandaloneOnJack, FollowsAMidiClockAndJacksTransportTempo)
{

    const auto rememberedTempo = [this] { return home.settings()->getDoubleValue ("tempo", -1.0); };

    {
        auto standalone = startStandalone (home, server.name, "clock");
        ASSERT_TRUE (probe.connectTo (clientName, startSeconds)) << home.readLog ("clock");
        ASSERT_TRUE (probe.sendClock ("Dravik Orrel MIDI:midi_in", 128.0, 8, startSeconds)) << probe.describeGraph();
        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << home.readLog ("clock");
    }
    EXPECT_NEAR (rememberedTempo(), 128.0, 0.5);

    ASSERT_TRUE (probe.rollTransport (140.0));
    {
        auto standalone = startStandalone (home, server.name, "transport");
        ASSERT_TRUE (probe.connectTo (clientName, startSeconds)) << home.readLog ("transport");
        juce::Thread::sleep (500);
        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << home.readLog ("transport");
    }
    EXPECT_EQ (rememberedTempo(), 140.0);
}

/** The cycle of a sweep heard in a recording of a steady tone through the wah, in seconds: the
    tone's level, a frame at a time, crosses its mean going up once a cycle. The median of the
    crossings' distances, so that a period the server found late cannot move it. */
double sweepCycleSeconds (const std::vector<float>& recording)
{
    constexpr int frame = 64;
    std::vector<double> level;

    for (size_t start = 0; start + frame <= recording.size(); start += frame)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            sum += (double) recording[i] * recording[i];
        level.push_back (std::sqrt (sum / frame));
    }

    if (level.size() < 2)
        return 0.0;

    const double mean = std::accumulate (level.begin(), level.end(), 0.0) / (double) level.size();
    std::vector<double> crossings; // in frames, between the two frames that straddle the mean

    for (size_t i = 1; i < level.size(); ++i)
        if (level[i - 1] < mean && level[i] >= mean)
            crossings.push_back ((double) (i - 1) + (mean - level[i - 1]) / (level[i] - level[i - 1]));

    std::vector<double> cycles;
    for (size_t i = 1; i < crossings.size(); ++i)
        cycles.push_back ((crossings[i] - crossings[i - 1]) * frame / sampleRate);

    if (cycles.empty())
        return 0.0;

    std::nth_element (cycles.begin(), cycles.begin() + (std::ptrdiff_t) cycles.size() / 2, cycles.end());
    return cycles[cycles.size() / 2];
}

// A synced LFO in the program follows a MIDI clock on its JACK MIDI port: a tone played through
// the sweep rises and falls once a quarter note at each tempo the clock gives, and goes on doing
// so after the clock stops.
TEST_F (StandaloneOnJack, AMidiClocksTempoSetsTheSweepHeardFromTheSyncedLfo)
{

    // A first start writes the settings; then the sound: the LFO, a sine synced to quarter notes,
    // with the input unmuted.
    {
        auto standalone = startStandalone (home, server.name, "first");
        ASSERT_TRUE (waitForLine (home, "first", jackStatus)) << home.readLog ("first");
        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << home.readLog ("first");
    }
    {
        auto settings = home.settings();
        const auto sound = editRememberedState (settings->getValue ("filterState"),
                                                [] (juce::XmlElement& xml)
                                                {
                                                    setParameter (xml, "pedal_source", 2.0); // "LFO"
                                                    setParameter (xml, "lfo_sync", 5.0);     // "1/4"
                                                    setParameter (xml, "lfo_shape", 0.0);    // "Sine"
                                                });
        ASSERT_TRUE (sound.isNotEmpty());
        settings->setValue ("filterState", sound);
        settings->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings->save());
    }

    // Kingston sweeps 480 to 1500 Hz: a tone at the toe's frequency is loudest at the toe and
    // quieter the nearer the heel, so its level follows the pedal up and down once a cycle.
    probe.playTone (1500.0, 0.25f);

    auto standalone = startStandalone (home, server.name, "clocked");
    ASSERT_TRUE (probe.connectTo (clientName, startSeconds)) << home.readLog ("clocked");
    ASSERT_TRUE (waitForLine (home, "clocked", "Dravik Orrel: " + jackStatus)) << home.readLog ("clocked");

    struct Case
    {
        double bpm;
        int beatsOfClock, beatsRecorded;
    };

    for (const auto& c : { Case { 150.0, 8, 6 }, Case { 75.0, 8, 5 } })
    {
        ASSERT_TRUE (probe.sendClock ("Dravik Orrel MIDI:midi_in", c.bpm, c.beatsOfClock, 2 * startSeconds))
            << probe.describeGraph();

        const double beatSeconds = 60.0 / c.bpm;
        ASSERT_TRUE (probe.sendAndRecord ({ 0.0f, 0.0f, 0, 0 }, (int) (c.beatsRecorded * beatSeconds * sampleRate),
                                          startSeconds));
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto cycle = sweepCycleSeconds (probe.recorded (channel));
            EXPECT_NEAR (cycle, beatSeconds, 0.01 * beatSeconds) << c.bpm << " BPM, channel " << channel;
            std::cout << c.bpm << " BPM: a sweep every " << cycle << " s on channel " << channel << std::endl;
        }
    }

    EXPECT_EQ (standalone.terminate (quitSeconds), 0) << home.readLog ("clocked");
}

// --help and -h answer with the usage and exit 0 at once, as --version answers with the version,
// without opening an audio device or writing the settings.
TEST (StandaloneHelp, AnswersHelpAndVersionWithoutOpeningADevice)
{
    struct Case
    {
        const char* argument;
        const char* startsWith;
    };
    const Case cases[] = {
        { "--help", "usage: dravik-orrel [--help] [--version]" },
        { "-h", "usage: dravik-orrel [--help] [--version]" },
        { "--version", "Dravik Orrel " JucePlugin_VersionString " (standalone, JACK and ALSA)" },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        juce::ChildProcess program;
        // A program that starts instead is killed after 10 s.
        ASSERT_TRUE (program.start (juce::StringArray {
            "timeout", "-s", "KILL", "10", "env", "HOME=" + home.home.getFullPathName(),
            "JACK_DEFAULT_SERVER=dravik-no-server-" + juce::String (getpid()),
            "ALSA_CONFIG_PATH=" + home.alsaConfiguration().getFullPathName(), DRAVIK_STANDALONE, c.argument }));
        const auto output = program.readAllProcessOutput();
        EXPECT_TRUE (program.waitForProcessToFinish (20000)) << c.argument;
        EXPECT_EQ (program.getExitCode(), 0u) << c.argument << ": killed (137) when it started instead";
        EXPECT_TRUE (output.startsWith (c.startsWith)) << c.argument << ": " << output;
        EXPECT_FALSE (output.contains ("server")) << c.argument << ": it looked for a JACK server: " << output;
        EXPECT_FALSE (settingsFileIn (home.home).exists()) << c.argument << ": it opened a device and kept it";
    }
}

// Without a JACK server the program plays through ALSA, or says why nothing plays. On its
// first start it mutes the input against a feedback loop whichever device it opened.
TEST (StandaloneWithoutJack, PlaysThroughAlsaOrSaysWhyThereIsNoSound)
{
    struct Case
    {
        const char* name;
        bool rememberJack;
        Alsa alsa;
        const char* says;
        const char* remembers; // the device type remembered after the run: the player's choice, never a fallback
    };
    const Case cases[] {
        { "JACK chosen, no server, an ALSA device", true, Alsa::nullDevice,
          "Dravik Orrel: Input muted to avoid a feedback loop. The JACK server is not running. Playing through ALSA: "
          "Default ALSA Output, ",
          "JACK" },
        { "JACK chosen, no server, no ALSA device", true, Alsa::noDevice,
          "Dravik Orrel: Input muted to avoid a feedback loop. No audio device: the JACK server is not running.",
          "JACK" },
        { "first start, no server, an ALSA device", false, Alsa::nullDevice,
          "Dravik Orrel: Input muted to avoid a feedback loop. ALSA: Default ALSA Output, ", "" },
        { "first start, no server, no ALSA device", false, Alsa::noDevice,
          "Dravik Orrel: Input muted to avoid a feedback loop. No audio device is open. Choose one in Audio/MIDI "
          "Settings.",
          "" },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home (c.alsa);

        if (c.rememberJack)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", "system");
            setup.setAttribute ("audioInputDeviceName", "system");
            auto settings = home.settings();
            settings->setValue ("audioSetup", &setup);
            ASSERT_TRUE (settings->save());
        }

        auto standalone = startStandalone (home, "dravik-no-server-" + std::to_string (getpid()), "run");
        EXPECT_TRUE (waitForLine (home, "run", c.says)) << c.name << '\n' << home.readLog ("run");
        EXPECT_TRUE (standalone.isRunning()) << c.name;
        EXPECT_TRUE (waitForWindowNamed (clientName)) << c.name;
        EXPECT_EQ (standalone.terminate (quitSeconds), 0) << c.name << '\n' << home.readLog ("run");

        // The input stays guarded until the player unmutes it, whatever was opened.
        auto settings = home.settings();
        EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput", false)) << c.name;
        const auto setup = settings->getXmlValue ("audioSetup");
        EXPECT_EQ (setup != nullptr ? setup->getStringAttribute ("deviceType") : juce::String(), c.remembers)
            << c.name << '\n'
            << settings->getAllProperties().getDescription();
    }
}
} // namespace
