/*
 * Drives a CLAP plug-in from a single thread and records what it asks of its host. The constructor
 * fills the host's callback tables, loads the library and creates the instance; activate, process,
 * deactivate and close then follow CLAP's life cycle, and the destructor unwinds it. Host
 * callbacks find their way back through host_data and leave their traces in hostLoop, while events
 * that the plug-in pushes land in sent. Parameter, state and preset calls wrap the plug-in's
 * extensions, or the library's preset factory, in small C callback structs that live on the stack
 * for one call. Timers and descriptors are served only when runLoopOnce is called.
 */
#include "hosts/ClapHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik::test
{
// The C-facing half of the host: the structs whose addresses the plug-in receives. It sits behind
// a unique_ptr, so those addresses stay fixed until ClapHost is destroyed, after the plug-in has
// gone. The owner pointer stays valid too, because ClapHost can be neither copied nor moved: it
// has a unique_ptr member and declares its own destructor.
struct ClapHost::Host
{
    clap_host host {};
    ClapHost* owner = nullptr;
    bool offersExtensions = true;
    bool inProcess = false; // what thread-check calls the audio thread: the calls inside process
    // Counts up from 1 and is not wound back when a timer is unregistered, so a stale id does not
    // come to mean a newer timer.
    clap_id nextTimer = 1;

    clap_host_thread_check threadCheck {};
    clap_host_params params {};
    clap_host_latency latency {};
    clap_host_state state {};
    clap_host_gui gui {};
    clap_host_timer_support timers {};
    clap_host_posix_fd_support fds {};
};

// Relies on host_data holding the Host, which the constructor sets before the plug-in sees the
// clap_host. Every callback that needs state goes through here, since captureless lambdas are
// needed to convert to C function pointers.
ClapHost::Host& ClapHost::hostOf (const clap_host* host)
{
    return *static_cast<Host*> (host->host_data);
}

const void* ClapHost::getExtension (const clap_host* clapHost, const char* id)
{
    auto& h = hostOf (clapHost);

    // With offersExtensions off, every id gets nullptr, the same answer as for an unknown
    // extension, so a test can run the plug-in against a bare host.
    if (! h.offersExtensions || id == nullptr)
        return nullptr;

    const std::pair<const char*, const void*> offered[] = {
        { CLAP_EXT_THREAD_CHECK, &h.threadCheck },
        { CLAP_EXT_PARAMS, &h.params },
        { CLAP_EXT_LATENCY, &h.latency },
        { CLAP_EXT_STATE, &h.state },
        { CLAP_EXT_GUI, &h.gui },
        { CLAP_EXT_TIMER_SUPPORT, &h.timers },
        { CLAP_EXT_POSIX_FD_SUPPORT, &h.fds },
    };

    // Ids are compared by content, because the plug-in's copy of the string constant has a
    // different address from the host's.
    for (const auto& [name, extension] : offered)
        if (std::strcmp (name, id) == 0)
            return extension;

    return nullptr;
}

ClapHost::ClapHost (const std::string& path, const std::string& pluginId)
    : ClapHost (path, pluginId, Options {})
{
}

// Each failure returns early with problem set and instance left at nullptr. Whatever was loaded by
// then stays in library and pluginEntry, for the destructor to release.
ClapHost::ClapHost (const std::string& path, const std::string& pluginId, Options options)
    : host (std::make_unique<Host>())
{
    auto& h = *host;
    h.owner = this;
    h.offersExtensions = options.offersExtensions;
    // The tables must be complete before create_plugin is given &h.host. Of the four callbacks
    // only getExtension does anything: requests for a restart, for processing or for a main-thread
    // callback are dropped, and nothing here calls on_main_thread.
    h.host = { CLAP_VERSION_INIT,
               &h,
               "Dravik test host",
               "Kovrin",
               "",
               "1.0",
               getExtension,
               [] (const clap_host*) {},
               [] (const clap_host*) {},
               [] (const clap_host*) {} };

    // The two answers are opposites of one flag, not a look at the real thread id. The host runs
    // everything on the caller's thread, so the flag alone lets the plug-in's own thread
    // assertions hold.
    h.threadCheck.is_main_thread = [] (const clap_host* x) { return ! hostOf (x).inProcess; };
    h.threadCheck.is_audio_thread = [] (const clap_host* x) { return hostOf (x).inProcess; };
    h.params.rescan = [] (const clap_host* x, clap_param_rescan_flags) { ++hostOf (x).owner->hostLoop.rescans; };
    h.params.clear = [] (const clap_host*, clap_id, clap_param_clear_flags) {};
    h.params.request_flush = [] (const clap_host* x) { ++hostOf (x).owner->hostLoop.flushRequests; };
    h.latency.changed = [] (const clap_host*) {};
    h.state.mark_dirty = [] (const clap_host* x) { ++hostOf (x).owner->hostLoop.dirtyMarks; };
    h.gui.resize_hints_changed = [] (const clap_host*) {};
    // Only records the size, and the latest request overwrites the one before. Returning true
    // tells the plug-in that the request was accepted, though no window is resized here.
    h.gui.request_resize = [] (const clap_host* x, uint32_t width, uint32_t height)
    {
        hostOf (x).owner->hostLoop.askedWidth = width;
        hostOf (x).owner->hostLoop.askedHeight = height;
        return true;
    };
    h.gui.request_show = [] (const clap_host*) { return true; };
    h.gui.request_hide = [] (const clap_host*) { return true; };
    h.gui.closed = [] (const clap_host*, bool) {};
    h.timers.register_timer = [] (const clap_host* x, uint32_t period, clap_id* id)
    {
        auto& self = hostOf (x);
        *id = self.nextTimer++;
        self.owner->hostLoop.timers.emplace_back (*id, period);
        return true;
    };
    h.timers.unregister_timer = [] (const clap_host* x, clap_id id)
    {
        auto& timers = hostOf (x).owner->hostLoop.timers;
        const auto before = timers.size();
        // remove_if moves the kept timers to the front and erase cuts off the rest. The size
        // comparison then tells the plug-in whether the id was known: an unknown id changes
        // nothing and returns false.
        timers.erase (std::remove_if (timers.begin(), timers.end(), [id] (const auto& t) { return t.first == id; }),
                      timers.end());
        return timers.size() != before;
    };
    // The flags are not kept: runLoopOnce polls each descriptor for reading only. For the same
    // reason modify_fd has nothing to update.
    h.fds.register_fd = [] (const clap_host* x, int fd, clap_posix_fd_flags_t)
    {
        hostOf (x).owner->hostLoop.fds.push_back (fd);
        return true;
    };
    h.fds.modify_fd = [] (const clap_host*, int, clap_posix_fd_flags_t) { return true; };
    h.fds.unregister_fd = [] (const clap_host* x, int fd)
    {
        auto& fds = hostOf (x).owner->hostLoop.fds;
        const auto before = fds.size();
        // Removes every entry equal to fd, so a descriptor registered twice is gone after one
        // call.
        fds.erase (std::remove (fds.begin(), fds.end(), fd), fds.end());
        return fds.size() != before;
    };

    // RTLD_NOW resolves the library's symbols at once, so a missing one is reported here as a
    // dlopen error and not at a later call. RTLD_LOCAL keeps its symbols from being used to
    // resolve other libraries.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        problem = std::string ("dlopen: ") + dlerror();
        return;
    }

    pluginEntry = static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry"));

    if (pluginEntry == nullptr || ! pluginEntry->init (path.c_str()))
    {
        problem = "no clap_entry, or its init failed";
        // Cleared so that the destructor does not call deinit on an entry whose init did not
        // succeed, and so that presets() finds no factory to ask.
        pluginEntry = nullptr;
        return;
    }

    const auto* factory = static_cast<const clap_plugin_factory*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // pluginEntry stays set on this path: its init succeeded, so deinit is still owed.
    if (factory == nullptr)
    {
        problem = "no plug-in factory";
        return;
    }

    instance = factory->create_plugin (factory, &h.host, pluginId.c_str());

    if (instance == nullptr || ! instance->init (instance))
    {
        problem = "the plug-in was not made, or its init failed";

        // CLAP requires the host to destroy an instance whose init returned false. Clearing the
        // pointer afterwards makes close() and extension() treat the plug-in as absent.
        if (instance != nullptr)
            instance->destroy (instance);

        instance = nullptr;
    }
}

