// The plug-in's C side: its descriptor, the factory that makes it, and each call and extension a
// host makes, handed to the instance. Nothing may leave through a host's C call: a failure is a
// call that did not succeed.

#include "clap/ClapPlugin.h"

#include "clap/ClapInstance.h"
#include "clap/ClapWindow.h"

#include <cstring>
#include <memory>

#ifndef DRAVIK_VERSION
#    error "DRAVIK_VERSION names the plug-in's version"
#endif

namespace dravik::clap
{
namespace
{
    // CLAP reads this list up to the null pointer, so a new feature goes before it.
    const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_FILTER,
                                     CLAP_PLUGIN_FEATURE_MONO, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

    // The fields are filled by position, in the order clap_plugin_descriptor declares them. The
    // host is given this object's address, by the factory and again in each plug-in made, so it
    // has to last as long as the library is loaded.
    const clap_plugin_descriptor descriptor {
        CLAP_VERSION_INIT,
        pluginId,
        "Dravik Orrel",
        "Kovrin",
        "",
        "",
        "",
        DRAVIK_VERSION,
        "A wah: a resonant band-pass that follows a pedal, a MIDI expression pedal, the playing's envelope or an "
        "LFO locked to the song's tempo",
        features
    };

    /** What the host holds: the C plug-in, and the instance its init makes. */
    struct Plugin
    {
        // The host holds a pointer to this member, and its plugin_data points back to the whole
        // struct. A Plugin must therefore stay where it was allocated until destroy.
        clap_plugin plugin {};
        // Kept from createPlugin until init hands it to the instance.
        const clap_host* host = nullptr;
        // Empty until init succeeds; the calls below take that as their sign to refuse.
        std::unique_ptr<ClapInstance> instance;
    };

    Plugin& pluginOf (const clap_plugin* plugin) noexcept
    {
        // Needs a plug-in that createPlugin made, since that is where plugin_data is set.
        return *static_cast<Plugin*> (plugin->plugin_data);
    }

    // The instance, or nullptr before init (a host that calls in the wrong order).
    ClapInstance* instanceOf (const clap_plugin* plugin) noexcept
    {
        // A null plug-in gives nullptr too, so callers have a single pointer to test.
        return plugin != nullptr ? pluginOf (plugin).instance.get() : nullptr;
    }

    // Runs the call and turns an exception of any type into `failed`, because one that crosses
    // into the host's C code is undefined behaviour. The call's result is converted to the type of
    // `failed`, so a call with nothing to report still has to return something; those below return
    // true and the result is dropped.
    template <typename Call, typename Result>
    Result guarded (Call&& call, Result failed) noexcept
    {
        try
        {
            return call();
        }
        catch (...)
        {
            return failed;
        }
    }

    //==============================================================================
    bool init (const clap_plugin* plugin)
    {
        // If the constructor throws, the assignment never happens: `instance` stays empty, the
        // host hears false, and later calls find no instance.
        return guarded (
            [plugin]
            {
                auto& p = pluginOf (plugin);
                p.instance = std::make_unique<ClapInstance> (p.host);
                return true;
            },
            false);
    }

    void destroy (const clap_plugin* plugin)
    {
        // Frees the instance along with the struct. The clap_plugin lies inside it, so the host's
        // pointer is dead afterwards. This works without an instance as well, after an init that
        // failed or was never called.
        delete &pluginOf (plugin);
    }

    bool activate (const clap_plugin* plugin, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        auto* instance = instanceOf (plugin);
        // The null test comes first, so the lambda can use the instance without a check of its
        // own.
        return instance != nullptr && guarded ([&] { return instance->activate (rate, minFrames, maxFrames); }, false);
    }

    void deactivate (const clap_plugin* plugin)
    {
        if (auto* instance = instanceOf (plugin))
            instance->deactivate();
    }

    bool startProcessing (const clap_plugin* plugin)
    {
        auto* instance = instanceOf (plugin);
        // Answers with the instance's active flag, which starts out false: a host that starts
        // processing before activating is refused.
        return instance != nullptr && instance->startProcessing();
    }

    void stopProcessing (const clap_plugin* plugin)
    {
        if (auto* instance = instanceOf (plugin))
            instance->stopProcessing();
    }

    void reset (const clap_plugin* plugin)
    {
        if (auto* instance = instanceOf (plugin))
            instance->reset();
    }

