// A host on JUCE's VST3 hosting, as a validator built on it is: on a message loop of its own, it
// loads the built VST3, plays it on an audio thread of its own with the MIDI pedal moving, moves
// its parameters from the message thread, and releases it, again and again; each load and each
// release happens in one of the host's own timer callbacks, while the plug-in's event handlers
// are served by the host's run loop. With an editor, the plug-in's window is open until the
// release, as a validator's editor tests leave it.
//
//   dravik_unload_host BUNDLE ROUNDS [--editor]      exit 0 once every round has played

#include "tools/BareXServer.h"
#include "tools/BundleHost.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int tickMs = 3, ticksPerRound = 40;

class Rounds : private juce::Timer
{
public:
    Rounds (juce::File bundleToLoad, int numRounds, bool withEditor)
        : bundle (std::move (bundleToLoad))
        , rounds (numRounds)
        , editor (withEditor)
    {
        startTimer (tickMs);
    }

    ~Rounds() override
    {
        stopTimer();
        release();
    }

    int failures = 0;

private:
    void timerCallback() override
    {
        if (instance == nullptr)
            return load();

        fuzzOneParameter();

        if (++ticks >= ticksPerRound)
        {
            release();
            checkDescriptorsLeft();

            if (++round >= rounds)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    }

    void load()
    {
        auto loaded = dravik::BundleHost::load (bundle, rate, blockSize);

        if (loaded.instance == nullptr)
        {
            std::cerr << "round " << round << ": " << loaded.error << std::endl;
            ++failures;
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        instance = std::move (loaded.instance);
        instance->prepareToPlay (rate, blockSize);
        ticks = 0;

        if (editor && instance->hasEditor())
        {
            window.reset (instance->createEditorIfNeeded());
            window->addToDesktop (0);
            window->setVisible (true);
        }

        playing = true;
        audio = std::thread ([this] { play(); });
    }

    // Blocks as a device plays them, each with the expression pedal moving.
    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (round);

        while (playing)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, random.nextInt (128)),
                           random.nextInt (blockSize));
            instance->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (1000000 * blockSize / (int) rate));
        }
    }

    void fuzzOneParameter()
    {
        const auto& parameters = instance->getParameters();

        if (parameters.isEmpty())
            return;

        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
    }

    // Released, the plug-in leaves none of its descriptors on the host's run loop: each round
    // ends with the descriptors the first round ended with.
    void checkDescriptorsLeft()
    {
        auto left = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (left.begin(), left.end());

        if (round == 0)
            afterFirstRound = left;
        else if (left != afterFirstRound)
        {
            std::cerr << "round " << round << ": " << left.size() << " descriptors on the host's run loop, not "
                      << afterFirstRound.size() << std::endl;
            ++failures;
        }
    }

    void release()
    {
        if (instance == nullptr)
            return;

        playing = false;

        if (audio.joinable())
            audio.join();

        window = nullptr;
        instance->releaseResources();
        instance = nullptr;
    }

    juce::File bundle;
    int rounds, round = 0, ticks = 0;
    bool editor;
    juce::Random random { 11 };
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    std::atomic<bool> playing { false };
    std::thread audio;
    std::vector<int> afterFirstRound;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: dravik_unload_host BUNDLE ROUNDS [--editor]" << std::endl;
        return 2;
    }

    const auto editor = argc > 3 && juce::String (argv[3]) == "--editor";
    // A bare X server made fit for the plug-in's window before anything loads it.
    std::unique_ptr<dravik::BareXServer> screen;
    if (editor)
        screen = std::make_unique<dravik::BareXServer>();
    const juce::ScopedJuceInitialiser_GUI juce;
    int failures = 0;
    {
        Rounds rounds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                       juce::String (argv[2]).getIntValue(), editor);
        juce::MessageManager::getInstance()->runDispatchLoop();
        failures = rounds.failures;
    }
    std::cout << "dravik_unload_host: " << argv[2] << " rounds" << (editor ? " with the editor" : "")
              << (failures == 0 ? ", all released" : ", failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
