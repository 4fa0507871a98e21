#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace dravik
{
/** What the standalone program opens before the player has chosen an audio device, and
    how it tells the player what is open.
*/
struct AudioDeviceDefaults
{
    /** The key under which the standalone keeps the chosen audio device. */
    static constexpr const char* audioSetupKey = "audioSetup";

    /** Until a device has been chosen and remembered: JACK when a JACK server is running
        (every PipeWire desktop runs one), otherwise ALSA's default device. A JACK choice is
        written where the standalone looks for the remembered one; without it, the device
        manager opens the default device of the first kind that has one, which is ALSA's.
    */
    static void chooseFirstDevice (juce::PropertySet& settings);

    /** Whether the device remembered in the settings is a JACK one. */
    static bool jackRemembered (const juce::PropertySet& settings);

    /** One line for the window: the open device, or why there is none. When JACK was wanted
        but its server is not running, the line says so whatever was opened instead.
    */
    static juce::String describe (juce::AudioDeviceManager&, bool jackWanted);
};
} // namespace dravik
