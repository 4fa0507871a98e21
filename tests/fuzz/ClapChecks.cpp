/*
 * Plays fuzz bytes to a CLAP plug-in as a host would and returns the first broken rule as text.
 * checkClapInput reads a flag byte, a two-byte state length, the state, then blocks, all through
 * one Reader, so adding or dropping a read changes what stored corpus files mean. Plugin owns an
 * instance, Events and Stream supply the host's callbacks, and eventsFrom fills a block's event
 * list. The entry must already be initialised, as the CLAP fuzzer does at its start. Configuration
 * and state come before activation, and a second instance judges what the first saves.
 */
#include "fuzz/ClapChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace dravik::fuzz
{
namespace
{
    constexpr const char* pluginId = "com.kovrin.dravik-orrel";
    // The room one stored event has, header included. An event struct larger than this would lose
    // its tail in Events::add().
    constexpr size_t longestEvent = 128;
    constexpr int mostBlocks = 8;

    /** The bytes, read from the front; past the end they read as zeros. */
    struct Reader
    {
        const std::uint8_t* data;
        size_t size, at = 0;

        bool done() const noexcept { return at >= size; }

        template <typename T>
        T next() noexcept
        {
            // Starting from zero is what defines a short read: with size 3 and at 2, a two-byte
            // read copies one byte, leaves the other zero and moves at to 4, past the end, after
            // which done() is true.
            T value {};
            const auto n = std::min (sizeof (T), size - std::min (at, size));

            if (n > 0)
                std::memcpy (&value, data + at, n);

            at += sizeof (T);
            return value;
        }
    };

    // Instances get this object's address, so it sits at namespace scope and outlives them. It
    // offers no extensions and ignores the plug-in's requests.
    const clap_host host { CLAP_VERSION_INIT,
                           nullptr,
                           "Dravik fuzz host",
                           "Kovrin",
                           "",
                           "1.0",
                           [] (const clap_host*, const char*) -> const void* { return nullptr; },
                           [] (const clap_host*) {},
                           [] (const clap_host*) {},
                           [] (const clap_host*) {} };

    struct Plugin
    {
        explicit Plugin (const clap_plugin_entry& entry)
        {
            const auto* factory = static_cast<const clap_plugin_factory*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
            plugin = factory != nullptr ? factory->create_plugin (factory, &host, pluginId) : nullptr;

            // A failed init() still leaves an instance to destroy. Nulling the pointer keeps the
            // destructor from doing that again and lets callers test plugin alone for either
            // failure.
            if (plugin != nullptr && ! plugin->init (plugin))
            {
                plugin->destroy (plugin);
                plugin = nullptr;
            }

            if (plugin != nullptr)
                params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        }

        ~Plugin()
        {
            if (plugin != nullptr)
            {
                plugin->deactivate (plugin);
                plugin->destroy (plugin);
            }
        }

        // Needs a plugin that is not null. Nothing ties the type to the id, so the caller must
        // name the struct that belongs to it; null means the plug-in lacks the extension.
        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (plugin->get_extension (plugin, id));
        }

        // Indices that yield no info are skipped, so a position in the result can differ from the
        // CLAP index. Without the params extension the result is empty.
        std::vector<clap_param_info> infos() const
        {
            std::vector<clap_param_info> all;
            for (std::uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
                if (clap_param_info info {}; params->get_info (plugin, i, &info))
                    all.push_back (info);
            return all;
        }

        const clap_plugin* plugin = nullptr;
        const clap_plugin_params* params = nullptr;
    };

    struct Events
    {
        std::vector<std::array<std::uint8_t, longestEvent>> stored;
        clap_input_events list { this,
                                 [] (const clap_input_events* l)
                                 { return (std::uint32_t) static_cast<const Events*> (l->ctx)->stored.size(); },
                                 [] (const clap_input_events* l, std::uint32_t i) -> const clap_event_header*
                                 {
                                     const auto& s = static_cast<const Events*> (l->ctx)->stored;
                                     return i < s.size() ? reinterpret_cast<const clap_event_header*> (s[i].data())
                                                         : nullptr;
                                 } };

        // An event of the given type and body, its header's size the body's (or, for a raw
        // one, whatever the input says, within the room it has).
        void add (std::uint32_t frame, std::uint16_t space, std::uint16_t type, const void* body, size_t bodySize,
                  std::uint32_t declaredSize)
        {
            stored.emplace_back();
            auto& bytes = stored.back();
            bytes.fill (0);
            // The 16-byte header leaves 112 of the 128 bytes for the body. The declared size is
            // capped at 128 too: a raw event claiming 200 bytes says 128, so reading that many
            // stays in its slot, while one claiming 3 keeps its 3, less than a header.
            bodySize = std::min (bodySize, longestEvent - sizeof (clap_event_header));
            const clap_event_header header { std::min<std::uint32_t> (declaredSize, (std::uint32_t) longestEvent),
                                             frame, space, type, 0 };
            std::memcpy (bytes.data(), &header, sizeof (header));
            std::memcpy (bytes.data() + sizeof (header), body, bodySize);
        }
    };

    struct Outputs
    {
        clap_output_events list { this, [] (const clap_output_events*, const clap_event_header*) { return true; } };
    };

    // A state in memory that save() fills through out and load() drains through in. Writing
    // appends and reading goes on from read, so one object can take a save and then give it to one
    // load. Both ctx pointers hold this object's address, so it must stay where it was made.
    struct Stream
    {
        std::vector<std::uint8_t> bytes;
        size_t read = 0;
        clap_ostream out { this,
                           [] (const clap_ostream* s, const void* data, std::uint64_t n) -> std::int64_t
                           {
                               auto& b = static_cast<Stream*> (s->ctx)->bytes;
                               b.insert (b.end(), static_cast<const std::uint8_t*> (data),
                                         static_cast<const std::uint8_t*> (data) + n);
                               return (std::int64_t) n;
                           } };
        clap_istream in { this,
                          [] (const clap_istream* s, void* data, std::uint64_t n) -> std::int64_t
                          {
                              auto& self = *static_cast<Stream*> (s->ctx);
                              // Hands out what is left: with 8 of 10 bytes read, a request for 4
                              // gets 2 and the next gets 0, CLAP's sign for the end.
                              const auto taken = std::min<std::uint64_t> (n, self.bytes.size() - self.read);
                              if (taken > 0)
                                  std::memcpy (data, self.bytes.data() + self.read, taken);
                              self.read += taken;
                              return (std::int64_t) taken;
                          } };
    };

    // Body must be a CLAP event struct, which begins with a clap_event_header. That part is
    // skipped because add() writes its own, so the header in event can stay zeroed.
    template <typename Body>
    void addBody (Events& events, std::uint32_t frame, std::uint16_t type, const Body& event)
    {
        events.add (frame, CLAP_CORE_EVENT_SPACE_ID, type,
                    reinterpret_cast<const std::uint8_t*> (&event) + sizeof (clap_event_header),
                    sizeof (Body) - sizeof (clap_event_header), (std::uint32_t) sizeof (Body));
    }

    // Reads events until a kind that is 5 modulo 6, such as 5 or 11, or the end of the input. The
    // ending kind uses up its two frame bytes too. Frames are taken as they come, 0 to 65535,
    // neither sorted nor held to the block's length.
    Events eventsFrom (Reader& reader, const std::vector<clap_param_info>& infos)
    {
        Events events;

        while (! reader.done())
        {
            const auto kind = reader.next<std::uint8_t>();
            const auto frame = (std::uint32_t) reader.next<std::uint16_t>();

            switch (kind % 6)
            {
            case 0:
            {
                clap_event_param_value event {};
                const auto which = reader.next<std::uint8_t>();
                // A byte below the number of parameters picks a known one; otherwise four more
                // bytes make an id that may belong to none. With 20 parameters, 7 picks the eighth
                // and 200 reads an id.
                event.param_id = which < infos.size() ? infos[which].id : reader.next<std::uint32_t>();
                event.note_id = event.port_index = event.channel = event.key = -1;
                // Eight arbitrary bytes can be NaN, infinite or far off the range; valuesProblem()
                // checks afterwards that no such value was kept.
                event.value = reader.next<double>();
                addBody (events, frame, CLAP_EVENT_PARAM_VALUE, event);
                break;
            }
            case 1:
            {
                clap_event_midi event {};
                event.port_index = reader.next<std::uint16_t>() % 2;
                for (auto& byte : event.data)
                    byte = reader.next<std::uint8_t>();
                addBody (events, frame, CLAP_EVENT_MIDI, event);
                break;
            }
            case 2:
            {
                std::array<std::uint8_t, sizeof (clap_event_transport) - sizeof (clap_event_header)> body;
                for (auto& byte : body)
                    byte = reader.next<std::uint8_t>();
                events.add (frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, body.data(), body.size(),
                            (std::uint32_t) sizeof (clap_event_transport));
                break;
            }
            case 3:
            {
                clap_event_param_gesture event {};
                event.param_id = reader.next<std::uint32_t>();
                addBody (events, frame,
                         (reader.next<std::uint8_t>() & 1) != 0 ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                : CLAP_EVENT_PARAM_GESTURE_END,
                         event);
                break;
            }
            case 4:
            {
                const auto declared = (std::uint32_t) reader.next<std::uint8_t>();
                const auto type = reader.next<std::uint16_t>();
                const auto space = reader.next<std::uint16_t>();
                std::array<std::uint8_t, 16> body;
                for (auto& byte : body)
                    byte = reader.next<std::uint8_t>();
                events.add (frame, space, type, body.data(), body.size(), declared);
                break;
            }
            default:
                return events; // the block ends here
            }
        }

        return events;
    }

    std::string valuesProblem (const Plugin& p, const std::vector<clap_param_info>& infos)
    {
        for (const auto& info : infos)
        {
            double value = 0.0;

            if (! p.params->get_value (p.plugin, info.id, &value))
                return std::string ("no value for ") + info.name;

            // The isfinite test is needed beside the range test: NaN compares false with both
            // bounds and would pass as in range.
            if (! std::isfinite (value) || value < info.min_value || value > info.max_value)
                return std::string (info.name) + " holds " + std::to_string (value) + ", off its range";
        }

        return {};
    }
} // namespace

std::string checkClapInput (const clap_plugin_entry& entry, const void* data, size_t size)
{
    Reader reader { static_cast<const std::uint8_t*> (data), size };
    Plugin p (entry);

    if (p.plugin == nullptr || p.params == nullptr)
        return "the plug-in was not made";

    const auto infos = p.infos();
    const bool mono = (reader.next<std::uint8_t>() & 1) != 0;

    // CLAP lets a configuration be selected only while the plug-in is inactive, so this comes
    // before activate(). An even flag byte selects nothing and plays two channels.
    if (const auto* configs = p.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        mono && (configs == nullptr || ! configs->select (p.plugin, 1)))
        return "the mono configuration was refused";

    // The state: any bytes, which the plug-in takes or refuses.
    Stream state;
    const auto stateSize = std::min<size_t> (reader.next<std::uint16_t>(), size - std::min (reader.at, size));
    state.bytes.assign (reader.data + reader.at, reader.data + reader.at + stateSize);
    reader.at += stateSize;

    // The result is ignored because arbitrary bytes may be refused; the load of the plug-in's own
    // save further down must succeed.
    if (const auto* s = p.extension<clap_plugin_state> (CLAP_EXT_STATE))
        s->load (p.plugin, &state.in);

    const auto channels = mono ? 1u : 2u;
    std::vector<std::vector<float>> audio (channels);
    Outputs outputs;

    if (! p.plugin->activate (p.plugin, 48000.0, 1, 1024) || ! p.plugin->start_processing (p.plugin))
        return "the plug-in did not activate";

    for (int block = 0; block < mostBlocks && ! reader.done(); ++block)
    {
        // Gives 1 to 1024 frames, the bounds passed to activate(): 0 becomes 1, 1023 becomes 1024
        // and 1024 becomes 1 again.
        const auto frames = 1u + reader.next<std::uint16_t>() % 1024u;
        auto events = eventsFrom (reader, infos);
        std::vector<float*> pointers;

        // The buffer serves as input and output, so the sine has to be written again for each
        // block. It is finite, so a sample that is not finite after process() came from the
        // plug-in. The 7 samples per block shift the phase.
        for (auto& channel : audio)
        {
            channel.assign (frames, 0.0f);
            for (std::uint32_t i = 0; i < frames; ++i)
                channel[i] = 0.5f * std::sin (0.05f * (float) (i + 7 * (std::uint32_t) block));
            pointers.push_back (channel.data());
        }

        clap_audio_buffer buffer {};
        buffer.data32 = pointers.data();
        buffer.channel_count = channels;
        clap_process process {};
        // -1 says that no steady time is available. The transport pointer stays null from the
        // initialisation, so a transport arrives only as an event.
        process.steady_time = -1;
        process.frames_count = frames;
        process.audio_inputs = &buffer;
        process.audio_outputs = &buffer;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.in_events = &events.list;
        process.out_events = &outputs.list;

        // Any other status breaks the rule, a request to sleep included, not just an error.
        if (p.plugin->process (p.plugin, &process) != CLAP_PROCESS_CONTINUE)
            return "block " + std::to_string (block) + " did not play";

        for (const auto& channel : audio)
            for (const auto sample : channel)
                if (! std::isfinite (sample))
                    return "block " + std::to_string (block) + " played a sample that is no number";
    }

    if (auto problem = valuesProblem (p, infos); ! problem.empty())
        return problem;

    // What it saves now loads into a fresh instance with the same values.
    Stream saved;
    const auto* s = p.extension<clap_plugin_state> (CLAP_EXT_STATE);

    if (s == nullptr || ! s->save (p.plugin, &saved.out))
        return "the state could not be saved";

    Plugin fresh (entry);
    const auto* freshState = fresh.plugin != nullptr ? fresh.extension<clap_plugin_state> (CLAP_EXT_STATE) : nullptr;

    if (freshState == nullptr || ! freshState->load (fresh.plugin, &saved.in))
        return "what the plug-in saved does not load";

    for (const auto& info : infos)
    {
        // Values are compared bit for bit, so the slightest rounding on the way through the state
        // fails, as would -0.0 coming back as 0.0.
        double before = 0.0, after = 0.0;
        p.params->get_value (p.plugin, info.id, &before);
        fresh.params->get_value (fresh.plugin, info.id, &after);

        // The host's bypass is the host's, not the state's.
        if ((info.flags & CLAP_PARAM_IS_BYPASS) == 0 && std::memcmp (&before, &after, sizeof (double)) != 0)
            return std::string (info.name) + " saved as " + std::to_string (before) + " loads as " +
                   std::to_string (after);
    }

    return {};
}
} // namespace dravik::fuzz
