#include <gtest/gtest.h>

#include "editor/PresetBar.h"
#include "editor/ZelmarAudioProcessorEditor.h"
#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "presets/PresetState.h"
#include "standalone/SettingsMigration.h"
#include "standalone/StandaloneWindow.h"
#include "tools/BareXServer.h"

#include <functional>
#include <limits>

#include <unistd.h>

namespace
{
using dravik::StandaloneWindow;

// Looks only at the bar's direct children and matches the caption exactly, so a renamed button
// gives null. The button stays owned by the bar.
juce::TextButton* buttonSaying (juce::Component& bar, const juce::String& text)
{
    for (auto* child : bar.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

// A control anywhere below the component, by its component ID.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    // The component itself counts as a match; otherwise the search goes depth first and the first
    // hit wins, so an ID used twice gives the earlier child's branch.
    if (root.getComponentID() == id)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;

    return nullptr;
}

/*  The standalone's bar above the plug-in's window, with JUCE's holder behind it as the
    program has it: JACK remembered, its server not running, so no device opens.
*/
TEST (StandaloneWindowBar, SaysWhyThereIsNoSoundUnmutesAndCarriesTheOldPedalControllerIntoThePlugin)
{
    // Without JACK the holder falls back to ALSA's default device, which would be a real card.
    if (juce::File ("/dev/snd").isDirectory())
        GTEST_SKIP() << "this machine has sound cards; the test opens none";

    const dravik::BareXServer screen; // the window is a real X window
    ASSERT_TRUE (screen.isOpen());
    setenv ("JACK_DEFAULT_SERVER", ("dravik-no-server-" + std::to_string (getpid())).c_str(), 1);

    juce::PropertySet settings;
    juce::XmlElement jack ("DEVICESETUP");
    jack.setAttribute ("deviceType", "JACK");
    jack.setAttribute ("audioOutputDeviceName", "system");
    settings.setValue ("audioSetup", &jack);
    settings.setValue ("pedalController", 4); // as an older version of the program kept it

    {
        juce::StandalonePluginHolder holder (&settings, false);
        auto& plugin = dynamic_cast<ZelmarAudioProcessor&> (*holder.processor);
        dravik::SettingsMigration::adoptPedalController (settings, plugin);
        dravik::StandaloneTempo tempo;
        StandaloneWindow window (holder, true, tempo);
        auto& bar = *window.getContentComponent();

        EXPECT_EQ (window.getDeviceStatus(),
                   "Input muted to avoid a feedback loop. No audio device: the JACK server is not running. Start it, "
                   "or choose another device in Audio/MIDI Settings.");
        EXPECT_EQ (window.getContentComponent()->getWidth(), 560);

        auto* unmute = buttonSaying (bar, "Unmute Input");
        ASSERT_TRUE (unmute != nullptr);
        EXPECT_TRUE (unmute->isVisible());

        // The controller the older program remembered is now the plug-in's, shown in its
        // window under the bar, and the program's own entry is gone.
        EXPECT_EQ (plugin.getMidiPedal().getController(), 4);
        EXPECT_FALSE (settings.containsKey ("pedalController"));
        auto* list = dynamic_cast<juce::ComboBox*> (findById (bar, "midiPedalBox"));
        ASSERT_NE (list, nullptr);
        EXPECT_EQ (list->getText(), "CC 4 Foot Pedal (coarse)");

        // The tempo typed into the bar, and what it refuses.
        auto* tempoBox = dynamic_cast<juce::TextEditor*> (findById (bar, "tempoBox"));
        auto* tempoLabel = dynamic_cast<juce::Label*> (findById (bar, "tempoLabel"));
        ASSERT_TRUE (tempoBox != nullptr && tempoLabel != nullptr);
        EXPECT_EQ (tempoLabel->getText(), "Typed 120 BPM");
        tempoBox->setText ("92");
        tempoBox->onReturnKey();
        EXPECT_EQ (tempo.getBpm(), 92.0);
        EXPECT_EQ (tempoLabel->getText(), "Typed 92 BPM");
        tempoBox->setText ("5000");
        tempoBox->onFocusLost();
        EXPECT_EQ (tempo.getBpm(), 92.0);
        EXPECT_EQ (tempoBox->getText(), "92") << "the box shows the tempo again";
        auto* tap = buttonSaying (bar, "Tap");
        ASSERT_NE (tap, nullptr);
        tap->onClick();
        juce::Thread::sleep (300);
        tap->onClick();
        EXPECT_TRUE (tempoLabel->getText().startsWith ("Tap ")) << tempoLabel->getText();
        EXPECT_GT (tempo.getBpm(), 60.0);
        EXPECT_LT (tempo.getBpm(), 240.0);

        // A clock at 128.4 BPM, then a click into the box and out, twice, its text untouched:
        // the clock stays in charge, its tempo unrounded.
        for (int i = 0; i < 3 * dravik::StandaloneTempo::ticksPerBeat; ++i)
            tempo.clockTick (i * 60.0 / 128.4 / dravik::StandaloneTempo::ticksPerBeat, &tempo);
        tempoBox->onFocusLost();
        tempoBox->onFocusLost();
        EXPECT_EQ (tempo.describe(), "MIDI clock 128.4 BPM");
        EXPECT_EQ (tempoBox->getText(), "128");

        // Unmuting, as the button does; the value tells its listeners on the message thread.
        unmute->onClick();
        holder.getMuteInputValue().getValueSource().sendChangeMessage (true);
        EXPECT_FALSE (unmute->isVisible());
        EXPECT_EQ (window.getDeviceStatus(), "No audio device: the JACK server is not running. Start it, or choose "
                                             "another device in Audio/MIDI Settings.");
    }

    EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true)) << "the unmuted input is remembered";
    unsetenv ("JACK_DEFAULT_SERVER");
}

