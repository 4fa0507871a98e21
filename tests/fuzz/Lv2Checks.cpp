/*
 * Splits fuzz bytes into a flag byte, a state and an event sequence, and plays them to an
 * Lv2Instance as an LV2 host would. SessionHost is that host: it maps URIs, owns port memory and
 * keeps the state in kept, which restore reads through retrieve and save fills through store.
 * checkLv2Session restores, runs two blocks, then empties kept, saves and restores into a second
 * instance. Instances are given pointers into the SessionHost, so it must outlive them and stay
 * where it was made.
 */
#include "fuzz/Lv2Checks.h"

#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace dravik::fuzz
{
namespace
{
    constexpr std::int32_t hostBound = 512;
    constexpr std::uint32_t firstBlockLengths[] = { 0, 1, 256, 3000 };
    // Sizes the sample buffers, so it must be no less than the longest entry above, which goes
    // beyond the 512 announced in the options.
    constexpr std::uint32_t longestBlock = 3000;

    /** The host: its URID map, its features, its ports' memory and the state it keeps. */
    struct SessionHost
    {
        SessionHost()
        {
            // Mapping these before anything else gives them URIDs 1, 2 and so on, which the raw
            // events in an input rely on.
            for (const auto* uri : lv2Uris())
                map (uri);

            options[0] = { LV2_OPTIONS_INSTANCE, 0,     map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                           map (LV2_ATOM__Int),  &bound };
        }

        LV2_URID map (const char* uri)
        {
            const auto found = urids.find (uri);
            // The right side of the assignment is evaluated first, so the size is taken before the
            // new entry goes in: the first URI gets 1, and 0, which LV2 reserves, is not handed
            // out.
            return found != urids.end() ? found->second : (urids[uri] = (LV2_URID) urids.size() + 1);
        }

        // Connects neither the events nor the notify port; the caller must do that before run().
        // Instances made by one host share its port buffers.
        std::unique_ptr<Lv2Instance> instantiate()
        {
            auto instance = Lv2Instance::create (48000.0, features);

            instance->connectPort (lv2::inputLeft, in.data());
            instance->connectPort (lv2::inputRight, in.data());
            instance->connectPort (lv2::outputLeft, left.data());
            instance->connectPort (lv2::outputRight, right.data());

            for (size_t i = 0; i < controls.size(); ++i)
                instance->connectPort (lv2::firstParameter + (std::uint32_t) i, &controls[i]);

            instance->activate();
            return instance;
        }

        static LV2_State_Status store (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size,
                                       std::uint32_t type, std::uint32_t)
        {
            auto& kept = static_cast<SessionHost*> (h)->kept;
            kept[key] = { type, std::vector<std::uint8_t> (static_cast<const std::uint8_t*> (value),
                                                           static_cast<const std::uint8_t*> (value) + size) };
            return LV2_STATE_SUCCESS;
        }

        static const void* retrieve (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type,
                                     std::uint32_t* flags)
        {
            auto& kept = static_cast<SessionHost*> (h)->kept;
            const auto found = kept.find (key);

            if (found == kept.end())
                return nullptr;

            *size = found->second.second.size();
            *type = found->second.first;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return found->second.second.data();
        }

        std::map<std::string, LV2_URID> urids;
        LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri)
                               { return static_cast<SessionHost*> (h)->map (uri); } };
        LV2_Feature mapFeature { LV2_URID__map, &mapData };
        std::int32_t bound = hostBound;
        LV2_Options_Option options[2] {};
        LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[3] = { &mapFeature, &optionsFeature, nullptr };

        std::vector<float> in = std::vector<float> (longestBlock, 0.25f), left = std::vector<float> (longestBlock),
                           right = std::vector<float> (longestBlock);
        std::vector<float> controls = std::vector<float> (40, 0.5f);
        std::map<std::uint32_t, std::pair<std::uint32_t, std::vector<std::uint8_t>>> kept;
    };

    bool allFinite (const std::vector<float>& samples, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                return false;

        return true;
    }
} // namespace

