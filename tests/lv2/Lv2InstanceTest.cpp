// The LV2 wrapper's own behaviour, called as a host calls it: control ports that set the
// parameters (held to their range, a non-finite value ignored), blocks of any length without
// allocating, the song's position from time:Position objects, and the state beside the ports,
// including a state saved by 0.3.x.

#include <gtest/gtest.h>

#include "lv2/Lv2Features.h"
#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Transport.h"
#include "plugin/ParameterIds.h"
#include "support/AudioThreadProbe.h"
#include "support/Signals.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cmath>
#include <map>
#include <string>

namespace
{
namespace ids = dravik::ids;
using dravik::Lv2Instance;
using dravik::Lv2Transport;
constexpr double rate = 48000.0;

/** The host's side: a URID map, the features, and every port's memory. */
struct Host
{
    explicit Host (int bound = 0)
        : boundValue (bound)
    {
        options[0] = { LV2_OPTIONS_INSTANCE, 0,          map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       map (LV2_ATOM__Int),  &boundValue };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        featureList = { &mapFeature, bound > 0 ? &optionsFeature : nullptr, nullptr };
    }

    /** Offers the port change request feature to the instances made from here on; the requests
        are kept in `requested`. */
    void offerPortChangeRequests() { featureList.insert (featureList.begin(), &changeRequestFeature); }

    std::unique_ptr<Lv2Instance> instantiate (bool connectEverything = true)
    {
        auto instance = Lv2Instance::create (rate, featureList.data());

        if (instance == nullptr)
            return instance;

        instance->connectPort (dravik::lv2::inputLeft, in[0].data());
        instance->connectPort (dravik::lv2::inputRight, in[1].data());
        instance->connectPort (dravik::lv2::outputLeft, out[0].data());
        instance->connectPort (dravik::lv2::outputRight, out[1].data());

        if (connectEverything)
        {
            instance->connectPort (dravik::lv2::events, sequence.data());
            instance->connectPort (dravik::lv2::enabled, &enabled);
            instance->connectPort (dravik::lv2::latency, &latency);
            instance->connectPort (dravik::lv2::pedal, &pedal);
            instance->connectPort (dravik::lv2::notify, notify.data());
            instance->connectPort (dravik::lv2::songTempo, &songTempo);
            instance->connectPort (dravik::lv2::songBeatsPerBar, &songBeatsPerBar);
            instance->connectPort (dravik::lv2::songSpeed, &songSpeed);

            for (size_t i = 0; i < controls.size(); ++i)
                instance->connectPort (dravik::lv2::firstParameter + (uint32_t) i, &controls[i]);
        }

        instance->activate();
        return instance;
    }

    LV2_URID map (const char* uri)
    {
        const auto found = urids.find (uri);
        return found != urids.end() ? found->second : (urids[uri] = (LV2_URID) urids.size() + 1);
    }

    float& control (const char* id) { return controls[indexOf (id)]; }

    static size_t indexOf (const char* id)
    {
        ZelmarAudioProcessor processor;
        const auto& list = processor.getParameters();

        for (size_t i = 0; i < (size_t) list.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter&> (*list[(int) i]).getParameterID() == id)
                return i;

        throw std::invalid_argument (id);
    }

    /** The events for the next run: MIDI controllers and positions at their frames. */
    void beginEvents()
    {
        lv2_atom_forge_init (&forge, &mapData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence.data()), sizeof (sequence));
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
    }

    void controller (uint32_t at, uint8_t number, uint8_t value)
    {
        lastEventOffset = forge.offset - sizeof (LV2_Atom_Sequence);
        const uint8_t bytes[] = { 0xb0, number, value };
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_atom (&forge, 3, map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes, 3);
    }