// The tempo that the synced LFO follows in the standalone: typed within 20 to 999 BPM, or tapped.
TEST (StandaloneTempo, TakesTypedTempoInRangeAndTappedTempoFromTheLastTaps)
{
    struct Typed
    {
        const char* text;
        bool taken;
    };
    const Typed typed[] = { { "92", true },    { "20", true },    { "999", true },     { "120.5", true },
                            { " 140 ", true }, { "19.9", false }, { "1000", false },   { "abc", false },
                            { "", false },     { "1e3", false },  { "-90", false },    { "9.9.9", false },
                            { "nan", false },  { "1e2", false },  { "120abc", false }, { "0x7f", false } };

    for (const auto& t : typed)
    {
        dravik::StandaloneTempo tempo;
        EXPECT_EQ (tempo.type (t.text), t.taken) << t.text;
        EXPECT_EQ (tempo.getBpm(), t.taken ? juce::String (t.text).trim().getDoubleValue() : 120.0) << t.text;
    }

    struct Tapped
    {
        const char* what;
        std::vector<double> at;
        double bpm; // 0: the taps set none
    };
    const Tapped tapped[] = {
        { "steady half seconds", { 0.0, 0.5, 1.0, 1.5 }, 120.0 },
        { "the last four intervals", { 0.0, 1.0, 1.6, 2.2, 2.8, 3.4 }, 100.0 },
        { "one tap", { 3.0 }, 0.0 },
        { "a pause of more than 2 s starts over", { 0.0, 0.5, 3.0 }, 120.0 },
        { "a minute apart", { 0.0, 60.0 }, 0.0 },
        { "a millisecond apart is one tap", { 0.0, 0.001 }, 0.0 },
        { "as fast as taps go", { 0.0, 0.061, 0.122 }, 983.6 },
    };

    for (const auto& t : tapped)
    {
        dravik::StandaloneTempo tempo;
        for (const auto at : t.at)
            tempo.tap (at);

        EXPECT_NEAR (tempo.getBpm(), t.bpm > 0.0 ? t.bpm : 120.0, 0.1) << t.what;
        EXPECT_EQ (tempo.getSource() == dravik::StandaloneTempo::Source::tap, t.bpm > 0.0) << t.what;
    }

    // A MIDI clock, 24 ticks a beat: steady, jittery, changing, stopping, absurdly fast; two clocks
    // on two inputs, one clock on two inputs in two time bases, ticks that share a time stamp. The
    // tempo heard after each tick of the last run, from its `settle`th beat on, stays `within` the
    // tempo: a jittery clock does not wobble the sweep, and a clock started again is heard anew.
    std::vector<double> heard;
    const void* const alsa = &heard;
    const void* const jack = &typed;
    struct Run
    {
        double bpm;
        int beats;
        double pause = 0.0; // after the run before
        double jitter = 0.0;
        int settle = -1;              // the beat from which the tempo is heard, if any
        int stampsShared = 1;         // each tick's time stamp is shared by this many ticks
        const void* second = nullptr; // another input that each tick also reaches, this much later
        double secondLater = 0.0;
    };
    struct Clocked
    {
        const char* what;
        std::vector<Run> runs;
        double bpm, within;
    };
    const auto clock = [&heard, alsa] (dravik::StandaloneTempo& tempo, const Run& run, double from)
    {
        juce::Random random (7);
        const auto tick = 60.0 / run.bpm / dravik::StandaloneTempo::ticksPerBeat;
        for (int i = 0; i < run.beats * dravik::StandaloneTempo::ticksPerBeat; ++i)
        {
            const auto at = from + (i - i % run.stampsShared) * tick + (random.nextDouble() - 0.5) * 2.0 * run.jitter;
            tempo.clockTick (at, alsa);
            if (run.second != nullptr)
                tempo.clockTick (at + run.secondLater, run.second);
            if (run.settle >= 0 && i >= run.settle * dravik::StandaloneTempo::ticksPerBeat + 2)
                heard.push_back (tempo.getBpm());
        }
        return from + run.beats * 60.0 / run.bpm;
    };
    const Clocked clocked[] = {
        { "128 BPM", { { 128.0, 8, 0.0, 0.0, 0 } }, 128.0, 0.01 },
        { "90 BPM with 1 ms of jitter", { { 90.0, 16, 0.0, 0.001, 8 } }, 90.0, 0.15 },
        { "from 100 to 150 BPM", { { 100.0, 8 }, { 150.0, 8, 0.0, 0.0, 7 } }, 150.0, 0.5 },
        { "stopped, then on again", { { 100.0, 8 }, { 140.0, 2, 5.0, 0.0, 0 } }, 140.0, 0.01 },
        { "1000 BPM", { { 1000.0, 8, 0.0, 0.0, 0 } }, 999.0, 0.01 },
        { "two clocks at 120 BPM on two inputs", { { 120.0, 8, 0.0, 0.0, 0, 1, jack, 0.007 } }, 120.0, 0.01 },
        { "one clock at 128 BPM on both inputs, each in its own time",
          { { 128.0, 8, 0.0, 0.0, 0, 1, jack, 1000.0 } },
          128.0,
          0.01 },
        { "100 BPM, each time stamp shared by two ticks", { { 100.0, 8, 0.0, 0.0, 4, 2 } }, 100.0, 0.01 },
    };

    for (const auto& c : clocked)
    {
        dravik::StandaloneTempo tempo;
        heard.clear();
        double from = 0.0;
        for (const auto& run : c.runs)
            from = clock (tempo, run, from + run.pause);

        EXPECT_FALSE (heard.empty()) << c.what;
        double worst = 0.0;
        for (const auto bpm : heard)
            worst = std::max (worst, std::abs (bpm - c.bpm));
        EXPECT_LE (worst, c.within) << c.what;
        EXPECT_EQ (tempo.describe().upToLastOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false),
                   "MIDI clock")
            << c.what;
    }

    // What the plug-in hears: the tempo, and a song that does not play.
    dravik::StandaloneTempo tempo;
    tempo.type ("75");
    const auto position = tempo.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 75.0);
    EXPECT_FALSE (position->getIsPlaying());
}