// The order matters: the instance goes first, then the entry's deinit, then the library, since
// both earlier steps run code that dlclose may unmap.
ClapHost::~ClapHost()
{
    close();

    if (pluginEntry != nullptr)
        pluginEntry->deinit();

    if (library != nullptr)
        dlclose (library);
}

// May be called more than once: the second call, or the destructor's, finds instance at nullptr
// and returns. The recorded requests remain because they live in hostLoop, not in the plug-in.
void ClapHost::close()
{
    if (instance == nullptr)
        return;

    deactivate();
    instance->destroy (instance);
    instance = nullptr;
}

// Returns true only if both activation and start_processing succeed. If only the second fails,
// active stays true, so deactivate() still calls the plug-in's deactivate but skips
// stop_processing. The smallest block promised is 1 frame.
bool ClapHost::activate (double sampleRate, std::uint32_t maxFrames)
{
    active = instance != nullptr && instance->activate (instance, sampleRate, 1, maxFrames);

    if (active)
    {
        // CLAP makes start_processing an audio-thread call, so thread-check must say so for its
        // duration. The activate call above is a main-thread one and runs with the flag off.
        host->inProcess = true;
        processing = instance->start_processing (instance);
        host->inProcess = false;
    }

    return active && processing;
}

// Undoes activate in reverse: stop_processing as an audio-thread call, then deactivate as a
// main-thread one. Each flag guards its own step, so calling this on a plug-in that is not active
// does nothing.
void ClapHost::deactivate()
{
    if (processing)
    {
        host->inProcess = true;
        instance->stop_processing (instance);
        host->inProcess = false;
        processing = false;
    }

    if (active)
        instance->deactivate (instance);

    active = false;
}

