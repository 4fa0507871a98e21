/*
 * Turns the settings that the window and the plug-in exchange into LV2 atoms and back. A settings
 * message is one object whose type marks it as such, with a keyed property for each field that is
 * set; an absent property means that nothing was said about that field, not that it is zero.
 * forgeSettings and readSettings mirror each other in keys and value types, so a change to one
 * needs the same change in the other. A request is an object of another type and carries no
 * properties.
 */
#include "lv2/Lv2Settings.h"

#include "lv2/Lv2AtomReading.h"

#include <lv2/atom/util.h>

#include <algorithm>
#include <cstring>

namespace dravik::lv2
{
namespace
{
    // Null both for an atom that is no object and for an object of another type, so callers need a
    // single check.
    const LV2_Atom_Object* objectOf (const LV2_Atom& atom, const Lv2SettingsUrids& urids, LV2_URID otype) noexcept
    {
        const auto* object = Lv2AtomReading::objectOf (atom, urids.atomObject, urids.atomBlank);
        return object != nullptr && object->body.otype == otype ? object : nullptr;
    }
} // namespace

Lv2SettingsUrids::Lv2SettingsUrids (LV2_URID_Map& m)
{
    const auto map = [&m] (const char* uri) { return m.map (m.handle, uri); };

    settings = map ("urn:kovrin:dravik-orrel:Settings");
    pedalController = map ("urn:kovrin:dravik-orrel:pedal_cc");
    learning = map ("urn:kovrin:dravik-orrel:learning");
    switchController = map ("urn:kovrin:dravik-orrel:switch_cc");
    switchLearning = map ("urn:kovrin:dravik-orrel:switch_learning");
    engaged = map ("urn:kovrin:dravik-orrel:engaged");
    windowZoom = map ("urn:kovrin:dravik-orrel:window_zoom");
    memory = map ("urn:kovrin:dravik-orrel:memory");
    preset = map ("urn:kovrin:dravik-orrel:preset");
    atomString = map (LV2_ATOM__String);
    atomFloat = map (LV2_ATOM__Float);
    atomVector = map (LV2_ATOM__Vector);
    request = map ("urn:kovrin:dravik-orrel:SettingsRequest");
    atomObject = map (LV2_ATOM__Object);
    atomBlank = map (LV2_ATOM__Blank);
    atomInt = map (LV2_ATOM__Int);
    atomBool = map (LV2_ATOM__Bool);
    atomSequence = map (LV2_ATOM__Sequence);
    eventTransfer = map (LV2_ATOM__eventTransfer);
}

bool forgeSettings (LV2_Atom_Forge& forge, const Lv2SettingsUrids& urids, const Lv2Settings& settings)
{
    LV2_Atom_Forge_Frame frame;

    if (lv2_atom_forge_object (&forge, &frame, 0, urids.settings) == 0)
        return false;

    // Once a write fails, the short-circuit skips the writes after it, and the result stays false
    // even though part of the object may lie in the buffer; callers must then not send it.
    bool written = true;

    if (settings.pedalController)
        written = written && lv2_atom_forge_key (&forge, urids.pedalController) &&
                  lv2_atom_forge_int (&forge, *settings.pedalController);

    if (settings.learning)
        written =
            written && lv2_atom_forge_key (&forge, urids.learning) && lv2_atom_forge_bool (&forge, *settings.learning);

    if (settings.switchController)
        written = written && lv2_atom_forge_key (&forge, urids.switchController) &&
                  lv2_atom_forge_int (&forge, *settings.switchController);

    if (settings.switchLearning)
        written = written && lv2_atom_forge_key (&forge, urids.switchLearning) &&
                  lv2_atom_forge_bool (&forge, *settings.switchLearning);

    if (settings.engaged)
        written =
            written && lv2_atom_forge_key (&forge, urids.engaged) && lv2_atom_forge_bool (&forge, *settings.engaged);

    if (settings.windowZoom)
        written = written && lv2_atom_forge_key (&forge, urids.windowZoom) &&
                  lv2_atom_forge_int (&forge, *settings.windowZoom);

    if (settings.memory)
        written = written && lv2_atom_forge_key (&forge, urids.memory) &&
                  lv2_atom_forge_vector (&forge, sizeof (float), urids.atomFloat, (uint32_t) settings.memory->size(),
                                         settings.memory->data());

    // The length leaves out the closing zero, which the forge adds itself and counts in the atom's
    // size.
    if (settings.preset)
        written = written && lv2_atom_forge_key (&forge, urids.preset) &&
                  lv2_atom_forge_string (&forge, settings.preset->data(),
                                         (uint32_t) strnlen (settings.preset->data(), settings.preset->size()));

    // Reached after a failed write too: the forge holds a pointer to the frame, which lives only
    // as long as this call.
    lv2_atom_forge_pop (&forge, &frame);
    return written;
}

bool forgeRequest (LV2_Atom_Forge& forge, const Lv2SettingsUrids& urids)
{
    LV2_Atom_Forge_Frame frame;

    if (lv2_atom_forge_object (&forge, &frame, 0, urids.request) == 0)
        return false;

    lv2_atom_forge_pop (&forge, &frame);
    return true;
}

std::optional<Lv2Settings> readSettings (const LV2_Atom& atom, const Lv2SettingsUrids& urids) noexcept
{
    const auto* object = objectOf (atom, urids, urids.settings);

    if (object == nullptr)
        return std::nullopt;

    // Each property only as far as it lies within the object: a size that claims more is not read.
    const auto property = [object] (LV2_URID key) { return Lv2AtomReading::propertyOf (*object, key); };
    // These point into the atom itself; the values are copied out below, so the result outlives
    // the message.
    const auto *controller = property (urids.pedalController), *learning = property (urids.learning),
               *zoom = property (urids.windowZoom), *memory = property (urids.memory),
               *preset = property (urids.preset);
    const auto *switchController = property (urids.switchController), *switchLearning = property (urids.switchLearning),
               *engaged = property (urids.engaged);

    // A value of another type or size counts as absent and leaves the other properties readable.
    // The number's range is not checked here.
    const auto intOf = [&urids] (const LV2_Atom* value) -> std::optional<int>
    {
        if (value == nullptr || value->type != urids.atomInt || value->size != sizeof (int32_t))
            return std::nullopt;

        return reinterpret_cast<const LV2_Atom_Int*> (value)->body;
    };

    // An atom's bool is a 32-bit integer, hence the size check against int32_t; any value but zero
    // is true.
    const auto boolOf = [&urids] (const LV2_Atom* value) -> std::optional<bool>
    {
        if (value == nullptr || value->type != urids.atomBool || value->size != sizeof (int32_t))
            return std::nullopt;

        return reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0;
    };

    Lv2Settings settings;
    settings.pedalController = intOf (controller);
    settings.learning = boolOf (learning);
    settings.switchController = intOf (switchController);
    settings.switchLearning = boolOf (switchLearning);
    settings.engaged = boolOf (engaged);
    settings.windowZoom = intOf (zoom);

    // Exactly the memory's floats, or no memory at all.
    if (memory != nullptr && memory->type == urids.atomVector &&
        memory->size == sizeof (LV2_Atom_Vector_Body) + sizeof (Lv2Settings::Memory))
    {
        const auto* vector = reinterpret_cast<const LV2_Atom_Vector*> (memory);

        // The size checked above is 8 bytes of vector body and 16 floats of 4 bytes, 72 in all;
        // this makes sure that those bytes really are floats.
        if (vector->body.child_type == urids.atomFloat && vector->body.child_size == sizeof (float))
        {
            Lv2Settings::Memory values;
            std::memcpy (values.data(), vector + 1, sizeof (values));
            settings.memory = values;
        }
    }

    // The atom's size bounds the search for the closing zero, so a string that lacks one is not
    // read past its end.
    if (preset != nullptr && preset->type == urids.atomString)
        settings.preset = Lv2Settings::presetName (reinterpret_cast<const char*> (preset + 1), preset->size);

    return settings;
}

Lv2Settings::PresetName Lv2Settings::presetName (const char* utf8, size_t length) noexcept
{
    // Zeroed throughout, which ends the name and also lets the array comparison in operator== find
    // equal names equal, since it compares the bytes after the end too.
    PresetName name {};
    auto kept = std::min (strnlen (utf8, length), name.size() - 1);

    // A cut never splits a character: it backs off over the bytes that continue one.
    if (kept < strnlen (utf8, length))
        while (kept > 0 && (static_cast<unsigned char> (utf8[kept]) & 0xc0) == 0x80)
            --kept;

    std::memcpy (name.data(), utf8, kept);
    return name;
}

bool Lv2Settings::sameMemory (const std::optional<Memory>& a, const std::optional<Memory>& b) noexcept
{
    if (a.has_value() != b.has_value())
        return false;

    // Compared as floats, a not-a-number slot would differ from itself, and the window's idle call
    // would find its settings changed and send them every time.
    return ! a.has_value() || std::memcmp (a->data(), b->data(), sizeof (Memory)) == 0;
}

bool isRequest (const LV2_Atom& atom, const Lv2SettingsUrids& urids) noexcept
{
    return objectOf (atom, urids, urids.request) != nullptr;
}
} // namespace dravik::lv2