    void position (uint32_t at, double beat, double bpm, double speed = 1.0)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, map (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, beat);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) bpm);
        lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, (float) speed);
        lv2_atom_forge_pop (&forge, &object);
    }

    /** A position with its meter, as a host whose transport rolls tells it. */
    void meteredPosition (uint32_t at, double beat, double bpm, double beatsPerBar)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, map (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, beat);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) bpm);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, (float) beatsPerBar);
        lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_pop (&forge, &object);
    }

    void settings (const dravik::lv2::Lv2Settings& settings)
    {
        lastEventOffset = forge.offset - sizeof (LV2_Atom_Sequence);
        lv2_atom_forge_frame_time (&forge, 0);
        dravik::lv2::forgeSettings (forge, settingsUrids, settings);
    }

    void request()
    {
        lv2_atom_forge_frame_time (&forge, 0);
        dravik::lv2::forgeRequest (forge, settingsUrids);
    }

    void endEvents() { lv2_atom_forge_pop (&forge, &frame); }

    /** Takes cutSequenceBy bytes off the sequence's size, as a host that miscounts would. */
    void cut() { reinterpret_cast<LV2_Atom*> (sequence.data())->size -= cutSequenceBy; }

    /** The settings the plug-in told the window in its last run, if it told any. */
    std::optional<dravik::lv2::Lv2Settings> notified()
    {
        const auto* told = reinterpret_cast<const LV2_Atom_Sequence*> (notify.data());
        std::optional<dravik::lv2::Lv2Settings> found;

        LV2_ATOM_SEQUENCE_FOREACH (told, event)
        found = dravik::lv2::readSettings (event->body, settingsUrids);

        return found;
    }

    void noEvents()
    {
        beginEvents();
        endEvents();
    }

    /** Fills the inputs with noise for the next block. */
    void fill (uint32_t numSamples, unsigned seed = 3)
    {
        const auto noise = dravik::test::makeNoise ((int) numSamples, 0.4f, seed);

        for (auto& channel : in)
            std::copy (noise.begin(), noise.end(), channel.begin());
    }

    /** Fills the inputs with noise and runs a block. */
    void run (Lv2Instance& instance, uint32_t numSamples, unsigned seed = 3)
    {
        fill (numSamples, seed);
        // An output sequence tells the plug-in how much room it has.
        reinterpret_cast<LV2_Atom*> (notify.data())->size = (uint32_t) (sizeof (notify) - sizeof (LV2_Atom));
        reinterpret_cast<LV2_Atom*> (notify.data())->type = map (LV2_ATOM__Chunk);
        instance.run (numSamples);
    }

    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapData { this,
                           [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*> (h)->map (uri); } };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    int32_t boundValue;
    LV2_Options_Option options[2];
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    std::vector<const LV2_Feature*> featureList;
    std::vector<std::pair<uint32_t, float>> requested;
    dravik::lv2::PortChangeRequest changeRequest { this, [] (void* h, uint32_t port, float value)
                                                   {
                                                       static_cast<Host*> (h)->requested.push_back ({ port, value });
                                                       return 0;
                                                   } };
    LV2_Feature changeRequestFeature { dravik::lv2::portChangeRequestUri, &changeRequest };

    static constexpr size_t longestBlock = 16384;
    std::array<std::vector<float>, 2> in { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    std::array<std::vector<float>, 2> out { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    std::array<uint64_t, 1024> sequence {};
    std::array<uint64_t, 256> notify {};
    dravik::lv2::Lv2SettingsUrids settingsUrids { mapData };
    float enabled = 1.0f, latency = -1.0f, pedal = -1.0f;
    float songTempo = 120.0f, songBeatsPerBar = 4.0f, songSpeed = 1.0f; // at their defaults, as Ardour leaves them
    std::vector<float> controls = defaults();
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame frame {};
    uint32_t lastEventOffset = 0; // where the last event written starts, after the sequence's header
    uint32_t cutSequenceBy = 0;

    static std::vector<float> defaults()
    {
        ZelmarAudioProcessor processor;
        std::vector<float> values;

        for (auto* p : processor.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
            values.push_back (ranged.convertFrom0to1 (ranged.getDefaultValue()));
        }

        return values;
    }
};

float valueOf (Lv2Instance& instance, const char* id)
{
    return instance.getProcessor().parameters.getRawParameterValue (id)->load();
}

/** A state as a host keeps it, by key URI. */
struct SavedState
{
    std::map<LV2_URID, std::pair<LV2_URID, std::string>> properties;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t)
    {
        static_cast<SavedState*> (handle)->properties[key] = { type,
                                                               std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = static_cast<SavedState*> (handle)->properties;
        const auto found = properties.find (key);

        if (found == properties.end())
            return nullptr;

        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.second.data();
    }
};

/** The whole state as 0.3.x's LV2 saved it: JUCE's base-64 text of the plug-in's state. */
SavedState oldState (Host& host, const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    const auto text = blob.toBase64Encoding();
    SavedState state;
    state.properties[host.map (dravik::lv2::oldStateKey)] = {
        host.map (LV2_ATOM__String), std::string (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1)
    };
    return state;
}
/** A state as the LV2 saves it: the plug-in's text beside the ports. */
SavedState ownState (Host& host, const char* xml)
{
    SavedState state;
    state.properties[host.map (dravik::lv2::stateKey)] = { host.map (LV2_ATOM__String), std::string (xml) + '\0' };
    return state;
}
} // namespace

//==============================================================================
TEST (Lv2Instance, APortSetsItsParameterHeldToItsRangeAndANonNumberChangesNothing)
{
    // The port holds `before` for a block, then `portValue`. A non-number leaves what the port
    // gave before, which is not the parameter's default.
    struct Case
    {
        const char* id;
        float before, portValue, expected;
    };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { ids::output, 0.0f, -6.5f, -6.5f },
        { ids::output, 0.0f, 100.0f, 12.0f },
        { ids::wahLow, 500.0f, -1.0e30f, 50.0f },
        { ids::mode, 0.0f, 2.0f, 2.0f },
        { ids::mode, 0.0f, 2.6f, 3.0f },
        { ids::invert, 0.0f, 1.0f, 1.0f },
        { ids::lfoSync, 0.0f, 4.0f, 4.0f },
        { ids::output, -6.5f, nan, -6.5f },
        { ids::output, -6.5f, std::numeric_limits<float>::infinity(), -6.5f },
        { ids::mode, 3.0f, -nan, 3.0f },
    };

    for (const auto& c : cases)
    {
        Host host;
        auto instance = host.instantiate();
        host.noEvents();
        host.control (c.id) = c.before;
        host.run (*instance, 64);
        host.control (c.id) = c.portValue;
        host.run (*instance, 64);

        EXPECT_EQ (valueOf (*instance, c.id), c.expected) << c.id << " at " << c.portValue << " after " << c.before;
        EXPECT_EQ (host.latency, 15.0f);
    }
}

// Only a port that moves sets its parameter: a state or a MIDI pedal that set it stays until then.
// A host opening a project restores into an instance that has played nothing yet, its ports at
// their defaults; one that loads a project into a running instance has played blocks before.
TEST (Lv2Instance, AStateOf03PlaysUntilAPortMovesWhichThenTakesOver)
{
    for (const bool playedBefore : { false, true })
    {
        const auto when = playedBefore ? "restored into a running instance" : "restored before the first block";
        Host host;
        auto instance = host.instantiate();
        host.noEvents();

        if (playedBefore)
            host.run (*instance, 64);

        auto state = oldState (host, "<PARAMETERS pedal_cc=\"4\" window_zoom=\"150\"><PARAM id=\"mode\" value=\"2\"/>"
                                     "<PARAM id=\"output\" value=\"-3\"/></PARAMETERS>");
        ASSERT_EQ (instance->restore (SavedState::retrieve, &state), LV2_STATE_SUCCESS);

        for (int block = 0; block < 3; ++block)
            host.run (*instance, 64);

        EXPECT_EQ (valueOf (*instance, ids::mode), 2.0f) << when << ": the ports sit at their defaults";
        EXPECT_EQ (valueOf (*instance, ids::output), -3.0f) << when;
        EXPECT_EQ (instance->getProcessor().getMidiPedal().getController(), 4) << when;
        EXPECT_EQ (instance->getProcessor().getWindowZoom(), 150) << when;

        host.control (ids::output) = 1.5f;
        host.run (*instance, 64);
        EXPECT_EQ (valueOf (*instance, ids::output), 1.5f) << when;
        EXPECT_EQ (valueOf (*instance, ids::mode), 2.0f) << when << ": the other ports have not moved";
    }
}