    clap_process_status process (const clap_plugin* plugin, const clap_process* process)
    {
        auto* instance = instanceOf (plugin);
        // ClapInstance::process is noexcept, so it needs no guard here. The audio thread gets an
        // error status rather than a crash when there is no instance or no block.
        return instance != nullptr && process != nullptr ? instance->process (*process) : CLAP_PROCESS_ERROR;
    }

    void onMainThread (const clap_plugin* plugin)
    {
        if (auto* instance = instanceOf (plugin))
            guarded (
                [instance]
                {
                    instance->onMainThread();
                    return true;
                },
                false);
    }

    //==============================================================================
    uint32_t audioPortCount (const clap_plugin* plugin, bool)
    {
        // The direction is ignored, because input and output have one port each.
        return instanceOf (plugin) != nullptr ? 1 : 0;
    }

    bool audioPortInfo (const clap_plugin* plugin, uint32_t index, bool isInput, clap_audio_port_info* info)
    {
        auto* instance = instanceOf (plugin);

        // Index 0 is the one port in either direction, so a higher index is refused rather than
        // answered with the same port.
        if (instance == nullptr || index != 0 || info == nullptr)
            return false;

        *info = {};
        info->id = 0;
        std::strncpy (info->name, isInput ? "Input" : "Output", sizeof (info->name) - 1);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        // Read from the instance at each call, so the answer changes once the host has selected
        // the other configuration. Count and type must agree: 1 with mono, 2 with stereo.
        info->channel_count = instance->isMono() ? 1 : 2;
        info->port_type = instance->isMono() ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // Pairs the port with ID 0 on the other side, which lets the host pass one buffer as both
        // input and output. The processing must therefore cope with writing over the samples it
        // reads.
        info->in_place_pair = 0;
        return true;
    }

    // This table and the ones like it below are filled by position, in the order of CLAP's struct.
    // Functions with the same signature can be swapped without an error from the compiler.
    const clap_plugin_audio_ports audioPorts { audioPortCount, audioPortInfo };

    // Stereo, and mono as the VST3 offers it: the same channels in and out.
    uint32_t configCount (const clap_plugin*)
    {
        return 2;
    }

    bool configInfo (const clap_plugin*, uint32_t index, clap_audio_ports_config* config)
    {
        if (index > 1 || config == nullptr)
            return false;

        const bool mono = index == 1;
        *config = {};
        // The index doubles as the ID: 0 is stereo and 1 is mono. configSelect passes the host's
        // ID on unchanged, so selectConfiguration has to read the same numbers.
        config->id = index;
        std::strncpy (config->name, mono ? "Mono" : "Stereo", sizeof (config->name) - 1);
        config->input_port_count = config->output_port_count = 1;
        config->has_main_input = config->has_main_output = true;
        // Input and output get the same width in one assignment, so no configuration has mono on
        // one side and stereo on the other.
        config->main_input_channel_count = config->main_output_channel_count = mono ? 1 : 2;
        config->main_input_port_type = config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        return true;
    }

    bool configSelect (const clap_plugin* plugin, clap_id id)
    {
        auto* instance = instanceOf (plugin);
        return instance != nullptr && instance->selectConfiguration (id);
    }

    const clap_plugin_audio_ports_config audioPortsConfig { configCount, configInfo, configSelect };

    //==============================================================================
    // One MIDI input: the MIDI pedal and the footswitch, and their Learn.
    uint32_t notePortCount (const clap_plugin*, bool isInput)
    {
        // There is no note output; what the plug-in sends back goes out as parameter events.
        return isInput ? 1 : 0;
    }

    bool notePortInfo (const clap_plugin*, uint32_t index, bool isInput, clap_note_port_info* info)
    {
        if (! isInput || index != 0 || info == nullptr)
            return false;

        *info = {};
        info->id = 0;
        // With MIDI as the sole dialect the host delivers raw MIDI messages, controllers among
        // them, rather than CLAP's own note events.
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        std::strncpy (info->name, "MIDI", sizeof (info->name) - 1);
        return true;
    }

    const clap_plugin_note_ports notePorts { notePortCount, notePortInfo };

    //==============================================================================
    uint32_t parameterCount (const clap_plugin* plugin)
    {
        auto* instance = instanceOf (plugin);
        // Counts the bypass as well: 20 processor parameters are reported as 21.
        return instance != nullptr ? instance->getParameters().count() : 0;
    }

