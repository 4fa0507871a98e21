/*
 * Looks up each parameter's atomic value by its string ID once, at construction, and keeps a
 * reference to it. Later reads go straight to the atomic and see changes as they happen. The
 * parameter state must already hold the whole layout when this is built, and must outlive it.
 */
#include "plugin/ParameterValues.h"

#include "plugin/ParameterIds.h"

namespace dravik
{
namespace
{
    const std::atomic<float>& valueOf (const juce::AudioProcessorValueTreeState& parameters, const char* id)
    {
        // JUCE returns null for an ID it does not know, and the reference below needs a real
        // object, so the ID must be in the layout.
        auto* value = parameters.getRawParameterValue (id);
        // Every ID here is one of the layout's: a missing one is a typo that must not ship.
        jassert (value != nullptr);
        return *value;
    }
} // namespace

// All members share one type, so the compiler would accept a swapped ID; check each pair by eye,
// as some names differ ("iron" reads elecIron).
ParameterValues::ParameterValues (const juce::AudioProcessorValueTreeState& p)
    : position (valueOf (p, ids::position))
    , mode (valueOf (p, ids::mode))
    , output (valueOf (p, ids::output))
    , pedalLow (valueOf (p, ids::pedalLow))
    , pedalHigh (valueOf (p, ids::pedalHigh))
    , invert (valueOf (p, ids::invert))
    , wahLow (valueOf (p, ids::wahLow))
    , wahHigh (valueOf (p, ids::wahHigh))
    , iron (valueOf (p, ids::elecIron))
    , sag (valueOf (p, ids::elecSag))
    , presence (valueOf (p, ids::elecPresence))
    , depth (valueOf (p, ids::elecDepth))
    , air (valueOf (p, ids::elecAir))
    , glow (valueOf (p, ids::elecGlow))
    , hush (valueOf (p, ids::hush))
    , pedalSource (valueOf (p, ids::pedalSource))
    , envSensitivity (valueOf (p, ids::envSensitivity))
    , envAttack (valueOf (p, ids::envAttack))
    , envRelease (valueOf (p, ids::envRelease))
    , envDirection (valueOf (p, ids::envDirection))
    , lfoRate (valueOf (p, ids::lfoRate))
    , lfoSync (valueOf (p, ids::lfoSync))
    , lfoShape (valueOf (p, ids::lfoShape))
    , engageMode (valueOf (p, ids::engageMode))
    , engageThreshold (valueOf (p, ids::engageThreshold))
    , engageDelay (valueOf (p, ids::engageDelay))
{
}
} // namespace dravik