// A preset after a state of 0.3.x sets every parameter it gives, also one whose value is its
// port's default (Mode Kingston, Glow 0), whichever the host does first: set the preset's port
// values or restore its state.
TEST (Lv2Instance, APresetAfterAStateOf03SetsEveryParameterItGives)
{
    for (const bool portsFirst : { true, false })
    {
        const auto order = portsFirst ? "ports, then the preset's state" : "the preset's state, then its ports";
        Host host;
        auto instance = host.instantiate();
        host.noEvents();

        auto project = oldState (host, "<PARAMETERS><PARAM id=\"mode\" value=\"2\"/><PARAM id=\"elec_glow\" "
                                       "value=\"0.7\"/><PARAM id=\"output\" value=\"-3\"/></PARAMETERS>");
        ASSERT_EQ (instance->restore (SavedState::retrieve, &project), LV2_STATE_SUCCESS);
        host.run (*instance, 64);
        ASSERT_EQ (valueOf (*instance, ids::mode), 2.0f);

        auto preset = ownState (host, "<PARAMETERS preset=\"Kingston Straight\"/>");
        const auto setPorts = [&host]
        {
            host.control (ids::mode) = 0.0f;
            host.control (ids::elecGlow) = 0.0f;
            host.control (ids::output) = 0.0f;
        };

        if (portsFirst)
            setPorts();
        ASSERT_EQ (instance->restore (SavedState::retrieve, &preset), LV2_STATE_SUCCESS);
        if (! portsFirst)
            setPorts();

        host.run (*instance, 64);
        EXPECT_EQ (valueOf (*instance, ids::mode), 0.0f) << order;
        EXPECT_EQ (valueOf (*instance, ids::elecGlow), 0.0f) << order;
        EXPECT_EQ (valueOf (*instance, ids::output), 0.0f) << order;
    }
}

TEST (Lv2Instance, ItsStateKeepsWhatPortsCannotAndLeavesTheParametersToThePorts)
{
    Host host;
    auto first = host.instantiate();
    host.noEvents();
    first->getProcessor().getMidiPedal().setController (7);
    first->getProcessor().setWindowZoom (125);
    host.control (ids::output) = -2.0f;
    host.run (*first, 64);

    SavedState state;
    ASSERT_EQ (first->save (SavedState::store, &state), LV2_STATE_SUCCESS);
    ASSERT_EQ (state.properties.count (host.map (dravik::lv2::stateKey)), 1u);
    const auto text = state.properties[host.map (dravik::lv2::stateKey)].second;
    EXPECT_EQ (text.find ("PARAM "), std::string::npos) << text;

    // A fresh instance whose ports the host has set differently from what the state was saved with.
    Host other;
    auto second = other.instantiate();
    other.noEvents();
    other.control (ids::output) = 4.0f;
    other.run (*second, 64);
    ASSERT_EQ (second->restore (SavedState::retrieve, &state), LV2_STATE_SUCCESS);
    other.run (*second, 64);

    EXPECT_EQ (second->getProcessor().getMidiPedal().getController(), 7);
    EXPECT_EQ (second->getProcessor().getWindowZoom(), 125);
    EXPECT_EQ (valueOf (*second, ids::output), 4.0f) << "the port, not the state";
}

// A host that prepares by saving the instance, making a new one and restoring the state into it
// (as JUCE's hosting and REAPER do when the rate changes), before any block has run and after
// setting the ports: the ports it set play from the first block, the rest keep the state's values.
TEST (Lv2Instance, PortsSetBeforeTheFirstBlockOutweighAStateSavedBeforeAnyBlock)
{
    Host host;
    auto first = host.instantiate();
    first->getProcessor().parameters.getParameter (ids::mode)->setValueNotifyingHost (1.0f);

    SavedState state;
    ASSERT_EQ (first->save (SavedState::store, &state), LV2_STATE_SUCCESS);

    auto second = host.instantiate();
    ASSERT_EQ (second->restore (SavedState::retrieve, &state), LV2_STATE_SUCCESS);
    host.noEvents();
    host.control (ids::output) = -3.0f;
    host.run (*second, 64);

    EXPECT_EQ (valueOf (*second, ids::output), -3.0f) << "the port the host set";
    EXPECT_EQ (valueOf (*second, ids::mode), 3.0f) << "the state's, its port at its default";
}

TEST (Lv2Instance, BadStatesChangeNothing)
{
    Host host;
    const auto text = [&host] (const std::string& bytes, const char* type = LV2_ATOM__String)
    {
        SavedState state;
        state.properties[host.map (dravik::lv2::stateKey)] = { host.map (type), bytes };
        return state;
    };

    std::string huge (3 << 20, 'x');
    huge = "<PARAMETERS pedal_cc=\"9\" a=\"" + huge + "\"/>";
    // Each refused by the one check named, and by nothing before it: a whole element otherwise.
    struct Case
    {
        const char* refusedBy;
        std::string bytes;
    };
    const Case cases[] = {
        { "being empty", "" },
        { "being cut short", "<PARAMETERS pedal_cc=\"9\"" },
        { "not being UTF-8", "<PARAMETERS pedal_cc=\"9\" name=\"\xff\xfe\"/>" },
        { "declaring a document type", "<!DOCTYPE a [<!ENTITY a \"&a;\">]><PARAMETERS pedal_cc=\"9\"/>" },
        { "another root", "<Other pedal_cc=\"9\"/>" },
        { "its size", huge },
    };

    for (const auto& c : cases)
    {
        auto instance = host.instantiate();
        host.noEvents();
        host.run (*instance, 32);
        auto state = text (c.bytes);
        instance->restore (SavedState::retrieve, &state);
        EXPECT_EQ (instance->getProcessor().getMidiPedal().getController(), 11) << "refused by " << c.refusedBy;

        auto chunk = text ("<PARAMETERS pedal_cc=\"9\"/>", LV2_ATOM__Chunk);
        EXPECT_EQ (instance->restore (SavedState::retrieve, &chunk), LV2_STATE_ERR_BAD_TYPE);
    }

    // States of 0.3.x that are none: cut short, not base 64 at all (bytes beyond ASCII), or
    // telling a size before the dot that its text cannot hold, which the framework's reader
    // would have reserved as told (a negative one, all the memory there is).
    using Doctor = std::string (*) (const std::string&);
    const std::pair<const char*, Doctor> oldCases[] = {
        { "cut short", [] (const std::string& b) { return b.substr (0, b.size() / 2); } },
        { "beyond ASCII", [] (const std::string& b) { return "\x9d\x31\xff" + b; } },
        { "a size beyond its text", [] (const std::string& b) { return "99999999" + b.substr (b.find ('.')); } },
        { "a negative size", [] (const std::string& b) { return "-1" + b.substr (b.find ('.')); } },
        { "a size beyond any number",
          [] (const std::string& b) { return std::string (120, '4') + b.substr (b.find ('.')); } },
        { "no size", [] (const std::string& b) { return b.substr (b.find ('.')); } },
    };

    for (const auto& [name, doctor] : oldCases)
    {
        auto instance = host.instantiate();
        auto old = oldState (host, "<PARAMETERS pedal_cc=\"9\"><PARAM id=\"mode\" value=\"2\"/></PARAMETERS>");
        auto& bytes = old.properties.begin()->second.second;
        bytes = doctor (bytes);
        EXPECT_EQ (instance->restore (SavedState::retrieve, &old), LV2_STATE_SUCCESS) << name;
        EXPECT_EQ (valueOf (*instance, ids::mode), 0.0f) << name;
    }
}