    bool parameterInfo (const clap_plugin* plugin, uint32_t index, clap_param_info* info)
    {
        auto* instance = instanceOf (plugin);
        // getInfo refuses an index past the end itself, so just the pointers are tested here.
        return instance != nullptr && info != nullptr && instance->getParameters().getInfo (index, *info);
    }

    bool parameterValue (const clap_plugin* plugin, clap_id id, double* value)
    {
        auto* instance = instanceOf (plugin);
        return instance != nullptr && value != nullptr && instance->getParameterValue (id, *value);
    }

    bool valueToText (const clap_plugin* plugin, clap_id id, double value, char* text, uint32_t capacity)
    {
        auto* instance = instanceOf (plugin);

        if (instance == nullptr)
            return false;

        const auto& parameters = instance->getParameters();
        // Hosts name a parameter by ID, while ClapParameters works by index. The -1 for an unknown
        // ID has to be caught before the cast below, which would make 4294967295 of it.
        const auto index = parameters.indexOf (id);
        return index >= 0 &&
               guarded ([&] { return parameters.valueToText ((uint32_t) index, value, text, capacity); }, false);
    }

    bool textToValue (const clap_plugin* plugin, clap_id id, const char* text, double* value)
    {
        auto* instance = instanceOf (plugin);

        // `value` is tested here because the lambda dereferences it; a null text is left to
        // ClapParameters::textToValue, which refuses it. On failure the host's value is left as it
        // was.
        if (instance == nullptr || value == nullptr)
            return false;

        const auto& parameters = instance->getParameters();
        const auto index = parameters.indexOf (id);
        return index >= 0 && guarded ([&] { return parameters.textToValue ((uint32_t) index, text, *value); }, false);
    }

    void flush (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out)
    {
        // Either thread may call this, depending on whether the plug-in is active, and
        // ClapInstance::flush is noexcept, so no guard is needed.
        if (auto* instance = instanceOf (plugin))
            instance->flush (in, out);
    }

    const clap_plugin_params params { parameterCount, parameterInfo, parameterValue, valueToText, textToValue, flush };

    //==============================================================================
    bool saveState (const clap_plugin* plugin, const clap_ostream* stream)
    {
        auto* instance = instanceOf (plugin);
        // Saving builds and writes data and may throw; the host then hears that the save failed.
        return instance != nullptr && stream != nullptr &&
               guarded ([&] { return instance->saveState (*stream); }, false);
    }

    bool loadState (const clap_plugin* plugin, const clap_istream* stream)
    {
        auto* instance = instanceOf (plugin);
        return instance != nullptr && stream != nullptr &&
               guarded ([&] { return instance->loadState (*stream); }, false);
    }

    const clap_plugin_state state { saveState, loadState };

    bool loadPreset (const clap_plugin* plugin, uint32_t kind, const char*, const char* key)
    {
        auto* instance = instanceOf (plugin);
        // A preset inside the plug-in has no file, so the location is ignored and the key alone
        // names it. Presets of another kind, such as a file's, are refused.
        return instance != nullptr && kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN &&
               guarded ([&] { return instance->loadFactoryPreset (key); }, false);
    }

    const clap_plugin_preset_load presetLoad { loadPreset };

    //==============================================================================
    uint32_t latency (const clap_plugin* plugin)
    {
        auto* instance = instanceOf (plugin);
        return instance != nullptr ? instance->getLatency() : 0;
    }

    const clap_plugin_latency latencyExtension { latency };

    uint32_t tail (const clap_plugin* plugin)
    {
        auto* instance = instanceOf (plugin);
        return instance != nullptr ? instance->getTail() : 0;
    }

    const clap_plugin_tail tailExtension { tail };

    // Rendering offline is allowed, and plays the same as in real time.
    bool hasHardRealtimeRequirement (const clap_plugin*)
    {
        return false;
    }

    bool setRenderMode (const clap_plugin* plugin, clap_plugin_render_mode mode)
    {
        auto* instance = instanceOf (plugin);

        if (instance == nullptr)
            return false;

        // Any mode other than offline counts as real time.
        instance->setRendersOffline (mode == CLAP_RENDER_OFFLINE);
        return true;
    }

    const clap_plugin_render render { hasHardRealtimeRequirement, setRenderMode };

