#pragma once

#include <clap/clap.h>

namespace dravik::clap
{
/** What the host offers the plug-in, each nullptr where it offers nothing (a host may offer no
    extension at all, or not even the call that lists them). */
struct ClapHostExtensions
{
    const clap_host* host = nullptr;
    const clap_host_params* params = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_latency* latency = nullptr;
    const clap_host_state* state = nullptr;
    const clap_host_gui* gui = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;

    static ClapHostExtensions of (const clap_host* host) noexcept
    {
        ClapHostExtensions extensions;
        extensions.host = host;

        if (host == nullptr || host->get_extension == nullptr)
            return extensions;

        const auto get = [host] (const char* id) { return host->get_extension (host, id); };
        extensions.params = static_cast<const clap_host_params*> (get (CLAP_EXT_PARAMS));
        extensions.threadCheck = static_cast<const clap_host_thread_check*> (get (CLAP_EXT_THREAD_CHECK));
        extensions.latency = static_cast<const clap_host_latency*> (get (CLAP_EXT_LATENCY));
        extensions.state = static_cast<const clap_host_state*> (get (CLAP_EXT_STATE));
        extensions.gui = static_cast<const clap_host_gui*> (get (CLAP_EXT_GUI));
        extensions.timers = static_cast<const clap_host_timer_support*> (get (CLAP_EXT_TIMER_SUPPORT));
        extensions.fds = static_cast<const clap_host_posix_fd_support*> (get (CLAP_EXT_POSIX_FD_SUPPORT));
        return extensions;
    }

    /** Whether the call comes from the audio thread, as far as the host tells: a host without
        thread-check is trusted to call as the format says. */
    bool onAudioThread() const noexcept
    {
        return threadCheck != nullptr && threadCheck->is_audio_thread != nullptr && threadCheck->is_audio_thread (host);
    }
};
} // namespace dravik::clap