//==============================================================================
namespace
{
    // Copies the whole CLAP struct as bytes, so events of different types and sizes fit in one
    // vector. Event::header() can read the result because each CLAP event struct begins with its
    // clap_event_header.
    template <typename Event>
    ClapHost::Event eventOf (const Event& event)
    {
        ClapHost::Event e;
        e.bytes.resize (sizeof (Event));
        std::memcpy (e.bytes.data(), &event, sizeof (Event));
        return e;
    }

    // Presents a vector of events through CLAP's C interface. ctx points back at this very object,
    // so it must not be copied or moved once prepared, and the vector must outlive the call.
    struct InputList
    {
        clap_input_events list {};
        const std::vector<ClapHost::Event>* events = nullptr;
    };

    // What the plug-in pushes is kept as bytes in room made before the call, so that the host's
    // own bookkeeping allocates nothing while the plug-in's process is counted.
    struct OutputList
    {
        clap_output_events list {};
        std::vector<std::uint8_t> bytes;
        std::vector<ClapHost::Event>* events = nullptr;

        // Splits the packed bytes into separate events, using the size in each header as the step
        // to the next. With two MIDI events of 24 bytes, at goes 0, 24, 48 and the loop ends, as
        // no further header fits in 48 bytes. It cannot stall on a zero size, because try_push
        // refuses anything smaller than a header.
        void keep()
        {
            for (size_t at = 0; at + sizeof (clap_event_header) <= bytes.size();)
            {
                const auto size = reinterpret_cast<const clap_event_header*> (bytes.data() + at)->size;
                ClapHost::Event e;
                e.bytes.assign (bytes.begin() + (long) at, bytes.begin() + (long) (at + size));
                events->push_back (std::move (e));
                at += size;
            }
        }
    };

    void prepareInputList (InputList& in, const std::vector<ClapHost::Event>& events)
    {
        in.events = &events;
        in.list.ctx = &in;
        in.list.size = [] (const clap_input_events* l)
        { return (uint32_t) static_cast<const InputList*> (l->ctx)->events->size(); };
        // Hands out a pointer into the event's own bytes, without a copy. An index past the end
        // yields nullptr.
        in.list.get = [] (const clap_input_events* l, uint32_t index) -> const clap_event_header*
        {
            const auto& list = *static_cast<const InputList*> (l->ctx)->events;
            return index < list.size() ? &list[index].header() : nullptr;
        };
    }

