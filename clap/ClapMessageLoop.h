#pragma once

#include "clap/ClapHostExtensions.h"

#include <juce_events/juce_events.h>
#include <vector>
// JUCE's own hook for plug-ins to run its Linux event loop from a host's: the file descriptors
// it waits on, and the call that serves one.
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <functional>

namespace dravik::clap
{
/** The framework's message loop, run by the host's: a timer of the host's (timer-support) runs
    the framework's timers and messages, and each file descriptor the framework waits on (its
    message queue, the display's connection) is the host's to watch (posix-fd-support). A host
    that offers neither runs no message loop of the plug-in's, and gets no window. Main thread.
*/
class ClapMessageLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    /** `tick` runs on each of the host's timer calls, before the framework's messages. */
    ClapMessageLoop (const ClapHostExtensions& host, std::function<void()> tick);
    ~ClapMessageLoop() override;

    /** Whether the host runs both the timer and the file descriptors: the window needs both. */
    bool runsTheWindow() const noexcept { return timerRegistered && host.fds != nullptr; }

    void onTimer (clap_id id);
    void onFd (int fd);

private:
    void fdCallbacksChanged() override;
    void dispatchMessages();

    static constexpr std::uint32_t timerPeriodMs = 16;

    const ClapHostExtensions& host;
    std::function<void()> tick;
    clap_id timer = CLAP_INVALID_ID;
    bool timerRegistered = false;
    std::vector<int> watched;

    JUCE_DECLARE_NON_COPYABLE (ClapMessageLoop)
};
} // namespace dravik::clap
