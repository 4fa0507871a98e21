#include "standalone/SettingsMigration.h"

#include "plugin/StateKeys.h"

namespace dravik
{
namespace
{
    constexpr const char* oldPedalControllerKey = "pedalController";
} // namespace

void SettingsMigration::adoptPedalController (juce::PropertySet& settings, ZelmarAudioProcessor& processor)
{
    if (! settings.containsKey (oldPedalControllerKey))
        return;

    // Only what the older program wrote, a controller number from 0 to 119, is taken.
    if (const auto stored = stateKeys::readControllerNumber (settings.getValue (oldPedalControllerKey));
        stored && MidiPedal::isControllerNumber (*stored))
        processor.getMidiPedal().setController (*stored);

    settings.removeValue (oldPedalControllerKey);
}
} // namespace dravik
