/*
 * Loads one LV2 plug-in from a bundle through lilv and drives it block by block as a host would,
 * throwing std::runtime_error when a step fails. The LilvHost holds what outlives any one
 * instance: the lilv world, the URI-to-number map, and the options and features passed to the
 * plug-in. An Instance owns the port buffers, connects them once, and copies audio through them on
 * each run. Control values are written straight into connected memory, while parameter messages
 * and MIDI wait in queues for the next run. Saved states name their keys and types by URI, so they
 * can go to another instance or through text and back.
 */
#include "lv2/LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace dravik
{
namespace
{
    // The room for the plug-in's messages each way, when its description asks for less: ample
    // for a patch:Set of every parameter at once.
    constexpr int defaultAtomCapacity = 8192;

    // Being noreturn, it can end a function that must return a value, as the digit lambda in
    // fromHex does.
    [[noreturn]] void fail (const std::string& message)
    {
        throw std::runtime_error (message);
    }

    /** A node made here and freed at the end of the scope. */
    struct Node
    {
        // Takes over the node, which may be null, as when a port lacks the property asked for. A
        // Node must not be copied, since both copies would free the same node.
        explicit Node (LilvNode* n)
            : node (n)
        {
        }
        ~Node() { lilv_node_free (node); }
        operator const LilvNode*() const noexcept { return node; }

        LilvNode* node;
    };

    // Writes two lower-case digits a byte, high half first: the byte 0xa7 gives 10 and 7, so "a7".
    std::string toHex (const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;

        for (const auto byte : bytes)
        {
            // Without the cast a byte above 127 could be negative where char is signed, and the
            // shift would give an index outside the table.
            hex += digits[((unsigned char) byte) >> 4];
            hex += digits[((unsigned char) byte) & 15];
        }

        return hex;
    }

    // The inverse of toHex, also taking upper-case digits: "a7" gives 10 * 16 + 7 = 167, one byte.
    // Empty text gives no bytes; an odd length or any other character throws.
    std::string fromHex (const std::string& hex)
    {
        const auto value = [] (char c) -> int
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            fail (std::string ("not a hex digit: '") + c + "'");
        };

        if (hex.size() % 2 != 0)
            fail ("an odd number of hex digits");

        std::string bytes;

        for (size_t i = 0; i < hex.size(); i += 2)
            bytes += (char) (value (hex[i]) * 16 + value (hex[i + 1]));

        return bytes;
    }
} // namespace

//==============================================================================
std::string Lv2SavedState::toText() const
{
    std::ostringstream text;

    for (const auto& [key, property] : properties)
        text << key << ' ' << property.type << ' ' << property.flags << ' ' << toHex (property.bytes) << '\n';

    // Nine significant digits bring a float back exactly when fromText reads it; the stream's
    // default of six would not.
    text.precision (9);
    for (const auto& [symbol, value] : ports)
        text << "port " << symbol << ' ' << value << '\n';

    return text.str();
}

// Reads what toText writes, a line at a time, skipping empty lines. If a key or a port symbol
// appears twice, the later line wins.
Lv2SavedState Lv2SavedState::fromText (const std::string& text)
{
    Lv2SavedState state;
    std::istringstream lines (text);
    std::string line;

    while (std::getline (lines, line))
    {
        if (line.empty())
            continue;

        std::istringstream fields (line);
        std::string key, hex;
        Property property;

        // True only when the line begins with "port " including the space, so a property whose key
        // merely starts with those letters is still read as a property.
        if (line.rfind ("port ", 0) == 0)
        {
            std::string symbol;
            float value = 0.0f;

            if (! (fields >> key >> symbol >> value))
                fail ("a port line that is not \"port symbol value\": " + line);

            state.ports[symbol] = value;
            continue;
        }

        if (! (fields >> key >> property.type >> property.flags))
            fail ("a state line that is not \"key type flags hex\": " + line);

        // This read may fail without harm: a property of no bytes has no hex on its line, and hex
        // then stays empty.
        fields >> hex;
        property.bytes = fromHex (hex);
        state.properties[key] = property;
    }

    return state;
}