    void prepareOutputList (OutputList& out, std::vector<ClapHost::Event>& events)
    {
        out.events = &events;
        // 65536 bytes are set aside for one call. The push callback compares with capacity(), so
        // insert does not reallocate and the plug-in is not charged for an allocation by the host.
        out.bytes.reserve (1 << 16);
        out.list.ctx = &out;
        out.list.try_push = [] (const clap_output_events* l, const clap_event_header* header)
        {
            auto& bytes = static_cast<OutputList*> (l->ctx)->bytes;

            // A refused event is left out whole and the plug-in is told so by false; those already
            // stored are untouched.
            if (header->size < sizeof (clap_event_header) || bytes.size() + header->size > bytes.capacity())
                return false;

            bytes.insert (bytes.end(), reinterpret_cast<const std::uint8_t*> (header),
                          reinterpret_cast<const std::uint8_t*> (header) + header->size);
            return true;
        };
    }
} // namespace

// The cookie stays null from the zero initialisation, so the plug-in has to find the parameter by
// its id.
ClapHost::Event ClapHost::parameter (std::uint32_t frame, clap_id id, double value)
{
    clap_event_param_value event {};
    event.header = { sizeof (event), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    // In CLAP, -1 is the wildcard: the value applies to the parameter as a whole, not to one note,
    // port, channel or key.
    event.note_id = event.port_index = event.channel = event.key = -1;
    event.value = value;
    return eventOf (event);
}

ClapHost::Event ClapHost::midi (std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap_event_midi event {};
    event.header = { sizeof (event), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return eventOf (event);
}

// The time signature is fixed at 4/4. No seconds timeline is flagged, so the plug-in can take its
// position from beats only. The header's time stays 0; transport() overwrites it when the change
// falls inside a block.
clap_event_transport ClapHost::transportAt (double beats, double tempo, bool playing)
{
    clap_event_transport event {};
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    event.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                  (playing ? CLAP_TRANSPORT_IS_PLAYING : 0);
    // CLAP counts beats in fixed point with 31 fractional bits: 1.5 beats becomes 1.5 * 2147483648
    // = 3221225472. Rounding, not truncating, keeps a value just under a tick from falling to the
    // one below.
    event.song_pos_beats = (clap_beattime) std::llround (beats * (double) CLAP_BEATTIME_FACTOR);
    event.tempo = tempo;
    event.tsig_num = 4;
    event.tsig_denom = 4;
    return event;
}

ClapHost::Event ClapHost::transport (std::uint32_t frame, double beats, double tempo, bool playing)
{
    auto event = transportAt (beats, tempo, playing);
    event.header.time = frame;
    return eventOf (event);
}

// Needs a plug-in that was loaded and activated, and frames no larger than the maxFrames given to
// activate. The returned status is the plug-in's own, unchanged.
clap_process_status ClapHost::process (std::vector<float*> channels, std::uint32_t frames,
                                       const std::vector<Event>& events, const clap_event_transport* transport)
{
    clap_audio_buffer input {}, output {};
    input.data32 = channels.data();
    input.channel_count = (uint32_t) channels.size();
    // The copy shares the channel pointers, so input and output are the same buffers and the
    // plug-in overwrites its input.
    output = input;

    InputList in;
    prepareInputList (in, events);
    sent.clear();
    OutputList out;
    prepareOutputList (out, sent);

    clap_process process {};
    // -1 tells the plug-in that no steady sample counter is available. A null transport likewise
    // means there is no timeline to follow.
    process.steady_time = -1;
    process.frames_count = frames;
    process.transport = transport;
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = &in.list;
    process.out_events = &out.list;

    host->inProcess = true;
    // The probe is made after both event lists are ready and read before out.keep(), which
    // allocates. Moving either step inside this span would add the host's own work to the
    // plug-in's counts.
    const AudioThreadProbe probe;
    const auto status = instance->process (instance, &process);
    counts += probe.calls();
    host->inProcess = false;
    out.keep();
    return status;
}

// Sends parameter events without playing audio. Output replaces what the last process or flush
// left in sent. The call runs with inProcess off, so thread-check reports the main thread, and its
// allocations are not added to the counts.
void ClapHost::flush (const std::vector<Event>& events)
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    InputList in;
    prepareInputList (in, events);
    sent.clear();
    OutputList out;
    prepareOutputList (out, sent);
    params->flush (instance, &in.list, &out.list);
    out.keep();
}

//==============================================================================
std::vector<clap_param_info> ClapHost::parameters() const
{
    std::vector<clap_param_info> infos;

    if (const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        for (uint32_t i = 0; i < params->count (instance); ++i)
        {
            clap_param_info info {};
            // An index that the plug-in cannot describe is skipped, so the result may be shorter
            // than its count, and a position in it need not be the plug-in's index.
            if (params->get_info (instance, i, &info))
                infos.push_back (info);
        }

    return infos;
}

bool ClapHost::value (clap_id id, double& value) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    return params != nullptr && params->get_value (instance, id, &value);
}

// A missing params extension and a failed conversion both give an empty string, so the caller
// cannot tell them from a parameter whose text is empty.
std::string ClapHost::text (clap_id id, double value) const
{
    char buffer[128] {};
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    return params != nullptr && params->value_to_text (instance, id, value, buffer, sizeof (buffer)) ? buffer : "";
}

bool ClapHost::valueOf (clap_id id, const std::string& text, double& value) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    return params != nullptr && params->text_to_value (instance, id, text.c_str(), &value);
}