// Blocks longer than the host's bound, or than the wrapper's chunk without one, play in
// chunks: the same samples as the same chunks handed over one by one, nothing allocated. A MIDI
// pedal's move plays from the start of the chunk it arrives in, as from the block a host hands
// over, so a block played whole instead of in chunks would sound different.
TEST (Lv2Instance, AnyBlockLengthPlaysInChunksWithoutAllocating)
{
    for (const int bound : { 64, 0 })
    {
        Host whole (bound), inChunks (bound);
        auto a = whole.instantiate();
        auto b = inChunks.instantiate();
        const int chunk = a->getMaxBlockLength();
        const int length = chunk * 2 + 37;
        ASSERT_LE (length, (int) Host::longestBlock);

        whole.noEvents();
        whole.run (*a, 0);
        whole.beginEvents();
        whole.controller ((uint32_t) chunk + 5, 11, 120);
        whole.endEvents();
        const auto noise = dravik::test::makeNoise (length, 0.4f, 3);
        std::copy (noise.begin(), noise.end(), whole.in[0].begin());
        std::copy (noise.begin(), noise.end(), whole.in[1].begin());

        const dravik::test::AudioThreadProbe probe;
        a->run ((uint32_t) length);
        EXPECT_EQ (probe.calls().allocations, 0u) << "bound " << bound;

        inChunks.noEvents();
        inChunks.run (*b, 0);
        std::vector<float> expected;
        for (int start = 0; start < length; start += chunk)
        {
            const int n = std::min (chunk, length - start);
            inChunks.beginEvents();
            if (start == chunk)
                inChunks.controller (5, 11, 120);
            inChunks.endEvents();
            std::copy (noise.begin() + start, noise.begin() + start + n, inChunks.in[0].begin());
            std::copy (noise.begin() + start, noise.begin() + start + n, inChunks.in[1].begin());
            b->run ((uint32_t) n);
            expected.insert (expected.end(), inChunks.out[0].begin(), inChunks.out[0].begin() + n);
        }

        EXPECT_TRUE (std::equal (expected.begin(), expected.end(), whole.out[0].begin())) << "bound " << bound;
    }
}