//==============================================================================
LilvHost::LilvHost (const std::string& bundlePath, const std::string& pluginUri, double rateIn, int maxBlockLengthIn)
    : sampleRate (rateIn)
    , maxBlockLength (maxBlockLengthIn)
{
    struct stat info
    {
    };

    if (stat (bundlePath.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        fail ("no LV2 bundle at " + bundlePath);

    // Written as a negated comparison so that a sample rate that is not a number is refused too.
    if (maxBlockLength < 1 || ! (sampleRate > 0.0))
        fail ("the sample rate and the maximum block length must be positive");

    world = lilv_world_new();

    // lilv reads a bundle by its folder's file URI, which ends in a slash.
    const auto folder = bundlePath.back() == '/' ? bundlePath : bundlePath + '/';
    const Node bundleUri (lilv_new_file_uri (world, nullptr, folder.c_str()));
    lilv_world_load_bundle (world, bundleUri);

    const Node uri (lilv_new_uri (world, pluginUri.c_str()));
    // The plug-in found belongs to the world and must not be freed by itself; it is valid until
    // the world is freed.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == nullptr)
        fail ("no plug-in " + pluginUri + " in the bundle " + bundlePath);

    if (! lilv_plugin_verify (plugin))
        fail ("the description of " + pluginUri + " is incomplete");

    // The message ports get what the plug-in's description asks for, and no less than ample.
    const Node minimumSize (lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize));
    atomCapacity = defaultAtomCapacity;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        // Null when the port states no minimum size. The largest size over the ports becomes the
        // one capacity that all message buffers share.
        if (auto* size = lilv_port_get (plugin, lilv_plugin_get_port_by_index (plugin, i), minimumSize))
        {
            atomCapacity = std::max (atomCapacity, lilv_node_as_int (size));
            lilv_node_free (size);
        }
    }

    // Rounded up to whole 8-byte words, because the buffers are vectors of uint64_t: 8193 becomes
    // 8200, or 1025 words, while 8192 stays as it is.
    atomCapacity = (atomCapacity + 7) / 8 * 8;

    // The features and options of a host that runs blocks of any length up to the maximum.
    mapData.map = [] (LV2_URID_Map_Handle handle, const char* u) { return static_cast<LilvHost*> (handle)->map (u); };
    // Answers null for a number that was never mapped, where the unmap method answers an empty
    // string.
    unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        const auto* self = static_cast<LilvHost*> (handle);
        return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
    };

    sequenceSize = atomCapacity;
    rate = (float) sampleRate;
    const auto intType = map (LV2_ATOM__Int);
    // Each option holds the address of a field of this host, not a copy, so the fields must have
    // their values before a plug-in is instantiated and the host must stay where it is in memory.
    // The all-zero entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    featureData = {
        { LV2_URID__map, &mapData },
        { LV2_URID__unmap, &unmapData },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    // The list given to the plug-in points at the elements of featureData, which therefore must
    // not be resized or moved afterwards; the null below ends the list.
    for (const auto& feature : featureData)
        features.push_back (&feature);

    features.push_back (nullptr);

    auto* required = lilv_plugin_get_required_features (plugin);
    // Gathers every required feature not on offer, so that one error names them all. Features the
    // plug-in only lists as optional are not checked.
    std::string missing;

    LILV_FOREACH (nodes, i, required)
    {
        const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));
        const auto provided = std::any_of (featureData.begin(), featureData.end(),
                                           [&] (const LV2_Feature& f) { return feature == f.URI; });

        if (! provided)
            missing += (missing.empty() ? "" : ", ") + feature;
    }

    lilv_nodes_free (required);

    if (! missing.empty())
        fail ("the plug-in needs features this host does not provide: " + missing);
}

LilvHost::~LilvHost()
{
    // Frees the plug-in's description with the world. Instances keep a reference to this host, so
    // they must be destroyed before it.
    lilv_world_free (world);
}

// Numbers count from 1, since 0 means "no URID" in LV2, and a URI's number is its place in uris
// plus one: the first URI gets 1 and sits at uris[0]. A URI seen before keeps its number, because
// emplace adds nothing then.
LV2_URID LilvHost::map (const std::string& uri)
{
    const auto [position, added] = urids.emplace (uri, (LV2_URID) uris.size() + 1);

    if (added)
        uris.push_back (uri);

    return position->second;
}

