#pragma once

#include "support/AudioThreadProbe.h"

#include <clap/clap.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik::test
{
/** A CLAP host of the tests' own, without JUCE: it loads a .clap file with dlopen, finds
    clap_entry and the plug-in factory, and calls the plug-in as a DAW does (init, activate,
    process with events and a transport, parameters, state, audio-port configurations, preset
    discovery and preset-load, the window with its timers and file descriptors).

    What the host offers is the test's to choose: every extension a host can give, or none.
    Each process call is counted (AudioThreadProbe): a program that uses the host links it.
*/
class ClapHost
{
public:
    struct Options
    {
        bool offersExtensions = true; // thread-check, params, latency, state, gui, timers, fds
    };

    /** Loads the file and makes its plug-in; error() says why when plugin() is nullptr. */
    ClapHost (const std::string& path, const std::string& pluginId, Options options);
    ClapHost (const std::string& path, const std::string& pluginId);
    ~ClapHost();

    /** Destroys the plug-in now, as a host closing it does; what it registered stays readable. */
    void close();

    const clap_plugin* plugin() const noexcept { return instance; }
    const clap_plugin_entry* entry() const noexcept { return pluginEntry; }
    const std::string& error() const noexcept { return problem; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return instance != nullptr ? static_cast<const Extension*> (instance->get_extension (instance, id)) : nullptr;
    }

    bool activate (double sampleRate, std::uint32_t maxFrames);
    void deactivate();

    //==============================================================================
    /** One event for a block: built with the helpers below, kept as its bytes. */
    struct Event
    {
        std::vector<std::uint8_t> bytes;
        const clap_event_header& header() const { return *reinterpret_cast<const clap_event_header*> (bytes.data()); }
    };

    static Event parameter (std::uint32_t frame, clap_id id, double value);
    static Event midi (std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    static Event transport (std::uint32_t frame, double beats, double tempo, bool playing);
    static clap_event_transport transportAt (double beats, double tempo, bool playing);

    /** Plays a block in place, in the order the events are given (a test may give them out of
        order). The channels hold the block's input and receive its output. */
    clap_process_status process (std::vector<float*> channels, std::uint32_t frames,
                                 const std::vector<Event>& events = {},
                                 const clap_event_transport* transport = nullptr);

    /** What the plug-in's process calls did beside playing, summed over every call: heap
        allocations and frees, locks taken and system calls, on the thread that called. */
    const AudioThreadCalls& audioThreadCounts() const noexcept { return counts; }

    /** What the plug-in sent the host during the latest process or flush. */
    const std::vector<Event>& outputEvents() const noexcept { return sent; }

    void flush (const std::vector<Event>& events);

    //==============================================================================
    std::vector<clap_param_info> parameters() const;
    bool value (clap_id id, double& value) const;
    std::string text (clap_id id, double value) const;
    bool valueOf (clap_id id, const std::string& text, double& value) const;

    std::vector<std::uint8_t> saveState() const;
    bool loadState (const std::vector<std::uint8_t>& state) const;

    //==============================================================================
    struct Preset
    {
        std::string name, loadKey, description;
        std::vector<std::string> pluginIds;
        std::uint32_t flags = 0;
        std::uint32_t locationKind = 0;
    };

    /** The presets every provider of the preset-discovery factory declares. */
    std::vector<Preset> presets() const;
    bool loadPreset (const Preset& preset) const;

    //==============================================================================
    /** The timers and file descriptors the plug-in registered, and the size it asked for. */
    struct Loop
    {
        std::vector<std::pair<clap_id, std::uint32_t>> timers; // id, period in ms
        std::vector<int> fds;
        std::uint32_t askedWidth = 0, askedHeight = 0;
        int rescans = 0, flushRequests = 0, dirtyMarks = 0;
    };
    const Loop& loop() const noexcept { return hostLoop; }

    /** Runs each registered timer once and each registered descriptor that is ready. */
    void runLoopOnce();

private:
    struct Host;
    static const void* getExtension (const clap_host* host, const char* id);
    static Host& hostOf (const clap_host* host);

    void* library = nullptr;
    const clap_plugin_entry* pluginEntry = nullptr;
    const clap_plugin* instance = nullptr;
    std::unique_ptr<Host> host;
    Loop hostLoop;
    std::vector<Event> sent;
    AudioThreadCalls counts;
    std::string problem;
    bool active = false;
    bool processing = false;
};
} // namespace dravik::test
