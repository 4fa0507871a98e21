#pragma once

#include "lv2/Lv2Features.h"
#include "lv2/Lv2Settings.h"
#include "lv2/Lv2Transport.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace dravik
{
/** One instance of the plug-in as an LV2 host runs it: the processor behind control ports,
    an atom input for MIDI and the song's position, the host's bypass, the latency and the
    pedal meter as outputs, and the state interface for what ports cannot hold.

    Nothing here needs a display or a message loop, and nothing starts a thread: the processor
    runs on the host's audio thread alone, and the state is saved and restored on the host's
    thread for it. run() allocates, frees and locks nothing: a moved port sets its parameter's
    value directly, without the framework's listener calls (nothing in this binary listens).
*/
class Lv2Instance
{
public:
    /** The stereo plug-in, or with one channel the mono one, whose ports are the stereo one's
        without the right channel's (lv2::stereoIndexOf). Returns nullptr for a sample rate no
        host runs. A host without urid:map (lilv's
        lv2apply) gets the plug-in without MIDI, song position and state: those speak in the
        host's URIDs. */
    static std::unique_ptr<Lv2Instance> create (double sampleRate, const LV2_Feature* const* features,
                                                int numChannels = 2);

    ~Lv2Instance();

    void connectPort (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numSamples) noexcept;
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    /** The longest block the processor is prepared for: the host's bound, or the chunk the
        wrapper cuts longer blocks into. */
    int getMaxBlockLength() const noexcept { return maxBlockLength; }

    ZelmarAudioProcessor& getProcessor() noexcept { return *processor; }

private:
    Lv2Instance (double sampleRate, LV2_URID_Map* hostMap, int maxBlockLength, int numChannels,
                 const lv2::PortChangeRequest* portChangeRequest);

    /** URIDs of the plug-in's own, for a host that maps none. */
    struct OwnUridMap
    {
        OwnUridMap();

        std::vector<std::string> uris;
        LV2_URID_Map map {};
    };

    bool applyControlPorts() noexcept;
    bool readsSequence() const noexcept;
    void readEvents (std::uint32_t numSamples) noexcept;
    void followSongPorts() noexcept;
    void playChunk (int start, int length) noexcept;
    void setParameter (size_t index, float normalised) noexcept;
    void applySettings (const lv2::Lv2Settings& settings) noexcept;
    lv2::Lv2Settings currentSettings() const noexcept;
    lv2::Lv2Settings::Memory rememberedMemory() const noexcept;
    void notifySettings() noexcept;
    void requestPortChanges (bool restored) noexcept;
    LV2_State_Status restoreFrom (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    void restoreWithTheParameters (juce::XmlElement& state);
    void holdParameters (const std::vector<char>& held);
    bool portGivesItsParameter (size_t index) const noexcept;

    struct Urids
    {
        explicit Urids (LV2_URID_Map& map);

        LV2_URID atomBlank, atomObject, atomDouble, atomFloat, atomInt, atomLong, atomString, atomSequence;
        LV2_URID midiEvent, timePosition, bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute, speed;
        LV2_URID state, oldState;
    };

    // Events of one block, in the order the host sent them, with their frames.
    struct TimedPosition
    {
        std::uint32_t frame;
        Lv2Transport::Position position;
    };

    /** The framework's singletons that this binary's code makes (the timer machinery's, which
        every parameter tree holds), deleted when the last instance goes: with no message
        manager in this binary, no framework shutdown would ever delete them. */
    struct FrameworkSingletons
    {
        ~FrameworkSingletons() { juce::DeletedAtShutdown::deleteAll(); }
    };

    juce::SharedResourcePointer<FrameworkSingletons> frameworkSingletons;
    std::unique_ptr<OwnUridMap> ownMap;
    bool hostMapsUrids;
    std::unique_ptr<ZelmarAudioProcessor> processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<std::atomic<float>*> parameterValues; // what the processing reads, in real units
    Urids urids;
    lv2::Lv2SettingsUrids settingsUrids;
    LV2_Atom_Forge forge {};
    LV2_Atom_Sequence* notify = nullptr;
    bool settingsRequested = false;
    lv2::Lv2Settings lastNotified;

    // The preset playing, as the window last chose it or a restored preset named it.
    lv2::Lv2Settings::PresetName presetName {};

    // What each voicing remembers, as the window last told it or a restored state held it: the
    // state's own copy is written from here when the plug-in saves.
    std::array<std::atomic<float>, std::tuple_size<lv2::Lv2Settings::Memory>::value> memory;

    // Odd while run() applies the ports and the window's messages: a save on another thread
    // reads the memory and which parameters the ports give only between two blocks' changes,
    // so that it never keeps half of one message and half of the next, or a port read but not
    // yet applied. The audio thread never waits for it.
    std::atomic<std::uint32_t> blockChanges { 0 };
    double sampleRate;
    int maxBlockLength;
    int numChannels; // the stereo plug-in's two, or the mono one's one, in and out

    const float* inputs[2] {};
    float* outputs[2] {};
    const LV2_Atom_Sequence* events = nullptr;
    const float* enabled = nullptr;
    float* latency = nullptr;
    float* pedal = nullptr;
    std::vector<const float*> controls;

    // The song's tempo, beats per bar and speed ports, and what each held when last taken: a
    // port is taken when it moves, so a host that leaves them at their defaults and tells
    // time:Position instead is not overruled every block.
    std::array<const float*, 3> songPorts {};
    std::array<float, 3> lastSongPorts { std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::quiet_NaN() };

    // What each control port held when last read: only a port that moves sets its parameter.
    // Read by a save on another thread, hence atomic.
    std::unique_ptr<std::atomic<float>[]> lastControlValues;

    // The parameters a restored state set where the ports do not (a state of 0.3.x, or one saved
    // while such a state still played): each plays until its port moves, or from the start if the
    // host has given the port a value other than its default.
    std::vector<char> heldByState;
    std::vector<float> portDefaults;
    std::atomic<bool> stateHoldsParameters { false };

    // The host's port change requests, when it offers them: a MIDI pedal's move, and what a state
    // of 0.3.x holds, show on the host's controls.
    const lv2::PortChangeRequest* portChangeRequest;
    size_t positionIndex = 0;

    Lv2Transport transport;
    juce::MidiBuffer midi;
    std::vector<TimedPosition> positions;
    juce::AudioBuffer<float> silence;

    // The block's events are read once, front to back: each chunk takes its MIDI from here on.
    const LV2_Atom_Event* nextEvent = nullptr;

    // Refers to the host's outputs for each chunk; it never owns memory, so nothing is freed.
    juce::AudioBuffer<float> chunk;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};
} // namespace dravik