std::string LilvHost::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
}

std::unique_ptr<LilvHost::Instance> LilvHost::instantiate()
{
    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        fail ("the plug-in did not instantiate");

    try
    {
        return std::make_unique<Instance> (*this, instance);
    }
    catch (...)
    {
        // When the constructor throws, the Instance's destructor does not run, so the lilv
        // instance has to be freed here.
        lilv_instance_free (instance);
        throw;
    }
}

//==============================================================================
LilvHost::Instance::Instance (LilvHost& h, LilvInstance* i)
    : host (h)
    , instance (i)
{
    auto* world = host.world;
    const auto* plugin = host.plugin;
    const Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    const Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    const Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    const Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    const Node reportsLatency (lilv_new_uri (world, LV2_CORE__reportsLatency));
    const Node designationPredicate (lilv_new_uri (world, LV2_CORE__designation));
    const Node latencyDesignation (lilv_new_uri (world, LV2_CORE__latency));
    const Node enabledDesignation (lilv_new_uri (world, LV2_CORE__enabled));
    const Node optional (lilv_new_uri (world, LV2_CORE__connectionOptional));

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts);
    // Indexed by port number; lilv gives NaN for a port without a default, which the loop below
    // turns into 0.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            (isInput ? audioInputs : audioOutputs)
                .push_back ({ index, std::vector<float> ((size_t) host.maxBlockLength) });
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            (isInput ? atomInputs : atomOutputs)
                .push_back ({ index, std::vector<uint64_t> ((size_t) host.atomCapacity / 8) });
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // An input control a host does not set (enabled, free-wheeling) stays at its default.
            controls.push_back ({ index, std::isnan (defaults[index]) ? 0.0f : defaults[index] });

            // Holds null for a port without a designation, which compares unequal to the
            // designations looked for here.
            const Node designation (lilv_port_get (plugin, port, designationPredicate));

            // A plug-in may mark its latency output by the port property or by the designation, so
            // either is accepted. The position kept is the one in controls, not the port number.
            if (! isInput && (lilv_port_has_property (plugin, port, reportsLatency) ||
                              lilv_node_equals (designation, latencyDesignation)))
                latencyControl = (int) controls.size() - 1;

            if (isInput && lilv_node_equals (designation, enabledDesignation))
                enabledControl = (int) controls.size() - 1;

            // Maps the symbol to the place in controls, which differs from the port number: if
            // ports 0 to 3 carry audio and port 4 is the first control, its place is 0. Output
            // controls are left out, so setControl and getControl refuse them.
            if (isInput)
                inputControls[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = controls.size() - 1;
        }
        else if (! lilv_port_has_property (plugin, port, optional))
        {
            // Reached only by a port that is neither audio, message nor control and that the
            // plug-in does not mark as optional to connect; an optional one is passed over.
            fail ("port " + std::string (lilv_node_as_string (lilv_port_get_symbol (plugin, port))) +
                  " is of a kind this host cannot connect");
        }
    }

    // Connecting waits until all ports are sorted, because growing the lists could move what the
    // plug-in has been given the address of. From here on the lists and their buffers must keep
    // their size.
    for (auto& [index, samples] : audioInputs)
        lilv_instance_connect_port (instance, index, samples.data());

    for (auto& [index, samples] : audioOutputs)
        lilv_instance_connect_port (instance, index, samples.data());

    for (auto* buffers : { &atomInputs, &atomOutputs })
        for (auto& buffer : *buffers)
            lilv_instance_connect_port (instance, buffer.index, buffer.words.data());

    // The plug-in is given the address of the value inside controls itself, so setControl needs no
    // further call to reach it, and what the plug-in writes to an output is read from the same
    // place.
    for (auto& [index, value] : controls)
        lilv_instance_connect_port (instance, index, &value);

    lv2_atom_forge_init (&forge, &host.mapData);
    lilv_instance_activate (instance);
}

