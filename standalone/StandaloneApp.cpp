/*
 * Starts the standalone program, joins its parts and takes them down again. Unless --help or
 * --version ends the run, initialise settles the device choice in the settings, builds the holder
 * that plays the plug-in, then attaches the MIDI inputs, the tempo and, given a display, the
 * window. Quit signals only raise a flag, which a timer on the message thread turns into an
 * ordinary quit request. shutdown also runs after the early exits, with no holder built, and
 * otherwise writes the state and tempo back before the settings are saved.
 */
#include "standalone/StandaloneApp.h"

#include "plugin/ZelmarAudioProcessor.h"
#include "standalone/AudioDeviceDefaults.h"
#include "standalone/SettingsMigration.h"

#include <csignal>
#include <iostream>

namespace dravik
{
namespace
{
    std::atomic<bool> quitSignalled { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

    // A signal can interrupt the program anywhere, even inside an allocation or under a lock, so
    // the handler does no more than store to a lock-free atomic.
    extern "C" void onQuitSignal (int)
    {
        quitSignalled = true;
    }

    constexpr int signalPollMs = 50;
    const char* const tempoKey = "tempo";

    constexpr const char* usage =
        "usage: dravik-orrel [--help] [--version]\n"
        "Plays the Dravik Orrel wah live through JACK or ALSA, in a window of its own. The audio and MIDI\n"
        "devices are chosen in its Audio/MIDI Settings and kept, with the tempo and the wah's settings, in\n"
        "~/.config/Dravik Orrel.settings.\n"
        "  -h, --help   print this and exit\n"
        "  --version    print the program's name and version, and exit\n";
} // namespace

StandaloneApp::StandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String& commandLine)
{
    // Matches whole words, and comes first, so help wins when --version is given too.
    if (const auto arguments = juce::StringArray::fromTokens (commandLine, true);
        arguments.contains ("--help") || arguments.contains ("-h"))
    {
        std::cout << usage << std::flush;
        return quit();
    }

    if (commandLine.contains ("--version"))
    {
        std::cout << getApplicationName() << ' ' << getApplicationVersion() << " (standalone, JACK and ALSA)"
                  << std::endl;
        return quit();
    }

    installQuitSignals();
    startTimer (signalPollMs);

    auto& settings = *appProperties.getUserSettings();
    // The holder opens its device from these settings while it is constructed, so the choice has
    // to be in them by then.
    AudioDeviceDefaults::chooseFirstDevice (settings);
    const auto jackWanted = AudioDeviceDefaults::jackRemembered (settings);

    holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);

    // The holder's audio callback learns the remembered input guard only when the message loop
    // delivers the change, and until then it mutes the input whatever the window says. Deliver
    // it now, so the first blocks already play as the window claims.
    holder->getMuteInputValue().getValueSource().sendChangeMessage (true);

    // The holder has already restored the plug-in's state here, so an adopted controller replaces
    // the one restored.
    if (auto* plugin = dynamic_cast<ZelmarAudioProcessor*> (holder->processor.get()))
        SettingsMigration::adoptPedalController (settings, *plugin);

    jackMidi = std::make_unique<JackMidiInput> (holder->deviceManager, holder->player.getMidiMessageCollector(), tempo);
    // The empty identifier listens to every enabled MIDI input; the removal in shutdown has to
    // pass the same one.
    holder->deviceManager.addMidiInputDeviceCallback ({}, &clockListener);

    // The plug-in hears the tempo through a play head of the program's own, which the player
    // then leaves in place of its own.
    tempo.type (settings.getValue (tempoKey, juce::String (StandaloneTempo::initial)));
    {
        // Audio may already be running, and this lock keeps the play head from changing in the
        // middle of a block.
        const juce::ScopedLock lock (holder->processor->getCallbackLock());
        holder->processor->setPlayHead (&tempo);
    }

    // Without a display the program plays on with no window, and a signal can still end it.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        window = std::make_unique<StandaloneWindow> (*holder, jackWanted, tempo);
        window->setVisible (true);
    }
}

void StandaloneApp::shutdown()
{
    stopTimer();
    // The window's editor belongs to the holder's processor, so the window goes before the holder.
    window = nullptr;
    jackMidi = nullptr;

    if (holder != nullptr)
        holder->deviceManager.removeMidiInputDeviceCallback ({}, &clockListener);

    if (holder != nullptr)
    {
        holder->savePluginState();
        // Whatever source set the tempo, it is saved as a plain number and comes back as a typed
        // one.
        appProperties.getUserSettings()->setValue (tempoKey, tempo.getBpm());

        // The lock lives inside the processor, so this block must end before the holder is
        // destroyed.
        const juce::ScopedLock lock (holder->processor->getCallbackLock());
        holder->processor->setPlayHead (nullptr);
    }

    holder = nullptr; // closes the audio device and remembers it
    // Has to follow the holder's destruction, which still writes to the settings.
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    // Cancelled dialogs close only once the message loop runs again, so the request is repeated
    // every 100 ms until none is left.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        juce::Timer::callAfterDelay (100, [] { juce::JUCEApplicationBase::getInstance()->systemRequestedQuit(); });
    else
        quit();
}

void StandaloneApp::installQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

void StandaloneApp::timerCallback()
{
    // Reading and clearing in one step loses no signal; several within one poll make a single
    // request.
    if (quitSignalled.exchange (false))
        systemRequestedQuit();
}
} // namespace dravik

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new dravik::StandaloneApp();
}