// JACK's transport counts beats of its own type (eighths in 6/8) and the plug-in quarter notes, as
// an LV2 host's position is read. It leads when it is heard anew (it starts rolling, or its tempo
// changes), not in every period it rolls on: the last source heard is in charge.
TEST (StandaloneTempo, JacksTransportCountsItsOwnBeatsAndLeadsOnlyWhenHeardAnew)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto rolls = [] (double bpm, double beatType)
    { return [=] (dravik::StandaloneTempo& t) { t.followTransport (bpm, beatType); }; };
    const auto periods = [] (double bpm, double beatType, int count)
    {
        return [=] (dravik::StandaloneTempo& t)
        {
            for (int i = 0; i < count; ++i)
                t.followTransport (bpm, beatType);
        };
    };
    const auto types = [] (const char* text) { return [=] (dravik::StandaloneTempo& t) { t.type (text); }; };
    const auto halts = [] (dravik::StandaloneTempo& t) { t.transportHalted(); };
    const auto clockBeat = [] (dravik::StandaloneTempo& t)
    {
        // one beat of a 90 BPM clock, JACK rolling on at 140 in every 5 ms period between
        for (int i = 0; i < dravik::StandaloneTempo::ticksPerBeat; ++i)
        {
            t.clockTick (i * 60.0 / 90.0 / dravik::StandaloneTempo::ticksPerBeat, &t);
            t.followTransport (140.0, 4.0);
        }
    };

    using Step = std::function<void (dravik::StandaloneTempo&)>;
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        const char* described;
    };
    const Case cases[] = {
        { "4/4 at 140", { rolls (140.0, 4.0) }, "JACK 140 BPM" },
        { "6/8 at 120 eighths a minute", { rolls (120.0, 8.0) }, "JACK 60 BPM" },
        { "cut time at 90 halves a minute", { rolls (90.0, 2.0) }, "JACK 180 BPM" },
        { "no beat type counts quarters", { rolls (100.0, 0.0), rolls (110.0, nan) }, "JACK 110 BPM" },
        { "no tempo changes nothing", { rolls (140.0, 4.0), rolls (nan, 4.0), rolls (-5.0, 4.0) }, "JACK 140 BPM" },
        { "typed while JACK rolls on",
          { periods (140.0, 4.0, 10), types ("92"), periods (140.0, 4.0, 10) },
          "Typed 92 BPM" },
        { "JACK's tempo changes after the typed one",
          { rolls (140.0, 4.0), types ("92"), rolls (141.0, 4.0) },
          "JACK 141 BPM" },
        { "JACK starts rolling again after the typed one",
          { rolls (140.0, 4.0), types ("92"), halts, rolls (140.0, 4.0) },
          "JACK 140 BPM" },
        { "a MIDI clock while JACK rolls on", { rolls (140.0, 4.0), clockBeat }, "MIDI clock 90 BPM" },
    };

    for (const auto& c : cases)
    {
        dravik::StandaloneTempo tempo;
        for (const auto& step : c.steps)
            step (tempo);

        EXPECT_EQ (tempo.describe(), juce::String (c.described)) << c.what;
    }
}