    //==============================================================================
    // The window, embedded in the host's X11 window; its size is the zoom's.
    ClapWindow* windowOf (const clap_plugin* plugin)
    {
        // Gives nullptr before init and also while no window is open, so the calls below that use
        // it fail by themselves outside the span from create to destroy.
        auto* instance = instanceOf (plugin);
        return instance != nullptr ? instance->getWindow() : nullptr;
    }

    // An embedded X11 window. A host's scanner (Qtractor's) asks before it offers anything else,
    // so the answer is the plug-in's; whether this host can open it is create's.
    bool isApiSupported (const clap_plugin*, const char* api, bool floating)
    {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
    }

    // Must name a pair that isApiSupported accepts, as a host may pass this answer straight to
    // create.
    bool preferredApi (const clap_plugin*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    }

    bool createWindow (const clap_plugin* plugin, const char* api, bool floating)
    {
        auto* instance = instanceOf (plugin);
        // A second create while a window is open is refused, not answered with a replacement: the
        // host has to destroy the first one. The API test runs before that, so a floating window
        // never gets as far as the instance.
        return instance != nullptr && isApiSupported (plugin, api, floating) && instance->getWindow() == nullptr &&
               guarded ([instance] { return instance->createWindow(); }, false);
    }

    void destroyWindow (const clap_plugin* plugin)
    {
        if (auto* instance = instanceOf (plugin))
            instance->destroyWindow();
    }

    bool setScale (const clap_plugin* plugin, double scale)
    {
        auto* window = windowOf (plugin);
        return window != nullptr && window->setScale (scale);
    }

    // The one place the size is read: adjustSize and setSize go through it, so the three cannot
    // disagree. Both values are written or neither is.
    bool windowSize (const clap_plugin* plugin, uint32_t* width, uint32_t* height)
    {
        auto* window = windowOf (plugin);

        if (window == nullptr || width == nullptr || height == nullptr)
            return false;

        *width = (uint32_t) window->getWidth();
        *height = (uint32_t) window->getHeight();
        return true;
    }

    bool canResize (const clap_plugin*)
    {
        // Tells the host to offer no resizing of its own, which leaves resizeHints below with
        // nothing to describe.
        return false;
    }

    bool resizeHints (const clap_plugin*, clap_gui_resize_hints*)
    {
        return false;
    }

    // Only the zoom's size fits.
    bool adjustSize (const clap_plugin* plugin, uint32_t* width, uint32_t* height)
    {
        // Overwrites whatever the host proposed: 1000 by 500 comes back as 800 by 400 if that is
        // the window's size now.
        return windowSize (plugin, width, height);
    }

    bool setSize (const clap_plugin* plugin, uint32_t width, uint32_t height)
    {
        uint32_t w = 0, h = 0;
        // Accepts the present size and changes nothing. For a window of 800 by 400, a request for
        // 800 by 400 succeeds and one for 801 by 400 fails.
        return windowSize (plugin, &w, &h) && w == width && h == height;
    }

    bool setParent (const clap_plugin* plugin, const clap_window* parent)
    {
        auto* window = windowOf (plugin);
        // The api is compared before x11 is read, because clap_window keeps its handles in a union
        // and the api says which one is set.
        return window != nullptr && parent != nullptr && parent->api != nullptr &&
               std::strcmp (parent->api, CLAP_WINDOW_API_X11) == 0 && window->setParent (parent->x11);
    }

    bool setTransient (const clap_plugin*, const clap_window*)
    {
        // Transient parents are for floating windows, which isApiSupported turns down; the title
        // below is ignored for the same reason.
        return false;
    }

    void suggestTitle (const clap_plugin*, const char*) {}

    bool showWindow (const clap_plugin* plugin)
    {
        auto* window = windowOf (plugin);

        if (window != nullptr)
            window->setVisible (true);

        // Success means there was a window to show; hideWindow answers in the same way.
        return window != nullptr;
    }

    bool hideWindow (const clap_plugin* plugin)
    {
        auto* window = windowOf (plugin);

        if (window != nullptr)
            window->setVisible (false);

        return window != nullptr;
    }

    // The order is clap_plugin_gui's. Showing and hiding, or asking for the size and adjusting it,
    // have matching signatures, so a swap here would still compile.
    const clap_plugin_gui gui { isApiSupported, preferredApi, createWindow, destroyWindow, setScale,
                                windowSize,     canResize,    resizeHints,  adjustSize,    setSize,
                                setParent,      setTransient, suggestTitle, showWindow,    hideWindow };

