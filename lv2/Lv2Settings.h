#pragma once

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <array>
#include <optional>

namespace dravik::lv2
{
/** What the window and the plug-in tell each other beside the ports, as atom messages on the
    events port (window to plug-in) and the notify port (plug-in to window): the MIDI pedal's
    controller, whether it is learning, the same two of the footswitch, the window's zoom, what
    each voicing remembers and the preset playing (chosen in the window or restored by the host);
    and from the plug-in only, whether the wah is engaged. These belong to the plug-in's state or
    its playing, not to parameters, so no port carries them. */
struct Lv2Settings
{
    /** Each voicing's remembered settings, voicing by voicing in the order of the memory's
        slots; not-a-number where nothing is remembered. */
    using Memory = std::array<float, 16>;

    /** A preset's name in UTF-8, ended by a zero, in a buffer the plug-in holds without allocating;
        a longer name is cut at a character's start. */
    using PresetName = std::array<char, 128>;
    static PresetName presetName (const char* utf8, size_t length) noexcept;

    std::optional<int> pedalController; // 0 to 119, or -1 for "Off"
    std::optional<bool> learning;
    std::optional<int> switchController; // 0 to 119, or -1 for "Off"
    std::optional<bool> switchLearning;
    std::optional<bool> engaged;   // told by the plug-in, never by the window
    std::optional<int> windowZoom; // in percent
    std::optional<Memory> memory;
    std::optional<PresetName> preset;

    bool operator== (const Lv2Settings& other) const noexcept
    {
        return pedalController == other.pedalController && learning == other.learning &&
               switchController == other.switchController && switchLearning == other.switchLearning &&
               engaged == other.engaged && windowZoom == other.windowZoom && sameMemory (memory, other.memory) &&
               preset == other.preset;
    }
    bool operator!= (const Lv2Settings& other) const noexcept { return ! operator== (other); }

    // Bit for bit, so that a slot with nothing remembered equals itself.
    static bool sameMemory (const std::optional<Memory>& a, const std::optional<Memory>& b) noexcept;
};

/** The URIs the messages speak in, mapped once. */
struct Lv2SettingsUrids
{
    explicit Lv2SettingsUrids (LV2_URID_Map& map);

    LV2_URID settings, pedalController, learning, switchController, switchLearning, engaged, windowZoom, memory, preset,
        request;
    LV2_URID atomObject, atomBlank, atomInt, atomBool, atomFloat, atomVector, atomString, atomSequence, eventTransfer;
};

/** Writes the settings as one object into a forge; false when it does not fit. */
bool forgeSettings (LV2_Atom_Forge& forge, const Lv2SettingsUrids& urids, const Lv2Settings& settings);

/** Writes the window's request for the plug-in's settings; false when it does not fit. */
bool forgeRequest (LV2_Atom_Forge& forge, const Lv2SettingsUrids& urids);

/** The settings an atom carries, each only when present and of its type; nothing for an atom
    that is no settings message. Allocates nothing. */
std::optional<Lv2Settings> readSettings (const LV2_Atom& atom, const Lv2SettingsUrids& urids) noexcept;

/** Whether an atom is the window's request for the settings. */
bool isRequest (const LV2_Atom& atom, const Lv2SettingsUrids& urids) noexcept;
} // namespace dravik::lv2