TEST (Lv2Instance, RunsWithOnlyItsAudioConnectedAndWithoutAnyFeature)
{
    Host host;
    auto instance = host.instantiate (false);
    host.run (*instance, 0);
    host.run (*instance, 256);
    EXPECT_TRUE (std::isfinite (host.out[0][255]));

    // As lilv's lv2apply runs it: no features at all, a float where the events would be.
    auto bare = Lv2Instance::create (rate, nullptr);
    ASSERT_NE (bare, nullptr);
    float notEvents = 0.0f, mode = 2.0f;
    bare->connectPort (dravik::lv2::inputLeft, host.in[0].data());
    bare->connectPort (dravik::lv2::inputRight, host.in[1].data());
    bare->connectPort (dravik::lv2::outputLeft, host.out[0].data());
    bare->connectPort (dravik::lv2::outputRight, host.out[1].data());
    bare->connectPort (dravik::lv2::events, &notEvents);
    bare->connectPort (dravik::lv2::firstParameter + (uint32_t) Host::indexOf (ids::mode), &mode);
    bare->activate();
    bare->run (1);
    EXPECT_EQ (valueOf (*bare, ids::mode), 2.0f);

    SavedState state;
    EXPECT_EQ (bare->save (SavedState::store, &state), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ (Lv2Instance::create (0.0, nullptr), nullptr);
}

// A controller in a block plays what "Pedal" set at that block plays; the meter reports it.
TEST (Lv2Instance, AMidiPedalPlaysLikeThePositionPortAndTheMeterFollows)
{
    Host byMidi, byPort;
    auto a = byMidi.instantiate();
    auto b = byPort.instantiate();

    for (int block = 0; block < 12; ++block)
    {
        byMidi.beginEvents();
        if (block == 4)
            byMidi.controller (0, 11, 102);
        byMidi.endEvents();
        byPort.noEvents();

        if (block == 4)
            byPort.control (ids::position) = 102.0f / 127.0f;

        byMidi.fill (128, (unsigned) block);
        {
            const dravik::test::AudioThreadProbe probe;
            a->run (128);
            EXPECT_EQ (probe.calls().allocations, 0u) << "block " << block;
        }
        byPort.run (*b, 128, (unsigned) block);

        ASSERT_TRUE (std::equal (byMidi.out[0].begin(), byMidi.out[0].begin() + 128, byPort.out[0].begin()))
            << "block " << block;
        EXPECT_EQ (byMidi.pedal, byPort.pedal);
    }

    EXPECT_GT (byMidi.pedal, 0.5f) << "the meter shows the pedal moved towards the toe";
}

// What a host or a window sends is read only within itself: an atom that claims more than holds
// it is not read (its bytes beyond belong to something else), and the rest of the block plays.
TEST (Lv2Instance, AnAtomIsReadOnlyWithinWhatHoldsIt)
{
    struct Case
    {
        const char* name;
        void (*write) (Host&); // the block's events, written after a well-formed settings message
    };

    const Case cases[] = {
        { "a preset name claiming more than its object holds",
          [] (Host& host)
          {
              // The name's atom says 64 bytes; its object ends after "Trap" and its padding,
              // which no longer end it, and what follows is the next event's.
              dravik::lv2::Lv2Settings named;
              named.preset = dravik::lv2::Lv2Settings::presetName ("Trap", 4);
              host.settings (named);
              auto* last = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<uint8_t*> (host.sequence.data()) +
                                                              sizeof (LV2_Atom_Sequence) + host.lastEventOffset);
              auto* property = lv2_atom_object_begin ((const LV2_Atom_Object_Body*) LV2_ATOM_BODY (&last->body));
              auto* text = static_cast<char*> (LV2_ATOM_BODY (&property->value));
              std::fill (text + 4, text + lv2_atom_pad_size (property->value.size), 'X');
              property->value.size = 64;
              host.controller (0, 1, 'G');
          } },
        { "a controller that runs past the sequence's end",
          [] (Host& host)
          {
              host.controller (0, 11, 127);
              // The controller's padding and its last two bytes lie beyond the sequence.
              host.cutSequenceBy = 5 + 2;
          } },
        { "an object too short for its type",
          [] (Host& host)
          {
              lv2_atom_forge_frame_time (&host.forge, 0);
              lv2_atom_forge_atom (&host.forge, 0, host.map (LV2_ATOM__Object));
          } },
    };

    for (const auto& c : cases)
    {
        Host host;
        auto instance = host.instantiate();

        host.beginEvents();
        dravik::lv2::Lv2Settings kept;
        kept.preset = dravik::lv2::Lv2Settings::presetName ("Kept", 4);
        host.settings (kept);
        c.write (host);
        host.endEvents();
        host.cut();

        for (int block = 0; block < 8; ++block)
        {
            host.run (*instance, 128);

            if (block == 0)
            {
                host.beginEvents();
                host.request();
                host.endEvents();
            }
        }

        const auto told = host.notified();
        ASSERT_TRUE (told.has_value()) << c.name;
        const juce::String name (told->preset->data());
        EXPECT_EQ (name, "Kept") << c.name;
        EXPECT_LT (host.pedal, 0.6f) << c.name << ": a controller beyond the sequence moved the pedal";

        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE (std::isfinite (host.out[0][(size_t) i])) << c.name;
    }
}

// A block of no samples (which a host may run) still brings its MIDI and its positions, and a
// notify port with no room for a sequence's body still gets an atom: an empty sequence.
TEST (Lv2Instance, ABlockOfNoSamplesKeepsItsEventsAndATinyNotifyPortGetsAnEmptySequence)
{
    Host withEvents, without;
    auto a = withEvents.instantiate();
    auto b = without.instantiate();

    withEvents.beginEvents();
    withEvents.controller (0, 11, 127);
    withEvents.position (0, 8.0, 100.0);
    withEvents.endEvents();
    without.noEvents();
    withEvents.run (*a, 0);
    without.run (*b, 0);

    withEvents.noEvents();
    withEvents.run (*a, 256);
    without.run (*b, 256);

    const auto position = a->getProcessor().getPlayHead()->getPosition();
    ASSERT_TRUE (position.hasValue() && position->getPpqPosition().hasValue()) << "the position was dropped";
    EXPECT_NEAR (*position->getPpqPosition(), 8.0 + 256.0 / rate * 100.0 / 60.0, 1.0e-9);
    EXPECT_EQ (*position->getBpm(), 100.0);
    EXPECT_NE (withEvents.pedal, without.pedal) << "the controller was dropped";

    // Room for the sequence's header alone, not its body.
    auto* notify = reinterpret_cast<LV2_Atom*> (withEvents.notify.data());
    notify->size = 4;
    notify->type = withEvents.map (LV2_ATOM__Chunk);
    a->run (64);
    EXPECT_EQ (notify->type, withEvents.map (LV2_ATOM__Sequence));
    EXPECT_EQ (notify->size, 0u);
}

// Where the host offers port change requests (mod-host does), its controls show what plays: the
// pedal a MIDI controller moved, and what a restored state of 0.3.x holds, each asked for once
// and never written into the input port; without the feature nothing is asked.
TEST (Lv2Instance, TheHostsControlsShowAMidiPedalsMoveAndWhatAStateOf03HoldsWhenItTakesRequests)
{
    for (const bool offered : { true, false })
    {
        Host host;
        if (offered)
            host.offerPortChangeRequests();
        auto instance = host.instantiate();
        const auto port = [] (const char* id) { return dravik::lv2::firstParameter + (uint32_t) Host::indexOf (id); };
        const auto requestsFor = [&host] (uint32_t p)
        {
            std::vector<float> values;
            for (const auto& [index, value] : host.requested)
                if (index == p)
                    values.push_back (value);
            return values;
        };

        host.beginEvents();
        host.controller (0, 11, 102);
        host.endEvents();
        host.run (*instance, 128);
        host.noEvents();
        host.run (*instance, 128);

        const auto positionRequests = requestsFor (port (ids::position));
        EXPECT_EQ (host.control (ids::position), 0.5f) << "the input port was written";

        auto state = oldState (host, "<PARAMETERS><PARAM id=\"mode\" value=\"2\"/><PARAM id=\"output\" "
                                     "value=\"-3\"/></PARAMETERS>");
        ASSERT_EQ (instance->restore (SavedState::retrieve, &state), LV2_STATE_SUCCESS);
        host.run (*instance, 128);
        host.run (*instance, 128);

        if (! offered)
        {
            EXPECT_TRUE (host.requested.empty());
            continue;
        }

        ASSERT_EQ (positionRequests.size(), 1u);
        EXPECT_NEAR (positionRequests[0], 102.0f / 127.0f, 1.0e-4f) << "(the position snaps to its steps)";
        EXPECT_EQ (requestsFor (port (ids::mode)), std::vector<float> { 2.0f });
        EXPECT_EQ (requestsFor (port (ids::output)), std::vector<float> { -3.0f });
    }
}

