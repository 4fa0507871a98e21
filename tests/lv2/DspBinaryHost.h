/*
 * Loads an LV2 binary with dlopen and plays one instance of it at a time, every port connected to
 * memory this object owns. The constructor finds the descriptor and prepares the host features;
 * instantiate() must follow before anything is run, saved or restored. For each block a caller
 * fills the inputs and controls, writes events between beginEvents() and endEvents(), and calls
 * run(). URIDs and the saved state belong to the host, not the instance, so a state saved from one
 * instance can be restored into the next.
 */
#pragma once

#include "lv2/Lv2Features.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Settings.h"

#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik::test
{
/** The built DSP binary loaded as a pedalboard's engine loads it, with nothing of JUCE on this
    side: a URID map, the block bound as an option, port change requests (as mod-host offers
    them), every port's memory, and the events for the
    next block written with LV2's forge. What the plug-in does (threads, allocations) is then its
    own alone. */
class DspBinaryHost
{
public:
    static constexpr std::uint32_t bound = 512;
    // The audio buffers hold 2048 samples, four times the block length announced to the plug-in,
    // so blocks beyond the announced bound still fit. run() does not check its length against
    // this.
    static constexpr std::uint32_t longestBlock = 4 * bound;
    // More control ports than the plug-in has: one it does not know is left alone.
    static constexpr std::uint32_t controlPorts = 40;

    explicit DspBinaryHost (const std::string& binary)
        : library (dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (library == nullptr)
            throw std::runtime_error (dlerror());

        const auto entry =
            reinterpret_cast<const LV2_Descriptor* (*) (std::uint32_t)> (dlsym (library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;

        if (descriptor == nullptr)
            throw std::runtime_error ("no descriptor in " + binary);

        boundValue = (std::int32_t) bound;
        // The option holds a pointer to boundValue, not its value, so the member has to outlive
        // the instances that read it.
        options[0] = { LV2_OPTIONS_INSTANCE, 0,          map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                       map (LV2_ATOM__Int),  &boundValue };
        // A zeroed entry ends the option list.
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        chunkType = map (LV2_ATOM__Chunk);
        settingsUrids = std::make_unique<lv2::Lv2SettingsUrids> (mapData);
        lv2_atom_forge_init (&forge, &mapData);
    }

    ~DspBinaryHost()
    {
        // The instance goes first, since its cleanup code lives in the library about to be
        // unloaded.
        release();
        dlclose (library);
    }

    /** A new instance with every port connected, activated. */
    void instantiate()
    {
        release();
        // The count starts afresh with each instance and includes requests made during
        // instantiation.
        portChangesRequested = 0;
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &changeRequestFeature, nullptr };
        handle = descriptor->instantiate (descriptor, 48000.0, "", features);

        if (handle == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");

        // The plug-in keeps these addresses, so a value written to a public member is what it
        // reads at the next run, without connecting again.
        const auto connect = [this] (std::uint32_t port, void* data) { descriptor->connect_port (handle, port, data); };
        connect (lv2::inputLeft, in[0].data());
        connect (lv2::inputRight, in[1].data());
        connect (lv2::outputLeft, out[0].data());
        connect (lv2::outputRight, out[1].data());
        connect (lv2::events, sequence.data());
        connect (lv2::enabled, &enabled);
        connect (lv2::latency, &latency);
        connect (lv2::pedal, &pedal);
        connect (lv2::notify, notify.data());

        for (std::uint32_t i = 0; i < controlPorts; ++i)
            connect (lv2::firstParameter + i, &controls[i]);

        descriptor->activate (handle);
        // Leaves a well-formed empty sequence, so the first block can run without the caller
        // writing events.
        noEvents();
    }

    void release()
    {
        if (handle == nullptr)
            return;

        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        handle = nullptr;
    }

    /** One block, the inputs as they are and the events as written; the notify port offers all
        its room again. */
    void run (std::uint32_t numSamples)
    {
        // The plug-in writes its own output over this header, so the room is offered anew each
        // time: 4096 bytes less the 8 of the atom header, 4088. To offer less, call
        // offerNotifyRoom() and then runAsItIs().
        offerNotifyRoom (sizeof (notify) - sizeof (LV2_Atom));
        runAsItIs (numSamples);
    }

    /** The plug-in's run() alone, with every port as it is. */
    void runAsItIs (std::uint32_t numSamples) { descriptor->run (handle, numSamples); }

    /** What the host tells the plug-in before each block: the room its notify port has. */
    void offerNotifyRoom (std::uint32_t bytes)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (notify.data());
        atom->size = bytes;
        atom->type = chunkType;
    }

    //==============================================================================
    void beginEvents()
    {
        // Starts the buffer over, dropping the events written before. Running a block does not
        // clear them, so without noEvents() or new events the next block gets the same ones again.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (sequence.data()), sizeof (sequence));
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
    }

    // LV2 wants a sequence's events in order of time, so calls must come with rising or equal
    // frames; settings() and request() write at frame 0 and belong before later events.
    void midi (std::uint32_t at, std::uint8_t status, std::uint8_t first, std::uint8_t second)
    {
        const std::uint8_t bytes[] = { status, first, second };
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_atom (&forge, 3, map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes, 3);
    }

    /** A time:Position as a transport that rolls sends it: the bar, the beat within it and the
        beat of the song, the meter and the tempo. */
    void position (std::uint32_t at, double bar, double barBeat, double bpm)
    {
        // The meter is fixed at 4/4, so bar 2 with barBeat 1.5 is beat 2 * 4 + 1.5 = 9.5. The bar
        // is sent as an integer, so pass a whole number to keep it in step with the beat.
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, map (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, (std::int64_t) bar);
        lv2_atom_forge_key (&forge, map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, (float) barBeat);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, bar * 4.0 + barBeat);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) bpm);
        lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        // Closes the object only; the sequence stays open for further events until endEvents().
        lv2_atom_forge_pop (&forge, &object);
    }

    void settings (const lv2::Lv2Settings& settings)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2::forgeSettings (forge, *settingsUrids, settings);
    }

    void request()
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2::forgeRequest (forge, *settingsUrids);
    }

    void endEvents() { lv2_atom_forge_pop (&forge, &frame); }

    void noEvents()
    {
        beginEvents();
        endEvents();
    }

    //==============================================================================
    /** The state, as a host keeps it between save and restore. */
    void save()
    {
        // Without this, keys the plug-in no longer stores would linger from an earlier save.
        saved.clear();
        stateInterface()->save (handle, store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    void restore() { stateInterface()->restore (handle, retrieve, this, 0, nullptr); }

    LV2_URID map (const char* uri)
    {
        // LV2 reserves 0 as no URID, so numbers start at 1. The right side of the assignment is
        // evaluated before the new entry is inserted, so the first URI gets 0 + 1 = 1 and the
        // second 2.
        const auto found = urids.find (uri);
        return found != urids.end() ? found->second : (urids[uri] = (LV2_URID) urids.size() + 1);
    }

    // The instance holds pointers into these vectors, so resizing one while it lives would leave a
    // port pointing at freed memory.
    std::array<std::vector<float>, 2> in { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    std::array<std::vector<float>, 2> out { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    std::array<float, controlPorts> controls {};
    int portChangesRequested = 0; // as mod-host takes them, from run()
    float enabled = 1.0f, latency = 0.0f, pedal = 0.0f;

private:
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    static LV2_State_Status store (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size,
                                   std::uint32_t type, std::uint32_t)
    {
        // Copies the bytes, whose length comes from size, so values containing zeros are kept
        // whole.
        static_cast<DspBinaryHost*> (h)->saved[key] = { type, std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        auto& saved = static_cast<DspBinaryHost*> (h)->saved;
        const auto found = saved.find (key);

        if (found == saved.end())
            return nullptr;

        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // Points into the saved map, so it holds only until the next save() clears it.
        return found->second.second.data();
    }

    void* library;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;

    std::map<std::string, LV2_URID> urids;
    // The callbacks get this object's address as their handle, so it must not move; the unique_ptr
    // member already rules out copying.
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri)
                           { return static_cast<DspBinaryHost*> (h)->map (uri); } };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    std::int32_t boundValue = 0;
    LV2_URID chunkType = 0;
    LV2_Options_Option options[2] {};
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    std::unique_ptr<lv2::Lv2SettingsUrids> settingsUrids;
    // Requests are counted and answered with 0, but the control values stay as the caller set
    // them.
    lv2::PortChangeRequest changeRequest { this, [] (void* h, std::uint32_t, float)
                                           {
                                               ++static_cast<DspBinaryHost*> (h)->portChangesRequested;
                                               return 0;
                                           } };
    LV2_Feature changeRequestFeature { lv2::portChangeRequestUri, &changeRequest };

    // 64-bit elements give the atoms the 8-byte alignment LV2 asks for; this is 16384 bytes of
    // events.
    std::array<std::uint64_t, 2048> sequence {};
    std::array<std::uint64_t, 512> notify {};
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame frame {};
    // Maps each key to its type and its bytes.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> saved;
};
} // namespace dravik::test