    // The host's timer and file descriptors run the framework's message loop.
    void onTimer (const clap_plugin* plugin, clap_id id)
    {
        // The ID goes along because the loop compares it with its own timer's and ignores others.
        // An exception from a framework callback ends in the guard, and the next tick runs as
        // usual.
        if (auto* instance = instanceOf (plugin))
            guarded (
                [instance, id]
                {
                    instance->getMessageLoop().onTimer (id);
                    return true;
                },
                false);
    }

    const clap_plugin_timer_support timerSupport { onTimer };

    // The flags are ignored: whether the descriptor is readable or in error, the framework's
    // callback for it is what deals with it.
    void onFd (const clap_plugin* plugin, int fd, clap_posix_fd_flags_t)
    {
        if (auto* instance = instanceOf (plugin))
            guarded (
                [instance, fd]
                {
                    instance->getMessageLoop().onFd (fd);
                    return true;
                },
                false);
    }

    const clap_plugin_posix_fd_support fdSupport { onFd };

    //==============================================================================
    const void* getExtension (const clap_plugin* plugin, const char* id)
    {
        auto* instance = instanceOf (plugin);

        // No extension is given out before init, so a host has to initialise the plug-in before it
        // asks.
        if (id == nullptr || instance == nullptr)
            return nullptr;

        // Every host learns that there is a window; only one that runs the framework's message
        // loop (timer-support and posix-fd-support) can open it.
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &gui;

        // The array is local, but the tables it points to live as long as the library, so the
        // pointer returned stays good. Preset loading is listed under two IDs with one table, for
        // hosts that know just the older name.
        const std::pair<const char*, const void*> extensions[] = {
            { CLAP_EXT_AUDIO_PORTS, &audioPorts },
            { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig },
            { CLAP_EXT_NOTE_PORTS, &notePorts },
            { CLAP_EXT_PARAMS, &params },
            { CLAP_EXT_STATE, &state },
            { CLAP_EXT_PRESET_LOAD, &presetLoad },
            { CLAP_EXT_PRESET_LOAD_COMPAT, &presetLoad },
            { CLAP_EXT_LATENCY, &latencyExtension },
            { CLAP_EXT_TAIL, &tailExtension },
            { CLAP_EXT_RENDER, &render },
            { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
            { CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport },
        };

        // Compared as text, since the host's string is a different pointer even when the name is
        // the same.
        for (const auto& [name, extension] : extensions)
            if (std::strcmp (id, name) == 0)
                return extension;

        // A null pointer is how CLAP says that an extension is not supported.
        return nullptr;
    }

    //==============================================================================
    uint32_t pluginCount (const clap_plugin_factory*)
    {
        return 1;
    }

    const clap_plugin_descriptor* pluginDescriptorAt (const clap_plugin_factory*, uint32_t index)
    {
        // Past the single plug-in the answer is null, in line with pluginCount.
        return index == 0 ? &descriptor : nullptr;
    }

    // Cheap, as the format asks: the instance is made by init.
    const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* id)
    {
        // The pointers are tested first, since the later conditions read through them. An ID that
        // is not this plug-in's, or a host with an incompatible CLAP version, gets null.
        if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0 ||
            ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        // The non-throwing form returns null when memory runs out, so there is no exception to
        // catch here.
        auto* p = new (std::nothrow) Plugin;

        if (p == nullptr)
            return nullptr;

        // The host is stored and not called: CLAP allows its callbacks from init on, not while the
        // plug-in is being created.
        p->host = host;
        // `p` goes in as plugin_data, which is how pluginOf finds its way back from the host's
        // pointer. The functions follow clap_plugin's order.
        p->plugin = { &descriptor,    p,     init,    destroy,      activate,    deactivate, startProcessing,
                      stopProcessing, reset, process, getExtension, onMainThread };
        // Ownership passes to the host here, and destroy takes it back.
        return &p->plugin;
    }

    const clap_plugin_factory factory { pluginCount, pluginDescriptorAt, createPlugin };
} // namespace

const clap_plugin_descriptor& pluginDescriptor() noexcept
{
    // The same object the factory hands out, so code elsewhere in the plug-in and the host see one
    // description.
    return descriptor;
}

const clap_plugin_factory& pluginFactory() noexcept
{
    return factory;
}
} // namespace dravik::clap
