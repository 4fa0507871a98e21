#pragma once

// The project's own LV2 host, on the system's lilv and without JUCE, loading the plug-in as
// Ardour or Carla do: the bundle's description, the features it asks for, audio, atom and
// control ports, parameters as patch:Set messages and the state interface.
//
// JUCE's LV2 hosting carries its own copy of lilv, so this host never shares a program with
// the JUCE-side tools: it writes what it renders to files for them to compare.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik
{
/** A plug-in's LV2 state as a host keeps it: each property's type, flags and bytes, by the
    property's URI. As text, one property a line: "key-URI type-URI flags hex-bytes".
*/
struct Lv2SavedState
{
    struct Property
    {
        std::string type;
        uint32_t flags = 0;
        std::string bytes;

        bool operator== (const Property& other) const
        {
            return type == other.type && flags == other.flags && bytes == other.bytes;
        }
    };

    std::map<std::string, Property> properties;

    /** The input control ports' values by symbol, as a host keeps them beside the state (a
        plug-in whose parameters are ports has them here). A line "port SYMBOL VALUE". */
    std::map<std::string, float> ports;

    std::string toText() const;

    /** Throws std::runtime_error on a line it cannot read. */
    static Lv2SavedState fromText (const std::string& text);
};

/** Loads one plug-in from its bundle and makes instances of it at one rate and maximum block
    length. Every failure (no bundle, no such plug-in, a feature this host lacks, a port it
    cannot connect) throws std::runtime_error with a message that says what went wrong.
*/
class LilvHost
{
public:
    LilvHost (const std::string& bundlePath, const std::string& pluginUri, double sampleRate, int maxBlockLength);
    ~LilvHost();

    class Instance;

    /** A new instance, activated, with every port connected. */
    std::unique_ptr<Instance> instantiate();

    LV2_URID map (const std::string& uri);

    /** The presets the bundle offers for the plug-in, as "URI label" lines, sorted. */
    std::vector<std::string> listPresets() const;
    std::string unmap (LV2_URID urid) const;

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    double sampleRate;
    int maxBlockLength;
    int atomCapacity = 0;

    std::vector<std::string> uris; // a URID is its index here plus one
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapData { this, nullptr };
    LV2_URID_Unmap unmapData { this, nullptr };
    int32_t minBlockLength = 1;
    int32_t sequenceSize = 0;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;

    LilvHost (const LilvHost&) = delete;
    LilvHost& operator= (const LilvHost&) = delete;
};

/** One running instance of the plug-in: what a DAW's track holds. */
class LilvHost::Instance
{
public:
    Instance (LilvHost& host, LilvInstance* instance);
    ~Instance();

    int getNumInputs() const noexcept { return (int) audioInputs.size(); }
    int getNumOutputs() const noexcept { return (int) audioOutputs.size(); }

    /** Sends a patch:Set of the property (a parameter's URI) with the next run. */
    void setParameter (const std::string& propertyUri, float value);

    /** Sets an input control port by its symbol for the next runs; throws when there is none. */
    void setControl (const std::string& symbol, float value);

    /** An input control port's value by its symbol; throws when there is none. */
    float getControl (const std::string& symbol) const;

    /** Plays a song from its start at a tempo, in 4/4: before each run the plug-in hears the
        song's position as a time:Position, in fractional beats or, as some hosts send it, in
        whole beats only. */
    void playSong (double beatsPerMinute, bool wholeBeatsOnly);

    /** Sends a MIDI message with the next run, at the given frame of its block. */
    void sendMidi (uint32_t frame, std::vector<uint8_t> bytes);

    /** Sets the plug-in's enabled port (lv2:enabled) for the next runs, as a host's bypass
        switch does; throws when the plug-in has none. */
    void setBypassed (bool bypassed);

    /** Runs one block of 1 to the maximum block length samples, one pointer a channel. */
    void run (const float* const* inputs, float* const* outputs, int numSamples);

    /** The latency port's value after the last run, or -1 when the plug-in has none. */
    int getLatency() const;

    /** Saves the plug-in's state through its state interface. */
    Lv2SavedState save();

    /** Restores a state through the plug-in's state interface; returns what the plug-in said. */
    LV2_State_Status restore (const Lv2SavedState& state);

    /** Restores one of the bundle's presets as Ardour or Carla do: lilv reads it from the
        bundle and hands it to the plug-in's state interface. Throws if there is no such preset. */
    void restorePreset (const std::string& presetUri);

private:
    struct AtomBuffer
    {
        uint32_t index;
        std::vector<uint64_t> words; // 64-bit words keep the sequence 8-byte aligned

        LV2_Atom* atom() noexcept { return reinterpret_cast<LV2_Atom*> (words.data()); }
    };

    const LV2_State_Interface& stateInterface() const;
    void writeInputSequence (AtomBuffer& buffer, bool withMessages);

    LilvHost& host;
    LilvInstance* instance;
    std::vector<std::pair<uint32_t, std::vector<float>>> audioInputs, audioOutputs;
    std::vector<AtomBuffer> atomInputs, atomOutputs;
    std::vector<std::pair<uint32_t, float>> controls; // every control port's value, in or out
    std::map<std::string, size_t> inputControls;      // each input control's place in controls, by symbol
    int latencyControl = -1, enabledControl = -1;
    std::vector<std::pair<LV2_URID, float>> pendingMessages;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pendingMidi;
    double songTempo = 0.0; // no song while 0
    bool songInWholeBeats = false;
    int64_t samplesPlayed = 0;
    LV2_Atom_Forge forge {};

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;
};
} // namespace dravik
