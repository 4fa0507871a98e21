/*
 * Builds the built-in presets as a fixed table and looks them up by name. Each entry pairs
 * parameter ids with plain float values and lists only what the preset sets, so applying one needs
 * defaults for the rest. The table is made on the first request and then shared read-only, and the
 * name search walks that same table, so both functions hand out the same objects.
 */
#include "presets/FactoryPresets.h"

#include "plugin/ParameterIds.h"

namespace dravik
{
namespace
{
    // Indices of the choices, as the parameter layout lists them.
    constexpr float kingston = 0, chicago = 1, seattle = 2, manual = 3;
    // These follow the order of PedalSource, where pedal is 0, envelope 1 and lfo 2. Reordering
    // that choice without changing them would make a preset pick another driver, with no compile
    // error.
    constexpr float envelope = 1, lfo = 2;
    constexpr float down = 1;
    // Positions in the choice list, not note lengths: a choice inserted before index 4 would shift
    // both.
    constexpr float syncHalf = 4, syncEighthTriplet = 9;
    constexpr float triangle = 1;

    std::vector<FactoryPreset> makeFactoryPresets()
    {
        namespace ids = dravik::ids;

        // An id left out means the default, so a changed parameter default also changes each
        // preset that doesn't name it. Choices are stored as floats like the other values:
        // "Falling Quack" holds 2 for the mode, 1 for the pedal source and 1 for the direction.
        return {
            { "Kingston Straight", "the Kingston voicing on the pedal, nothing else", { { ids::mode, kingston } } },
            { "Chicago Straight", "the Chicago voicing on the pedal, nothing else", { { ids::mode, chicago } } },
            { "Seattle Straight", "the Seattle voicing on the pedal, nothing else", { { ids::mode, seattle } } },
            { "Bass Range",
              "Manual swept low for bass, with depth kept under the filter",
              { { ids::mode, manual },
                { ids::wahLow, 90 },
                { ids::wahHigh, 900 },
                { ids::elecDepth, 2.5f },
                { ids::elecSag, 0.2f } } },
            { "Vocal Range",
              "Manual swept across the vowels, a talking wah with some presence",
              { { ids::mode, manual },
                { ids::wahLow, 400 },
                { ids::wahHigh, 2800 },
                { ids::elecPresence, 1.5f },
                { ids::pedalLow, 0.1f },
                { ids::pedalHigh, 0.9f } } },
            { "Slow Bloom",
              "the envelope opens the filter slowly as the playing swells",
              { { ids::mode, chicago },
                { ids::pedalSource, envelope },
                { ids::envSensitivity, 6 },
                { ids::envAttack, 60 },
                { ids::envRelease, 900 } } },
            { "Quick Quack",
              "a fast auto-wah that snaps open on every pick attack",
              { { ids::mode, kingston },
                { ids::pedalSource, envelope },
                { ids::envSensitivity, 9 },
                { ids::envAttack, 3 },
                { ids::envRelease, 90 } } },
            { "Falling Quack",
              "the envelope turned downwards: loud notes close the filter",
              { { ids::mode, seattle },
                { ids::pedalSource, envelope },
                { ids::envDirection, down },
                { ids::envSensitivity, 6 },
                { ids::envAttack, 5 },
                { ids::envRelease, 160 } } },
            { "Half-Note Sweep",
              "the LFO sweeps once every half note, locked to the song",
              { { ids::mode, chicago }, { ids::pedalSource, lfo }, { ids::lfoSync, syncHalf } } },
            { "Triplet Chop",
              "a triangle LFO in eighth-note triplets, a rhythmic wah",
              { { ids::mode, kingston },
                { ids::pedalSource, lfo },
                { ids::lfoSync, syncEighthTriplet },
                { ids::lfoShape, triangle },
                { ids::pedalLow, 0.15f },
                { ids::pedalHigh, 0.85f } } },
            { "Quiet Room",
              "Shush for noisy pickups: the hiss closes between notes",
              { { ids::mode, kingston }, { ids::hush, 0.6f }, { ids::pedalHigh, 0.9f } } },
            { "Glow Lead",
              "Glow and Air for a singing lead tone, the sweep kept narrow",
              { { ids::mode, seattle },
                { ids::elecGlow, 0.45f },
                { ids::elecAir, 3 },
                { ids::elecIron, 0.3f },
                { ids::pedalLow, 0.2f },
                { ids::pedalHigh, 0.95f },
                { ids::output, -1.5f } } },
        };
    }
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // A local static is initialised once, even if two threads make the first call together, and it
    // keeps references to its entries valid until the program exits.
    static const auto presets = makeFactoryPresets();
    return presets;
}

// Outer spaces in the request are dropped but inner ones count: " quick quack " finds "Quick
// Quack", while "QuickQuack" finds nothing. The caller doesn't own the result.
const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    // Iterating by reference matters, because the address returned must be that of the shared
    // entry, not of a loop copy.
    for (const auto& preset : factoryPresets())
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;

    // An empty or blank name also ends here, since no preset has an empty name.
    return nullptr;
}
} // namespace dravik