LilvHost::Instance::~Instance()
{
    // LV2 requires an activated instance to be deactivated before it is cleaned up.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

// Writes the value the plug-in will read in its next run, without checking it against the port's
// range.
void LilvHost::Instance::setControl (const std::string& symbol, float value)
{
    const auto found = inputControls.find (symbol);

    if (found == inputControls.end())
        fail ("no input control port " + symbol);

    controls[found->second].second = value;
}

float LilvHost::Instance::getControl (const std::string& symbol) const
{
    const auto found = inputControls.find (symbol);

    if (found == inputControls.end())
        fail ("no input control port " + symbol);

    return controls[found->second].second;
}

// Queues a patch:Set for the start of the next block. Setting the same property twice sends both
// messages in the order of the calls.
void LilvHost::Instance::setParameter (const std::string& propertyUri, float value)
{
    pendingMessages.push_back ({ host.map (propertyUri), value });
}

// Every following block then tells the song's position. The position counts from the instance's
// first sample, not from this call, and a tempo of zero or less stops the messages.
void LilvHost::Instance::playSong (double beatsPerMinute, bool wholeBeatsOnly)
{
    songTempo = beatsPerMinute;
    songInWholeBeats = wholeBeatsOnly;
}

// The frame is the offset into the next block. Events are written in the order they were queued,
// so they should be queued with frames that do not go down.
void LilvHost::Instance::sendMidi (uint32_t frame, std::vector<uint8_t> bytes)
{
    pendingMidi.push_back ({ frame, std::move (bytes) });
}

// Builds one sequence from the start of the buffer: parameter messages, then the song position,
// both at frame 0, then the MIDI events. Keeping this order keeps the sequence in time order.
// Without messages it is a valid but empty sequence.
void LilvHost::Instance::writeInputSequence (AtomBuffer& buffer, bool withMessages)
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.words.data()),
                               buffer.words.size() * sizeof (uint64_t));
    LV2_Atom_Forge_Frame sequence;
    // The forge returns 0 when the buffer has no room left. Each later write is joined to this
    // with &&, so after one failure nothing more is written and the check at the end reports it.
    auto written = lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    if (withMessages)
    {
        const auto set = host.map (LV2_PATCH__Set), property = host.map (LV2_PATCH__property),
                   value = host.map (LV2_PATCH__value);

        for (const auto& [parameter, number] : pendingMessages)
        {
            LV2_Atom_Forge_Frame object;
            written = written && lv2_atom_forge_frame_time (&forge, 0);
            written = written && lv2_atom_forge_object (&forge, &object, 0, set);
            written = written && lv2_atom_forge_key (&forge, property) && lv2_atom_forge_urid (&forge, parameter);
            written = written && lv2_atom_forge_key (&forge, value) && lv2_atom_forge_float (&forge, number);

            // The forge keeps the address of this local frame until it is popped, so the object
            // must be closed before the frame goes out of scope and before the next event begins.
            if (written)
                lv2_atom_forge_pop (&forge, &object);
        }
    }

    if (withMessages && songTempo > 0.0)
    {
        // The position at the block's first sample: at 48000 Hz and 120 beats a minute, 24064
        // samples are 0.50133 s or 1.00267 beats, told as 1 when only whole beats are wanted.
        const auto beat = (double) samplesPlayed / host.sampleRate * songTempo / 60.0;
        LV2_Atom_Forge_Frame object;
        written = written && lv2_atom_forge_frame_time (&forge, 0);
        written = written && lv2_atom_forge_object (&forge, &object, 0, host.map (LV2_TIME__Position));
        written = written && lv2_atom_forge_key (&forge, host.map (LV2_TIME__beat)) &&
                  lv2_atom_forge_double (&forge, songInWholeBeats ? std::floor (beat) : beat);
        written =
            written && lv2_atom_forge_key (&forge, host.map (LV2_TIME__beatUnit)) && lv2_atom_forge_int (&forge, 4);
        written = written && lv2_atom_forge_key (&forge, host.map (LV2_TIME__beatsPerBar)) &&
                  lv2_atom_forge_float (&forge, 4.0f);
        written = written && lv2_atom_forge_key (&forge, host.map (LV2_TIME__beatsPerMinute)) &&
                  lv2_atom_forge_float (&forge, (float) songTempo);
        written =
            written && lv2_atom_forge_key (&forge, host.map (LV2_TIME__speed)) && lv2_atom_forge_float (&forge, 1.0f);

        if (written)
            lv2_atom_forge_pop (&forge, &object);
    }

    if (withMessages)
    {
        const auto midiEvent = host.map (LV2_MIDI__MidiEvent);

        for (const auto& [frame, bytes] : pendingMidi)
        {
            written = written && lv2_atom_forge_frame_time (&forge, frame);
            // Writes only the header with the size and type; the raw bytes follow, and the forge
            // pads them to the 8-byte boundary where the next event must start.
            written = written && lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), midiEvent);
            written = written && lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size());
        }
    }

    // One check for everything above, the song position and MIDI included.
    if (! written)
        fail ("the parameter messages do not fit into the plug-in's message port");

    lv2_atom_forge_pop (&forge, &sequence);
}