//==============================================================================
// Each step: the position the host sends (or none, -1) and how many samples then play.
TEST (Lv2Transport, FractionalAndWholeBeatsBothCarryTheSongOnSmoothly)
{
    constexpr double bpm = 120.0;
    constexpr int block = 1000; // a beat is 24000 samples at 120 BPM
    const auto beatsPerBlock = block * bpm / 60.0 / rate;

    struct Case
    {
        const char* what;
        bool wholeBeatsOnly;
    };

    for (const auto& c : { Case { "fractional beats", false }, Case { "whole beats only", true } })
    {
        Lv2Transport transport;
        transport.prepare (rate);

        for (int b = 0; b < 100; ++b)
        {
            const auto beat = 3.0 + b * beatsPerBlock;
            Lv2Transport::Position position;
            position.beat = c.wholeBeatsOnly ? std::floor (beat) : beat;
            position.beatsPerMinute = bpm;
            position.speed = 1.0;
            transport.update (position);

            ASSERT_NEAR (*transport.getQuarterNotes(), beat, 1.0e-9) << c.what << ", block " << b;
            transport.advance (block);
        }
    }
}

TEST (Lv2Transport, TakesJumpsTempoChangesAndOtherBeatUnits)
{
    Lv2Transport transport;
    transport.prepare (rate);

    Lv2Transport::Position position;
    position.bar = 4.0;
    position.barBeat = 1.5;
    position.beatsPerBar = 6.0;
    position.beatUnit = 8.0;
    position.beatsPerMinute = 180.0;
    position.speed = 1.0;
    transport.update (position);

    // 25.5 eighths are 12.75 quarter notes; 180 eighths a minute are 90 quarters.
    EXPECT_DOUBLE_EQ (*transport.getQuarterNotes(), 12.75);
    EXPECT_DOUBLE_EQ (*transport.getPosition()->getBpm(), 90.0);
    EXPECT_TRUE (transport.getPosition()->getIsPlaying());

    // A loop back to an earlier whole bar is taken, though it is a whole beat.
    Lv2Transport::Position loop;
    loop.bar = 1.0;
    loop.barBeat = 0.0;
    transport.update (loop);
    EXPECT_DOUBLE_EQ (*transport.getQuarterNotes(), 3.0);

    Lv2Transport::Position stopped;
    stopped.speed = 0.0;
    transport.update (stopped);
    transport.advance (48000);
    EXPECT_DOUBLE_EQ (*transport.getQuarterNotes(), 3.0);
    EXPECT_FALSE (transport.getPosition()->getIsPlaying());

    Lv2Transport::Position garbled;
    garbled.beat = std::numeric_limits<double>::quiet_NaN();
    garbled.beatsPerMinute = -5.0;
    transport.update (garbled);
    EXPECT_DOUBLE_EQ (*transport.getQuarterNotes(), 3.0);
    EXPECT_DOUBLE_EQ (*transport.getPosition()->getBpm(), 90.0);
}

// A host that sends the bar and the beat within it beside time:beat means the bar and the beat
// within it, whatever time:beat says (mod-host sends the beat within the bar there).
TEST (Lv2Transport, TheBarAndTheBeatWithinItAreThePositionWhenAHostSendsBoth)
{
    struct Case
    {
        const char* what;
        std::optional<double> bar, barBeat, beat;
        double quarterNotes;
    };
    const Case cases[] = {
        { "mod-host rolling: time:beat within the bar", 5.0, 0.09, 0.09, 20.09 },
        { "mod-host at a bar line", 5.0, 0.0, 0.0, 20.0 },
        { "all three agreeing", 2.0, 1.5, 9.5, 9.5 },
        { "time:beat alone", std::nullopt, std::nullopt, 7.25, 7.25 },
        { "the bar without the beat within it", 3.0, std::nullopt, 6.5, 6.5 },
    };

    for (const auto& c : cases)
    {
        Lv2Transport transport;
        transport.prepare (rate);
        Lv2Transport::Position position;
        position.bar = c.bar;
        position.barBeat = c.barBeat;
        position.beat = c.beat;
        position.beatsPerBar = 4.0;
        position.beatsPerMinute = 120.0;
        position.speed = 1.0;
        transport.update (position);

        EXPECT_DOUBLE_EQ (*transport.getQuarterNotes(), c.quarterNotes) << c.what;
    }
}

// A host that tells whole beats only, and only when the transport changes: a relocation to the
// start of the beat the song is in is taken, not mistaken for the beat the song is still in.
TEST (Lv2Transport, AWholeBeatHostRelocatedWithinTheBeatItIsInIsFollowed)
{
    struct Case
    {
        const char* what;
        int blocksBefore; // blocks played since the host last told, or 0 for told every block
        double told, expected;
    };
    // At 120 BPM a block of 1100 samples is 11/240 of a beat; the song starts at beat 4, and in
    // the 22nd block it crosses into beat 5.
    constexpr double beatsPerBlock = 11.0 / 240.0;
    const Case cases[] = {
        { "relocated to the start of the beat it is in", 17, 4.0, 4.0 },
        { "relocated to the next beat", 17, 5.0, 5.0 },
        { "relocated back a beat", 30, 4.0, 4.0 },
        { "the next beat, told every block as it comes", 0, 5.0, 4.0 + 22 * beatsPerBlock },
    };

    for (const auto& c : cases)
    {
        Lv2Transport transport;
        transport.prepare (rate);

        const auto tell = [&transport] (double beat)
        {
            Lv2Transport::Position position;
            position.beat = beat;
            position.beatsPerMinute = 120.0;
            position.speed = 1.0;
            transport.update (position);
        };
        const auto play = [&transport]
        {
            transport.advance (1100);
            transport.nextBlock();
        };

        tell (4.0);
        play();

        for (int b = 1; b < (c.blocksBefore == 0 ? 22 : c.blocksBefore); ++b)
        {
            // Told every block: beat 4 until the song is in beat 5.
            if (c.blocksBefore == 0)
                tell (4.0);

            play();
        }

        tell (c.told);
        EXPECT_NEAR (*transport.getQuarterNotes(), c.expected, 1.0e-9) << c.what;
    }
}