// The position here is the URID: LV2_ATOM__Sequence is 1, LV2_MIDI__MidiEvent is 12. Stored events
// carry those numbers, so a new URI belongs at the end; inserting one changes what they mean.
const std::vector<const char*>& lv2Uris()
{
    static const std::vector<const char*> uris {
        LV2_ATOM__Sequence,
        LV2_ATOM__Object,
        LV2_ATOM__Blank,
        LV2_ATOM__Float,
        LV2_ATOM__Double,
        LV2_ATOM__Int,
        LV2_ATOM__Long,
        LV2_ATOM__Bool,
        LV2_ATOM__String,
        LV2_ATOM__Vector,
        LV2_ATOM__Chunk,
        LV2_MIDI__MidiEvent,
        LV2_TIME__Position,
        LV2_TIME__bar,
        LV2_TIME__barBeat,
        LV2_TIME__beat,
        LV2_TIME__beatUnit,
        LV2_TIME__beatsPerBar,
        LV2_TIME__beatsPerMinute,
        LV2_TIME__speed,
        "urn:kovrin:dravik-orrel:Settings",
        "urn:kovrin:dravik-orrel:SettingsRequest",
        "urn:kovrin:dravik-orrel:pedal_cc",
        "urn:kovrin:dravik-orrel:learning",
        "urn:kovrin:dravik-orrel:switch_cc",
        "urn:kovrin:dravik-orrel:switch_learning",
        "urn:kovrin:dravik-orrel:window_zoom",
        "urn:kovrin:dravik-orrel:memory",
        "urn:kovrin:dravik-orrel:preset",
        lv2::stateKey,
        lv2::oldStateKey,
    };
    return uris;
}

juce::String checkLv2Session (const std::uint8_t* data, size_t size)
{
    if (size < 3)
        return {};

    SessionHost host;
    const auto what = data[0];
    // Bytes 5 and 1 give 5 + 256 = 261. The cap keeps eventsSize from wrapping: a 10-byte input
    // claiming 261 has 7 bytes of state and no events.
    const auto stateSize = juce::jmin ((size_t) (data[1] | (data[2] << 8)), size - 3);
    const auto* events = data + 3 + stateSize;
    const auto eventsSize = size - 3 - stateSize;

    const auto type = host.map ((what & 4) != 0 ? LV2_ATOM__String : LV2_ATOM__Chunk);
    const std::vector<std::uint8_t> state (data + 3, data + 3 + stateSize);

    if ((what & 1) != 0)
        host.kept[host.map (lv2::stateKey)] = { type, state };
    if ((what & 2) != 0)
        host.kept[host.map (lv2::oldStateKey)] = { type, state };

    auto instance = host.instantiate();
    // The result is ignored, since an arbitrary state may be refused.
    instance->restore (SessionHost::retrieve, &host);

    // The sequence in a heap block of exactly its size: a read past its end is reported.
    const auto sequenceBytes = sizeof (LV2_Atom_Sequence) + eventsSize;
    auto sequence = std::make_unique<std::uint8_t[]> (sequenceBytes);
    auto* header = reinterpret_cast<LV2_Atom_Sequence*> (sequence.get());
    header->atom.type = host.map (LV2_ATOM__Sequence);
    // An atom's size leaves out its own 8-byte header: 20 bytes of events make a size of 28 in a
    // block of 36.
    header->atom.size = (std::uint32_t) (sizeof (LV2_Atom_Sequence_Body) + eventsSize);
    header->body.unit = 0;
    header->body.pad = 0;
    std::memcpy (sequence.get() + sizeof (LV2_Atom_Sequence), events, eventsSize);

    // The top three bits give the room: 3 makes 8 + 192 = 200 bytes, held as 25 words to keep the
    // atom aligned; 0 leaves space for the atom header alone.
    const auto notifyBytes = sizeof (LV2_Atom) + 64u * (std::uint32_t) (what >> 5);
    auto notify = std::make_unique<std::uint64_t[]> ((notifyBytes + 7) / 8);
    instance->connectPort (lv2::events, sequence.get());
    instance->connectPort (lv2::notify, notify.get());

    for (const auto length : { firstBlockLengths[(what >> 3) & 3], 256u })
    {
        // On entry the header states the port's capacity, and the plug-in may write its output
        // over it, so it is set again before each run.
        auto* room = reinterpret_cast<LV2_Atom*> (notify.get());
        room->size = (std::uint32_t) (notifyBytes - sizeof (LV2_Atom));
        room->type = host.map (LV2_ATOM__Chunk);
        instance->run (length);

        if (! allFinite (host.left, length) || ! allFinite (host.right, length))
            return "a block played samples that are not finite";
    }

    // Without this, entries from the input could satisfy the second restore in place of what the
    // instance saves.
    host.kept.clear();

    if (instance->save (SessionHost::store, &host) != LV2_STATE_SUCCESS)
        return "the instance did not save";

    auto fresh = host.instantiate();

    if (fresh->restore (SessionHost::retrieve, &host) != LV2_STATE_SUCCESS)
        return "what the instance saved did not restore";

    return {};
}
} // namespace dravik::fuzz