void LilvHost::Instance::run (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (numSamples < 1 || numSamples > host.maxBlockLength)
        fail ("a block of " + std::to_string (numSamples) + " samples, outside 1 to " +
              std::to_string (host.maxBlockLength));

    // The messages go to the first message input (the plug-in's control port); any other
    // message input gets an empty sequence.
    for (size_t i = 0; i < atomInputs.size(); ++i)
        writeInputSequence (atomInputs[i], i == 0);

    // Emptied once written, so that each message reaches the plug-in with one block only.
    pendingMessages.clear();
    pendingMidi.clear();

    // An output sequence tells the plug-in how much room it has.
    for (auto& buffer : atomOutputs)
    {
        // Set again before every run, since the plug-in overwrites this header with its own
        // sequence. The size leaves out the header: a buffer of 8192 bytes offers 8184.
        buffer.atom()->type = host.map (LV2_ATOM__Chunk);
        buffer.atom()->size = (uint32_t) (buffer.words.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    }

    // The caller must pass a channel for each audio port of the plug-in. As the plug-in works on
    // the instance's own buffers, inputs and outputs may be the same memory.
    for (size_t ch = 0; ch < audioInputs.size(); ++ch)
        std::copy (inputs[ch], inputs[ch] + numSamples, audioInputs[ch].second.begin());

    lilv_instance_run (instance, (uint32_t) numSamples);
    // Counted after the run, so the song position written for a block is that of its start.
    samplesPlayed += numSamples;

    for (size_t ch = 0; ch < audioOutputs.size(); ++ch)
        std::copy (audioOutputs[ch].second.begin(), audioOutputs[ch].second.begin() + numSamples, outputs[ch]);

    for (auto& buffer : atomOutputs)
    {
        const auto* atom = buffer.atom();

        // A plug-in that leaves the port untouched still shows the Chunk type set above and fails
        // here, as does one whose stated size reaches past the buffer.
        if (atom->type != host.map (LV2_ATOM__Sequence) ||
            sizeof (LV2_Atom) + atom->size > buffer.words.size() * sizeof (uint64_t))
            fail ("the plug-in wrote no well-formed sequence to its message output");
    }
}

// The port says "enabled", the opposite of bypassed, hence 0 for bypassed and 1 for playing. It
// takes effect with the next run.
void LilvHost::Instance::setBypassed (bool bypassed)
{
    if (enabledControl < 0)
        fail ("the plug-in has no enabled port to bypass it with");

    controls[(size_t) enabledControl].second = bypassed ? 0.0f : 1.0f;
}

// Gives -1 when the plug-in has no latency port. Otherwise it reads what the port holds now, which
// is its default until the plug-in writes to it, rounded because ports carry floats.
int LilvHost::Instance::getLatency() const
{
    return latencyControl < 0 ? -1 : (int) std::lround (controls[(size_t) latencyControl].second);
}

// Requires both functions, so save and restore can call them without a check of their own.
const LV2_State_Interface& LilvHost::Instance::stateInterface() const
{
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr || state->save == nullptr || state->restore == nullptr)
        fail ("the plug-in has no state interface");

    return *state;
}