// mod-host keeps the ports designated for the song's tempo, meter and speed current every block,
// and tells no position when its transport is stopped: the synced LFO follows the ports. A host
// that leaves those ports at their defaults and tells time:Position is followed by its position.
TEST (Lv2Instance, TheSongsPortsGiveTheTempoAndMeterWhereNoPositionDoes)
{
    struct Case
    {
        const char* host;
        bool tellsPositions;
        float tempo, beatsPerBar;
        double bpm;
        int numerator;
    };
    const Case cases[] = {
        { "a stopped pedalboard whose tempo changes", false, 90.0f, 3.0f, 90.0, 3 },
        { "a host telling positions, its ports left at their defaults", true, 120.0f, 4.0f, 140.0, 6 },
    };

    for (const auto& c : cases)
    {
        Host host;
        auto instance = host.instantiate();
        host.songSpeed = 0.0f;
        host.noEvents();
        host.run (*instance, 128);

        for (int block = 0; block < 4; ++block)
        {
            host.songTempo = c.tempo;
            host.songBeatsPerBar = c.beatsPerBar;
            host.beginEvents();
            if (c.tellsPositions)
                host.meteredPosition (0, 8.0 + block, 140.0, 6.0);
            host.endEvents();
            host.run (*instance, 128);
        }

        const auto position = instance->getProcessor().getPlayHead()->getPosition();
        ASSERT_TRUE (position.hasValue() && position->getBpm().hasValue()) << c.host << ": no tempo";
        EXPECT_EQ (*position->getBpm(), c.bpm) << c.host;
        EXPECT_EQ (position->getTimeSignature()->numerator, c.numerator) << c.host;
    }
}

// A preset's name travels in a buffer of fixed size: a longer one is cut at a character's start,
// never inside one, and a name with no end ends at the buffer's.
TEST (Lv2Settings, APresetNameTooLongIsCutAtACharactersStart)
{
    using dravik::lv2::Lv2Settings;
    juce::String accents;
    for (int i = 0; i < 100; ++i)
        accents << juce::String::fromUTF8 ("\xc3\xa9"); // é, two bytes

    const std::string noEnd (300, 'x');

    struct Case
    {
        const char* what;
        std::string utf8;
        size_t expectedBytes;
    };
    const Case cases[] = {
        { "a short name", "Glow Lead", 9 },
        { "two-byte characters past the end", accents.toStdString(), 126 },
        { "a name without its end", noEnd, 127 },
        { "nothing", "", 0 },
    };

    for (const auto& c : cases)
    {
        const auto name = Lv2Settings::presetName (c.utf8.data(), c.utf8.size());
        const auto bytes = strnlen (name.data(), name.size());
        EXPECT_EQ (bytes, c.expectedBytes) << c.what;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.data(), (int) bytes)) << c.what;
    }
}

// The window's settings reach the plug-in before the block plays (Learn armed hears that block's
// MIDI), and the plug-in tells the window its settings when asked and whenever they change.
TEST (Lv2Instance, TheWindowsSettingsReachThePluginWhichTellsTheWindowItsOwn)
{
    Host host;
    auto instance = host.instantiate();
    auto& midiPedal = instance->getProcessor().getMidiPedal();

    host.beginEvents();
    host.request();
    host.endEvents();
    host.run (*instance, 64);
    ASSERT_TRUE (host.notified().has_value()) << "no answer to the window's request";
    EXPECT_EQ (host.notified()->pedalController, 11);
    EXPECT_EQ (host.notified()->learning, false);
    EXPECT_FALSE (host.notified()->windowZoom.has_value()) << "no window has set a zoom";

    host.noEvents();
    host.run (*instance, 64);
    EXPECT_FALSE (host.notified().has_value()) << "nothing changed, nothing told";

    dravik::lv2::Lv2Settings fromWindow;
    fromWindow.learning = true;
    fromWindow.windowZoom = 150;
    host.beginEvents();
    host.settings (fromWindow);
    host.controller (10, 74, 20);
    host.endEvents();
    host.run (*instance, 64);

    EXPECT_EQ (midiPedal.getController(), 74) << "Learn armed by the window heard the same block's MIDI";
    EXPECT_FALSE (midiPedal.isLearning());
    EXPECT_EQ (instance->getProcessor().getWindowZoom(), 150);
    ASSERT_TRUE (host.notified().has_value());
    EXPECT_EQ (host.notified()->pedalController, 74);
    EXPECT_EQ (host.notified()->learning, false);
    EXPECT_EQ (host.notified()->windowZoom, 150);

    // What no window sends changes nothing.
    dravik::lv2::Lv2Settings odd;
    odd.pedalController = 127;
    odd.windowZoom = 333;
    host.beginEvents();
    host.settings (odd);
    host.endEvents();
    host.run (*instance, 64);
    EXPECT_EQ (midiPedal.getController(), 74);
    EXPECT_EQ (instance->getProcessor().getWindowZoom(), 150);

    // The footswitch as the MIDI pedal: chosen in the window; the plug-in tells whether it plays.
    dravik::lv2::Lv2Settings toggle;
    toggle.switchController = 80;
    host.control (ids::engageMode) = 3.0f; // "Toggle"
    host.beginEvents();
    host.settings (toggle);
    host.controller (10, 80, 127);
    host.endEvents();
    host.run (*instance, 64);
    EXPECT_EQ (instance->getProcessor().getFootswitch().getController(), 80);
    ASSERT_TRUE (host.notified().has_value());
    EXPECT_EQ (host.notified()->switchController, 80);
    EXPECT_EQ (host.notified()->engaged, false) << "pressed in the block the window chose it";

    // The preset playing: the one the window chose, then one the host restores; a project's state
    // names none and leaves it.
    const auto presetTold = [&host]
    {
        const auto told = host.notified();
        return told.has_value() && told->preset.has_value() ? juce::String::fromUTF8 (told->preset->data())
                                                            : juce::String ("(nothing)");
    };
    dravik::lv2::Lv2Settings chosen;
    chosen.preset = dravik::lv2::Lv2Settings::presetName ("Quiet Room", 10);
    host.beginEvents();
    host.settings (chosen);
    host.endEvents();
    host.run (*instance, 64);
    EXPECT_EQ (presetTold(), "Quiet Room");

    auto preset =
        ownState (host, "<PARAMETERS preset=\"Glow Lead\"><PARAM id=\"elec_glow\" value=\"0.5\"/></PARAMETERS>");
    ASSERT_EQ (instance->restore (SavedState::retrieve, &preset), LV2_STATE_SUCCESS);
    host.noEvents();
    host.run (*instance, 64);
    EXPECT_EQ (presetTold(), "Glow Lead");

    auto project = ownState (host, "<PARAMETERS><PARAM id=\"elec_glow\" value=\"0.25\"/></PARAMETERS>");
    ASSERT_EQ (instance->restore (SavedState::retrieve, &project), LV2_STATE_SUCCESS);
    host.beginEvents();
    host.request();
    host.endEvents();
    host.run (*instance, 64);
    EXPECT_EQ (presetTold(), "Glow Lead");
}