std::vector<std::uint8_t> ClapHost::saveState() const
{
    // The stream and its bytes sit together so that the C callback can reach both through ctx. It
    // must stay in place while save runs.
    struct Sink
    {
        clap_ostream stream {};
        std::vector<std::uint8_t> bytes;
    } sink;

    sink.stream.ctx = &sink;
    // A little at a time, as a host's stream may take it.
    sink.stream.write = [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
    {
        // Taking at most 1000 bytes makes the plug-in handle partial writes: a single block of
        // 2500 bytes needs three calls, taking 1000, 1000 and 500. A plug-in that ignores the
        // return value would lose the rest.
        const auto taken = std::min<uint64_t> (size, 1000);
        auto& bytes = static_cast<Sink*> (s->ctx)->bytes;
        bytes.insert (bytes.end(), static_cast<const std::uint8_t*> (data),
                      static_cast<const std::uint8_t*> (data) + taken);
        return (int64_t) taken;
    };

    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);

    // Bytes written before a failed save are thrown away, so the caller gets an empty vector and
    // not half a state.
    if (state == nullptr || ! state->save (instance, &sink.stream))
        return {};

    return sink.bytes;
}

bool ClapHost::loadState (const std::vector<std::uint8_t>& bytes) const
{
    struct Source
    {
        clap_istream stream {};
        const std::vector<std::uint8_t>* bytes = nullptr;
        size_t position = 0;
    } source;

    source.stream.ctx = &source;
    source.bytes = &bytes;
    source.stream.read = [] (const clap_istream* s, void* data, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<Source*> (s->ctx);
        // Reads are cut to 777 bytes for the same reason as the writes above. A state of 2000
        // bytes, read with a large buffer, arrives as 777, 777 and 446; the next read returns 0,
        // which is CLAP's end of stream.
        const auto taken = std::min<uint64_t> ({ size, 777, self.bytes->size() - self.position });
        if (taken > 0)
            std::memcpy (data, self.bytes->data() + self.position, taken);
        self.position += taken;
        return (int64_t) taken;
    };

    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    return state != nullptr && state->load (instance, &source.stream);
}

//==============================================================================
namespace
{
    struct Indexer
    {
        clap_preset_discovery_indexer indexer {};
        std::vector<clap_preset_discovery_location> locations;
        std::vector<std::string> locationNames;
    };

    // Carries the location's kind along, because begin_preset is told only a name and a load key,
    // while loading the preset later needs the kind as well.
    struct Receiver
    {
        clap_preset_discovery_metadata_receiver receiver {};
        std::vector<ClapHost::Preset>* presets = nullptr;
        std::uint32_t kind = 0;
    };

    Receiver& receiverOf (const clap_preset_discovery_metadata_receiver* r)
    {
        return *static_cast<Receiver*> (r->receiver_data);
    }
} // namespace