Lv2SavedState LilvHost::Instance::save()
{
    struct Context
    {
        LilvHost& host;
        Lv2SavedState state;
    } context { host, {} };

    // Captures nothing, so that it converts to the plain C function pointer LV2 expects; the
    // context travels through the handle instead. The bytes are copied, and the numbers for key
    // and type become URIs, since another host may number them differently.
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                           uint32_t flags) -> LV2_State_Status
    {
        auto& c = *static_cast<Context*> (handle);
        c.state.properties[c.host.unmap (key)] = { c.host.unmap (type), flags,
                                                   std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    };

    const auto status = stateInterface().save (lilv_instance_get_handle (instance), store, &context,
                                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features.data());

    if (status != LV2_STATE_SUCCESS)
        fail ("the plug-in did not save its state (status " + std::to_string (status) + ")");

    // A host keeps the parameters that are ports beside the state, as lilv's own states do;
    // the host's bypass is the host's, not the plug-in's.
    for (const auto& [symbol, place] : inputControls)
        if ((int) place != enabledControl)
            context.state.ports[symbol] = controls[place].second;

    return context.state;
}

// Sets the ports first, then lets the plug-in fetch its properties. The plug-in's status is
// returned rather than thrown, unlike in save, so the caller must look at it.
LV2_State_Status LilvHost::Instance::restore (const Lv2SavedState& state)
{
    // Port symbols the plug-in does not have are skipped; setControl would throw on them.
    for (const auto& [symbol, value] : state.ports)
        if (inputControls.count (symbol) > 0)
            setControl (symbol, value);

    struct Context
    {
        LilvHost& host;
        const Lv2SavedState& state;
    } context { host, state };

    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void*
    {
        auto& c = *static_cast<Context*> (handle);
        const auto found = c.state.properties.find (c.host.unmap (key));

        // Null tells the plug-in that the state has no such property.
        if (found == c.state.properties.end())
            return nullptr;

        *size = found->second.bytes.size();
        *type = c.host.map (found->second.type);
        *flags = found->second.flags;
        // Points into the caller's state without a copy, which holds because the state outlives
        // the restore call.
        return found->second.bytes.data();
    };

    return stateInterface().restore (lilv_instance_get_handle (instance), retrieve, &context,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features.data());
}
// Gives one line a preset, its URI, a space and its label, sorted so that the order does not
// depend on lilv's. A preset without a label still gets its line, ending in the space.
std::vector<std::string> LilvHost::listPresets() const
{
    const Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    const Node labelPredicate (lilv_new_uri (world, LILV_NS_RDFS "label"));
    auto* related = lilv_plugin_get_related (plugin, presetClass);
    std::vector<std::string> lines;

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // Loads the preset's own data, which may lie in a separate file of the bundle; the label
        // cannot be found before that.
        lilv_world_load_resource (world, preset);
        auto* labels = lilv_world_find_nodes (world, preset, labelPredicate, nullptr);
        const auto* label = labels != nullptr ? lilv_nodes_get_first (labels) : nullptr;
        lines.push_back (std::string (lilv_node_as_uri (preset)) + " " + (label ? lilv_node_as_string (label) : ""));
        lilv_nodes_free (labels);
    }

    lilv_nodes_free (related);
    std::sort (lines.begin(), lines.end());
    return lines;
}

// Applies a preset in two ways at once: lilv hands its port values to setValue, and its properties
// to the plug-in's state interface.
void LilvHost::Instance::restorePreset (const std::string& presetUri)
{
    const Node preset (lilv_new_uri (host.world, presetUri.c_str()));
    lilv_world_load_resource (host.world, preset);
    auto* state = lilv_state_new_from_world (host.world, &host.mapData, preset);

    if (state == nullptr)
        fail ("no preset " + presetUri + " in the bundle");

    // The preset's port values go to the ports, as a host applies them.
    const auto setValue = [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<Instance*> (data);

        // Takes only values that are exactly one float and belong to a known input; others are
        // ignored. Checking the symbol first also keeps setControl from throwing through lilv's C
        // code.
        if (type == self.host.map (LV2_ATOM__Float) && size == sizeof (float) && self.inputControls.count (symbol) > 0)
            self.setControl (symbol, *static_cast<const float*> (value));
    };

    lilv_state_restore (state, instance, setValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                        host.features.data());
    lilv_state_free (state);
}
} // namespace dravik