// The synced LFO in the standalone takes its cycle from the tempo a MIDI clock sets, through the
// program's play head: a quarter note is half a second at 120 BPM and a second at 60, measured as
// the time between the lowest points of the pedal the plug-in plays.
TEST (StandaloneTempo, AMidiClockSetsTheSyncedLfosCycle)
{
    ZelmarAudioProcessor processor;
    dravik::StandaloneTempo tempo;
    processor.setPlayHead (&tempo);
    for (const auto& [id, real] :
         { std::pair { dravik::ids::pedalSource, 2.0f }, std::pair { dravik::ids::lfoSync, 5.0f },
           std::pair { dravik::ids::lfoShape, 1.0f } })
        processor.parameters.getParameter (id)->setValueNotifyingHost (
            processor.parameters.getParameter (id)->convertTo0to1 (real));

    constexpr double rate = 48000.0;
    constexpr int block = 240; // 5 ms
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double seconds = 0.0;

    // Plays `beats` beats with a clock at `bpm`, returning the times of the pedal's lowest points.
    const auto play = [&] (double bpm, int beats)
    {
        std::vector<double> heels;
        float before = 1.0f, previous = 1.0f;
        const auto tick = 60.0 / bpm / dravik::StandaloneTempo::ticksPerBeat;
        auto nextTick = seconds;

        for (const auto end = seconds + beats * 60.0 / bpm; seconds < end; seconds += block / rate)
        {
            for (; nextTick < seconds + block / rate; nextTick += tick)
                tempo.clockTick (nextTick, &processor);

            buffer.clear();
            processor.processBlock (buffer, midi);
            const auto pedal = processor.effectivePosition.load();

            if (previous < before && previous <= pedal && previous < 0.2f)
                heels.push_back (seconds - block / rate);

            before = previous;
            previous = pedal;
        }

        return heels;
    };

    play (120.0, 4); // the clock settles
    const auto at120 = play (120.0, 8);
    play (60.0, 4);
    const auto at60 = play (60.0, 6);

    ASSERT_GE (at120.size(), 4u);
    ASSERT_GE (at60.size(), 3u);
    EXPECT_NEAR (at120.back() - at120[at120.size() - 2], 0.5, 0.011);
    EXPECT_NEAR (at60.back() - at60[at60.size() - 2], 1.0, 0.011);
    EXPECT_EQ (tempo.getSource(), dravik::StandaloneTempo::Source::midiClock);
    processor.setPlayHead (nullptr);
}

