#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cstdint>

namespace dravik::lv2
{
/** Reading what a host or a window wrote, each atom only within what holds it: a sequence's
    events within the sequence, an object's body and its properties within the object. What
    does not fit is not read (the rest of a sequence after an event that runs past its end, a
    property that does). Nothing here allocates. */
struct Lv2AtomReading
{
    /** Whether the event lies wholly within the sequence, its body included. */
    static bool fitsIn (const LV2_Atom_Sequence& sequence, const LV2_Atom_Event* event) noexcept
    {
        const auto* end = reinterpret_cast<const std::uint8_t*> (&sequence.body) + sequence.atom.size;
        const auto* at = reinterpret_cast<const std::uint8_t*> (event);

        return at + sizeof (LV2_Atom_Event) <= end && event->body.size <= (size_t) (end - at) - sizeof (LV2_Atom_Event);
    }

    /** The atom as an object of the type (object or blank), or nothing when it is none or too
        short to hold an object's body. */
    static const LV2_Atom_Object* objectOf (const LV2_Atom& atom, LV2_URID objectType, LV2_URID blankType) noexcept
    {
        if ((atom.type != objectType && atom.type != blankType) || atom.size < sizeof (LV2_Atom_Object_Body))
            return nullptr;

        return reinterpret_cast<const LV2_Atom_Object*> (&atom);
    }

    /** The value of the object's first property with the key, when it lies wholly within the
        object. */
    static const LV2_Atom* propertyOf (const LV2_Atom_Object& object, LV2_URID key) noexcept
    {
        const auto* end = reinterpret_cast<const std::uint8_t*> (&object.body) + object.atom.size;

        for (const auto* property = lv2_atom_object_begin (&object.body);
             reinterpret_cast<const std::uint8_t*> (property) + sizeof (LV2_Atom_Property_Body) <= end;
             property = lv2_atom_object_next (property))
        {
            const auto* at = reinterpret_cast<const std::uint8_t*> (property);

            if (property->value.size > (size_t) (end - at) - sizeof (LV2_Atom_Property_Body))
                return nullptr;

            if (property->key == key)
                return &property->value;
        }

        return nullptr;
    }
};
} // namespace dravik::lv2
