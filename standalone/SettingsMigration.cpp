#include "standalone/SettingsMigration.h"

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
    const auto stored = settings.getValue (oldPedalControllerKey).trim();

    if (stored.isNotEmpty() && stored.length() <= 3 && stored.containsOnly ("0123456789"))
        processor.getMidiPedal().setController (stored.getIntValue());

    settings.removeValue (oldPedalControllerKey);
}
} // namespace dravik
