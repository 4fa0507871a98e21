/*
 * Chooses the standalone's first audio device and describes the one in use. chooseFirstDevice only
 * writes settings, so it has to run before the device manager is set up from them. describe works
 * from the manager's open device and the caller's word on whether JACK was wanted.
 */
#include "standalone/AudioDeviceDefaults.h"

namespace dravik
{
namespace
{
    constexpr const char* jackTypeName = "JACK";

    std::unique_ptr<juce::XmlElement> setupForRunningJack()
    {
        auto jack = rawToUniquePtr (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

        if (jack == nullptr)
            return nullptr;

        // Listing JACK's devices starts no server: it only finds one that is running.
        jack->scanForDevices();
        // The scan fills the name lists, so it has to come first. No output name is taken to mean
        // that no server runs.
        const auto inputs = jack->getDeviceNames (true);
        const auto outputs = jack->getDeviceNames (false);

        if (outputs.isEmpty())
            return nullptr;

        // The element and attribute names are those AudioDeviceManager uses for its own saved
        // setup, so it can read this one back.
        auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        setup->setAttribute ("deviceType", jack->getTypeName());
        // jmax turns a default index of -1, meaning none, into the first name.
        setup->setAttribute ("audioOutputDeviceName", outputs[juce::jmax (0, jack->getDefaultDeviceIndex (false))]);

        if (! inputs.isEmpty())
            setup->setAttribute ("audioInputDeviceName", inputs[juce::jmax (0, jack->getDefaultDeviceIndex (true))]);

        return setup;
    }

    // The channel counts are those playing now: JACK plays only connected ports, and JUCE
    // restarts the device when a patchbay changes them.
    juce::String describeDevice (juce::AudioIODevice& device)
    {
        return device.getTypeName() + ": " + device.getName() + ", " +
               juce::String (juce::roundToInt (device.getCurrentSampleRate())) + " Hz, " +
               juce::String (device.getCurrentBufferSizeSamples()) + " samples, " +
               juce::String (device.getActiveInputChannels().countNumberOfSetBits()) + " in, " +
               juce::String (device.getActiveOutputChannels().countNumberOfSetBits()) + " out";
    }
} // namespace

void AudioDeviceDefaults::chooseFirstDevice (juce::PropertySet& settings)
{
    if (settings.containsKey (audioSetupKey))
        return;

    // Without JACK nothing is stored, so the key stays absent and a later call looks for a server
    // again.
    if (auto setup = setupForRunningJack())
        settings.setValue (audioSetupKey, setup.get());
}

bool AudioDeviceDefaults::jackRemembered (const juce::PropertySet& settings)
{
    const auto setup = settings.getXmlValue (audioSetupKey);
    return setup != nullptr && setup->getStringAttribute ("deviceType") == jackTypeName;
}

juce::String AudioDeviceDefaults::describe (juce::AudioDeviceManager& manager, bool jackWanted)
{
    auto* device = manager.getCurrentAudioDevice();
    const auto jackMissing = jackWanted && (device == nullptr || device->getTypeName() != jackTypeName);

    if (device != nullptr)
        return (jackMissing ? "The JACK server is not running. Playing through " : "") + describeDevice (*device);

    // The manager keeps its chosen type even with no device open, which covers JACK being selected
    // there while jackWanted is false.
    if (jackMissing || manager.getCurrentAudioDeviceType() == jackTypeName)
        return "No audio device: the JACK server is not running. Start it, or choose another device in Audio/MIDI "
               "Settings.";

    return "No audio device is open. Choose one in Audio/MIDI Settings.";
}
} // namespace dravik