// What each voicing remembers lives in the window while it is open: the window's last word is
// what the plug-in saves, and a restored state's memory is what the window hears next.
TEST (Lv2Instance, WhatEachVoicingRemembersTravelsFromTheWindowIntoTheStateAndBack)
{
    Host host;
    auto first = host.instantiate();

    dravik::lv2::Lv2Settings fromWindow;
    dravik::lv2::Lv2Settings::Memory memory;
    memory.fill (std::numeric_limits<float>::quiet_NaN());
    memory[0] = 0.125f; // Kingston's pedal low
    memory[13] = 0.75f; // Manual's pedal high
    fromWindow.memory = memory;
    host.beginEvents();
    host.settings (fromWindow);
    host.endEvents();
    host.run (*first, 64);

    SavedState state;
    ASSERT_EQ (first->save (SavedState::store, &state), LV2_STATE_SUCCESS);
    const auto text = state.properties[host.map (dravik::lv2::stateKey)].second;
    EXPECT_NE (text.find ("m0_plow=\"0.125\""), std::string::npos) << text;
    EXPECT_NE (text.find ("m3_phigh=\"0.75\""), std::string::npos) << text;
    EXPECT_EQ (text.find ("m1_"), std::string::npos) << "nothing remembered for Chicago: " << text;

    Host other;
    auto second = other.instantiate();
    ASSERT_EQ (second->restore (SavedState::retrieve, &state), LV2_STATE_SUCCESS);
    other.noEvents();
    other.run (*second, 64);

    ASSERT_TRUE (other.notified().has_value());
    ASSERT_TRUE (other.notified()->memory.has_value());
    EXPECT_TRUE (dravik::lv2::Lv2Settings::sameMemory (other.notified()->memory, memory));
}

// The mono plug-in's ports are the stereo one's without the right channel's, every port after its
// output two places lower; an index it does not have, however large, connects nothing. It plays
// the stereo one's left channel, reports the latency and the pedal, and allocates nothing.
TEST (Lv2Instance, TheMonoInstancePlaysTheLeftChannelOnPortsTwoPlacesLower)
{
    Host stereoHost, monoHost;
    stereoHost.control (ids::pedalSource) = 1.0f;
    monoHost.control (ids::pedalSource) = 1.0f;
    auto stereo = stereoHost.instantiate();
    auto mono = Lv2Instance::create (rate, monoHost.featureList.data(), 1);
    ASSERT_NE (mono, nullptr);

    const auto lower = [] (uint32_t stereoPort) { return stereoPort - 2; };
    mono->connectPort (0, monoHost.in[0].data());
    mono->connectPort (1, monoHost.out[0].data());
    mono->connectPort (lower (dravik::lv2::events), monoHost.sequence.data());
    mono->connectPort (lower (dravik::lv2::enabled), &monoHost.enabled);
    mono->connectPort (lower (dravik::lv2::latency), &monoHost.latency);
    mono->connectPort (lower (dravik::lv2::pedal), &monoHost.pedal);
    mono->connectPort (lower (dravik::lv2::notify), monoHost.notify.data());
    for (size_t i = 0; i < monoHost.controls.size(); ++i)
        mono->connectPort (lower (dravik::lv2::firstParameter) + (uint32_t) i, &monoHost.controls[i]);

    // Beyond the last port: a host's mistake, or one that wraps round to the input.
    std::vector<float> stray (Host::longestBlock, 0.25f);
    for (const uint32_t port : { lower (dravik::lv2::firstParameter) + (uint32_t) monoHost.controls.size(), 0xfffffffdu,
                                 0xfffffffeu, 0xffffffffu })
        mono->connectPort (port, stray.data());
    mono->activate();

    for (auto* host : { &stereoHost, &monoHost })
        host->noEvents();

    for (const uint32_t samples : { 256u, 1u, 333u })
    {
        stereoHost.run (*stereo, samples, samples);
        monoHost.fill (samples, samples);
        const dravik::test::AudioThreadProbe probe;
        mono->run (samples);
        EXPECT_EQ (probe.calls().allocations, 0u);
        EXPECT_TRUE (
            std::equal (stereoHost.out[0].begin(), stereoHost.out[0].begin() + samples, monoHost.out[0].begin()))
            << samples << " samples";
    }

    EXPECT_EQ (monoHost.latency, 15.0f);
    EXPECT_EQ (monoHost.pedal, stereoHost.pedal);
    EXPECT_TRUE (std::all_of (stray.begin(), stray.end(), [] (float s) { return s == 0.25f; }));
}
