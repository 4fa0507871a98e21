// Every thread a host calls the plug-in from, all at once, for a few seconds: the audio
// thread processing without pause, a host thread automating every parameter, a background
// thread saving and restoring the state (as autosave does), and the message thread
// opening and closing the window and working every control in it.
// Under ThreadSanitizer this is the race detector's workload; in the other builds it checks
// that nothing crashes or deadlocks and that the state still saves and restores whole.

#include "plugin/ZelmarAudioProcessor.h"
#include "support/EditorFixture.h"
#include "tools/BareXServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace
{
constexpr int maxBlockSize = 1024;

double stressSeconds()
{
    if (const char* seconds = std::getenv ("DRAVIK_STRESS_SECONDS"))
        return juce::jlimit (0.5, 3600.0, std::atof (seconds));

    return 3.0;
}

/** Runs a job over and over on a thread of its own until told to stop. */
class Worker
{
public:
    template <typename Job>
    explicit Worker (Job job)
        : thread (
              [this, job]() mutable
              {
                  std::minstd_rand random (std::hash<std::thread::id>() (std::this_thread::get_id()));

                  while (! stopRequested.load())
                  {
                      job (random);
                      rounds.fetch_add (1);
                  }
              })
    {
    }

    ~Worker() { stop(); }

    void stop()
    {
        stopRequested.store (true);

        if (thread.joinable())
            thread.join();
    }

    long getRounds() const { return rounds.load(); }

private:
    std::atomic<bool> stopRequested { false };
    std::atomic<long> rounds { 0 };
    std::thread thread;
};

/** What the musician does with the mouse, on the message thread: the window opens and
    closes, every control moves, "Set Low" and "Set High" are pressed and the voicing
    switches, so that the per-mode memory is stored and recalled while everything else runs.
*/
class MusicianAtTheWindow : private juce::Timer
{
public:
    MusicianAtTheWindow (ZelmarAudioProcessor& p, double seconds)
        : processor (p)
        , endTime (juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0)
    {
        startTimer (2);
    }

    ~MusicianAtTheWindow() override { stopTimer(); }

    long getRounds() const { return rounds; }

private:
    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounterHiRes() > endTime)
        {
            stopTimer();
            window.reset();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        ++rounds;

        if (window == nullptr || rounds % 8 == 0)
            reopenWindow();

        auto& editor = dynamic_cast<ZelmarAudioProcessorEditor&> (*window);
        moveEverySlider (editor);

        EditorProbe::as<juce::ComboBox> (editor, "modeBox")
            .setSelectedItemIndex (pick (0, 3), juce::sendNotificationSync);
        EditorProbe::as<juce::Button> (editor, "invertToggle")
            .setToggleState (pick (0, 1) == 1, juce::sendNotificationSync);
        EditorProbe::as<juce::Button> (editor, pick (0, 1) == 0 ? "setLowButton" : "setHighButton").triggerClick();
    }

    void reopenWindow()
    {
        window.reset();
        window = openWindow (processor);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    // Every slider in the window, including those in its panels.
    void moveEverySlider (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                slider->setValue (slider->proportionOfLengthToValue (std::uniform_real_distribution<double>() (random)),
                                  juce::sendNotificationSync);
            else
                moveEverySlider (*child);
        }
    }

    int pick (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    ZelmarAudioProcessor& processor;
    const double endTime;
    PluginWindow window { nullptr, WindowCloser { &processor } };
    std::minstd_rand random { 7 };
    long rounds = 0;
};

// Every parameter the processor has, by ID, as the host lists them.
std::vector<std::pair<juce::String, float>> parameterValues (ZelmarAudioProcessor& processor)
{
    std::vector<std::pair<juce::String, float>> values;

    for (auto* each : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*each).getParameterID();
        values.emplace_back (id, processor.parameters.getRawParameterValue (id)->load());
    }

    return values;
}
} // namespace

TEST (ThreadStress, AudioAutomationAutosaveAndTheWindowAtOnce)
{
    const dravik::BareXServer screen;
    ASSERT_TRUE (screen.isOpen()) << "the window needs an X display";

    ZelmarAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, maxBlockSize);
    processor.prepareToPlay (48000.0, maxBlockSize);

    juce::MemoryBlock savedAtStart;
    processor.getStateInformation (savedAtStart);

    // Every third block brings a MIDI expression pedal and other controllers, which the pedal
    // hands to the host on the message thread while the window learns and picks controllers.
    juce::MidiBuffer pedalMidi;
    for (int i = 0; i < 8; ++i)
        pedalMidi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 11 : 20 + i, 16 * i), i);

    Worker audio (
        [&processor, &pedalMidi, buffer = juce::AudioBuffer<float> (2, maxBlockSize),
         silence = juce::MidiBuffer()] (std::minstd_rand& random) mutable
        {
            const int numSamples = std::uniform_int_distribution<int> (1, maxBlockSize) (random);
            buffer.setSize (2, numSamples, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (ch, i, std::uniform_real_distribution<float> (-1.0f, 1.0f) (random));

            processor.processBlock (buffer, random() % 3 == 0 ? pedalMidi : silence);
        });

    Worker midiChoices (
        [&processor] (std::minstd_rand& random)
        {
            auto& pedal = processor.getMidiPedal();
            if (random() % 2 == 0)
                pedal.setLearning (true);
            else
                pedal.setController (std::uniform_int_distribution<int> (-1, 119) (random));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        });

    Worker automation (
        [&processor] (std::minstd_rand& random)
        {
            const auto& all = processor.getParameters();
            auto* parameter = all[std::uniform_int_distribution<int> (0, all.size() - 1) (random)];

            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (std::uniform_real_distribution<float>() (random));
            parameter->endChangeGesture();
            std::this_thread::yield();
        });

    Worker autosave (
        [&processor, savedAtStart] (std::minstd_rand& random)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);

            const auto& restore = std::uniform_int_distribution<int> (0, 3) (random) == 0 ? savedAtStart : saved;
            processor.setStateInformation (restore.getData(), (int) restore.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

    MusicianAtTheWindow musician (processor, stressSeconds());
    juce::MessageManager::getInstance()->runDispatchLoop();

    for (auto* worker : { &audio, &automation, &autosave, &midiChoices })
        worker->stop();

    std::cout << "audio blocks " << audio.getRounds() << ", parameter moves " << automation.getRounds()
              << ", saves and restores " << autosave.getRounds() << ", window rounds " << musician.getRounds()
              << std::endl;

    EXPECT_GT (audio.getRounds(), 0);
    EXPECT_GT (automation.getRounds(), 0);
    EXPECT_GT (autosave.getRounds(), 0);
    EXPECT_GT (musician.getRounds(), 0);

    // Whatever the threads left behind still saves and restores whole: every parameter, the
    // per-mode memory, the MIDI pedal's controller and the window's zoom.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);

    ZelmarAudioProcessor restored;
    restored.setStateInformation (finalState.getData(), (int) finalState.getSize());

    // Equal to the last bit or one step of float rounding: the framework leaves a restored
    // value alone when it is that close to the one the new instance already holds.
    const auto expected = parameterValues (processor), actual = parameterValues (restored);

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (actual[i].second, expected[i].second) << expected[i].first;

    EXPECT_TRUE (restored.parameters.copyState().isEquivalentTo (processor.parameters.copyState()));
    EXPECT_EQ (restored.getMidiPedal().getController(), processor.getMidiPedal().getController());
    EXPECT_EQ (restored.getWindowZoom(), processor.getWindowZoom());
}
