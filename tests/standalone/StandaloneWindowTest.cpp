#include <gtest/gtest.h>

#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "standalone/StandaloneWindow.h"
#include "tools/BareXServer.h"

#include <unistd.h>

namespace
{
using dravik::PedalController;
using dravik::StandaloneWindow;

juce::TextButton* buttonSaying (juce::Component& bar, const juce::String& text)
{
    for (auto* child : bar.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

juce::ComboBox* onlyListIn (juce::Component& bar)
{
    for (auto* child : bar.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;

    return nullptr;
}

/*  The standalone's bar above the plug-in's window, with JUCE's holder behind it as the
    program has it: JACK remembered, its server not running, so no device opens.
*/
TEST (StandaloneWindowBar, SaysWhyThereIsNoSoundUnmutesAndLearnsAndRemembersThePedal)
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

    {
        juce::StandalonePluginHolder holder (&settings, false);
        auto& position =
            *dynamic_cast<ZelmarAudioProcessor&> (*holder.processor).parameters.getParameter (dravik::ids::position);
        PedalController pedal (position);
        StandaloneWindow window (holder, pedal, settings, true);
        auto& bar = *window.getContentComponent();

        EXPECT_EQ (window.getDeviceStatus(),
                   "Input muted to avoid a feedback loop. No audio device: the JACK server is not running. Start it, "
                   "or choose another device in Audio/MIDI Settings.");
        EXPECT_EQ (window.getContentComponent()->getWidth(), 560);

        auto* list = onlyListIn (bar);
        auto* learn = buttonSaying (bar, "Learn");
        auto* unmute = buttonSaying (bar, "Unmute Input");
        ASSERT_TRUE (list != nullptr && learn != nullptr && unmute != nullptr);
        EXPECT_EQ (list->getText(), "CC 11 Expression (coarse)");
        EXPECT_TRUE (unmute->isVisible());

        // Picking a controller from the list.
        list->setSelectedId (1 + 1, juce::sendNotificationSync);
        EXPECT_EQ (pedal.getController(), 1);
        EXPECT_EQ (settings.getIntValue ("pedalController"), 1);

        // Learning: the next controller that moves becomes the pedal, and the list shows it.
        learn->setToggleState (true, juce::dontSendNotification);
        learn->onClick();
        EXPECT_TRUE (pedal.isLearning());
        pedal.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (5, 4, 127));
        pedal.handleUpdateNowIfNeeded();
        EXPECT_FALSE (learn->getToggleState());
        EXPECT_EQ (list->getSelectedId(), 4 + 1);
        EXPECT_EQ (settings.getIntValue ("pedalController"), 4);
        EXPECT_FLOAT_EQ (position.getValue(), 1.0f);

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
} // namespace