// Asks the library's entry, not the instance, so it still works after close() or when the plug-in
// could not be made. Each provider first declares its locations during init, and is then asked for
// the metadata of each one.
std::vector<ClapHost::Preset> ClapHost::presets() const
{
    std::vector<Preset> found;
    const auto* factory = pluginEntry != nullptr ? static_cast<const clap_preset_discovery_factory*> (
                                                       pluginEntry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID))
                                                 : nullptr;

    if (factory == nullptr)
        return found;

    for (uint32_t p = 0; p < factory->count (factory); ++p)
    {
        Indexer indexer;
        indexer.indexer = { CLAP_VERSION_INIT,
                            "Dravik test host",
                            "Kovrin",
                            "",
                            "1.0",
                            &indexer,
                            [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*)
                            { return true; },
                            [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
                            {
                                // Copies the struct but not the strings its pointers lead to; the
                                // locations are used up before provider->destroy below.
                                static_cast<Indexer*> (i->indexer_data)->locations.push_back (*l);
                                return true;
                            },
                            [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*)
                            { return true; },
                            [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; } };

        const auto* descriptor = factory->get_descriptor (factory, p);
        const auto* provider = factory->create (factory, &indexer.indexer, descriptor->id);

        if (provider == nullptr || ! provider->init (provider))
            continue;

        for (const auto& location : indexer.locations)
        {
            Receiver receiver;
            receiver.presets = &found;
            receiver.kind = location.kind;
            auto& r = receiver.receiver;
            r.receiver_data = &receiver;
            r.on_error = [] (const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {};
            // Opens a new entry at the end of the list. The later callbacks fill in
            // presets->back(), so they belong to the latest begin_preset and depend on it having
            // come first.
            r.begin_preset = [] (const clap_preset_discovery_metadata_receiver* x, const char* name, const char* key)
            {
                Preset preset;
                preset.name = name != nullptr ? name : "";
                preset.loadKey = key != nullptr ? key : "";
                preset.locationKind = receiverOf (x).kind;
                receiverOf (x).presets->push_back (preset);
                return true;
            };
            // Joins the two parts with a colon, so abi "clap" and id "com.example.synth" give
            // "clap:com.example.synth".
            r.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* x, const clap_universal_plugin_id* id)
            { receiverOf (x).presets->back().pluginIds.push_back (std::string (id->abi) + ":" + id->id); };
            r.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
            r.set_flags = [] (const clap_preset_discovery_metadata_receiver* x, uint32_t flags)
            { receiverOf (x).presets->back().flags = flags; };
            r.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
            r.set_description = [] (const clap_preset_discovery_metadata_receiver* x, const char* text)
            { receiverOf (x).presets->back().description = text; };
            r.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
            r.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
            r.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
            provider->get_metadata (provider, location.kind, location.location, &r);
        }

        provider->destroy (provider);
    }

    return found;
}

bool ClapHost::loadPreset (const Preset& preset) const
{
    const auto* load = extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD);
    // The location is passed as nullptr, which is CLAP's form for presets held inside the plug-in;
    // the kind and the load key alone pick the preset.
    return load != nullptr && load->from_location (instance, preset.locationKind, nullptr, preset.loadKey.c_str());
}

//==============================================================================
void ClapHost::runLoopOnce()
{
    const auto* timers = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);
    const auto* fds = extension<clap_plugin_posix_fd_support> (CLAP_EXT_POSIX_FD_SUPPORT);

    // Walks a copy, because on_fd may register or unregister descriptors and so change
    // hostLoop.fds under the loop. The timers below are copied for the same reason, and only after
    // this loop, so a timer registered by on_fd already runs in this pass.
    for (const auto& fd : std::vector<int> (hostLoop.fds))
    {
        pollfd ready { fd, POLLIN, 0 };

        // A timeout of 0 makes poll return at once, so an idle descriptor does not block the test.
        // A hang-up or error also counts as ready and reaches the plug-in as a read event.
        if (fds != nullptr && poll (&ready, 1, 0) > 0)
            fds->on_fd (instance, fd, CLAP_POSIX_FD_READ);
    }

    // The period is not consulted: every timer fires once per call, so tests advance timers by
    // calling this and not by waiting.
    for (const auto& [id, period] : std::vector<std::pair<clap_id, std::uint32_t>> (hostLoop.timers))
        if (timers != nullptr)
            timers->on_timer (instance, id);
}
} // namespace dravik::test