TEST (StandaloneWindowBar, FollowsThePluginWindowsZoom)
{
    if (juce::File ("/dev/snd").isDirectory())
        GTEST_SKIP() << "this machine has sound cards; the test opens none";

    const dravik::BareXServer screen;
    ASSERT_TRUE (screen.isOpen());
    setenv ("JACK_DEFAULT_SERVER", ("dravik-no-server-" + std::to_string (getpid())).c_str(), 1);

    juce::PropertySet settings;
    juce::XmlElement jack ("DEVICESETUP");
    jack.setAttribute ("deviceType", "JACK");
    settings.setValue ("audioSetup", &jack);

    {
        juce::StandalonePluginHolder holder (&settings, false);
        dravik::StandaloneTempo tempo;
        StandaloneWindow window (holder, true, tempo);
        auto& bar = *window.getContentComponent();
        ZelmarAudioProcessorEditor* editor = nullptr;

        for (auto* child : bar.getChildren())
            if (auto* found = dynamic_cast<ZelmarAudioProcessorEditor*> (child))
                editor = found;

        ASSERT_NE (editor, nullptr);

        // Ends on 100 so that shrinking is tested as well as growing.
        for (const auto percent : { 150, 200, 100 })
        {
            editor->setZoom (percent);
            // Multiplied before dividing, as these are integers: 560 * 150 / 100 is 840, and with
            // the bar's 64 pixels the content is 904 high.
            const auto side = 560 * percent / 100;

            EXPECT_EQ (bar.getWidth(), side) << percent;
            EXPECT_EQ (bar.getHeight(), side + 64) << "the bar keeps its height at " << percent;
            EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 64, side, side)) << percent;
            EXPECT_EQ (window.getHeight(), side + 64) << "the program's window follows at " << percent;
        }
    }

    unsetenv ("JACK_DEFAULT_SERVER");
}

// A preset that this version saved, in the musician's folder, loads unchanged through the
// preset bar of the standalone's window.
TEST (StandaloneWindowBar, LoadsAPresetThisVersionSavedUnchanged)
{
    if (juce::File ("/dev/snd").isDirectory())
        GTEST_SKIP() << "this machine has sound cards; the test opens none";

    const dravik::BareXServer screen;
    ASSERT_TRUE (screen.isOpen());
    setenv ("JACK_DEFAULT_SERVER", ("dravik-no-server-" + std::to_string (getpid())).c_str(), 1);

    // A second processor, separate from the holder's, acts as the place where the preset was made
    // and later serves as the reference for comparison.
    ZelmarAudioProcessor elsewhere;
    const std::pair<const char*, float> moved[] = { { dravik::ids::mode, 3.0f },
                                                    { dravik::ids::wahLow, 420.0f },
                                                    { dravik::ids::hush, 0.3f },
                                                    { dravik::ids::lfoRate, 2.5f },
                                                    { dravik::ids::pedalSource, 2.0f } };

    for (const auto& [id, real] : moved)
        elsewhere.parameters.getParameter (id)->setValueNotifyingHost (
            elsewhere.parameters.getParameter (id)->convertTo0to1 (real));

    const dravik::PresetLibrary library;
    ASSERT_TRUE (library.save ("From Elsewhere", *dravik::PresetState::capture (elsewhere).createXml()).wasOk());

    juce::PropertySet settings;
    juce::XmlElement jack ("DEVICESETUP");
    jack.setAttribute ("deviceType", "JACK");
    jack.setAttribute ("audioOutputDeviceName", "system");
    settings.setValue ("audioSetup", &jack);

    {
        juce::StandalonePluginHolder holder (&settings, false);
        auto& plugin = dynamic_cast<ZelmarAudioProcessor&> (*holder.processor);
        dravik::StandaloneTempo tempo;
        StandaloneWindow window (holder, true, tempo);
        auto* presetBar = dynamic_cast<PresetBar*> (findById (*window.getContentComponent(), "presetBar"));
        ASSERT_NE (presetBar, nullptr);

        presetBar->loadUserPreset (*library.find ("From Elsewhere"));
        EXPECT_EQ (presetBar->getShownName(), "From Elsewhere");

        // Compares every parameter, not just the five set above, and exactly: a value rounded on
        // its way through the XML file would fail.
        for (auto* parameter : elsewhere.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
            EXPECT_EQ (plugin.parameters.getRawParameterValue (id)->load(),
                       elsewhere.parameters.getRawParameterValue (id)->load())
                << id;
        }
    }

    library.getFolder().deleteRecursively();
    unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
