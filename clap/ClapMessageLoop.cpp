/*
 * Lets a host's timer and descriptor watch drive JUCE's Linux event loop. The constructor asks for
 * the timer, then listens for descriptor changes and registers the descriptors already there. From
 * then on onTimer and onFd both end in dispatchMessages, while fdCallbacksChanged keeps the host's
 * registrations in step with `watched`. The destructor gives both back.
 */
#include "clap/ClapMessageLoop.h"

#include <algorithm>

namespace juce::detail
{
// JUCE's own way to hand the events waiting on Linux to their components, as its plug-in
// wrappers do from a host's idle call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace dravik::clap
{
ClapMessageLoop::ClapMessageLoop (const ClapHostExtensions& hostExtensions, std::function<void()> onTick)
    : host (hostExtensions)
    , tick (std::move (onTick))
{
    if (host.timers != nullptr && host.timers->register_timer != nullptr)
        timerRegistered = host.timers->register_timer (host.host, timerPeriodMs, &timer);

    if (host.fds != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        fdCallbacksChanged();
    }
}

ClapMessageLoop::~ClapMessageLoop()
{
    if (host.fds != nullptr)
    {
        // Stops listening first, so that no late change registers a descriptor again while the
        // host's are being given back.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        for (const auto fd : watched)
            host.fds->unregister_fd (host.host, fd);
    }

    if (timerRegistered)
        host.timers->unregister_timer (host.host, timer);
}

void ClapMessageLoop::onTimer (clap_id id)
{
    if (id != timer)
        return;

    if (tick)
        tick();

    dispatchMessages();
}

void ClapMessageLoop::onFd (int fd)
{
    if (std::find (watched.begin(), watched.end(), fd) == watched.end())
        return;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    dispatchMessages();
}

void ClapMessageLoop::dispatchMessages()
{
    // The thread the host calls on is made the message thread before any message runs, since
    // JUCE's components expect to be called there.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// The host watches exactly the descriptors the framework waits on.
void ClapMessageLoop::fdCallbacksChanged()
{
    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();

    // Old and new lists are compared, so a descriptor in both is left alone: with 5 and 7 watched
    // and 7 and 9 wanted, 5 goes, 9 comes and 7 stays.
    for (const auto fd : watched)
        if (std::find (wanted.begin(), wanted.end(), fd) == wanted.end())
            host.fds->unregister_fd (host.host, fd);

    for (const auto fd : wanted)
        if (std::find (watched.begin(), watched.end(), fd) == watched.end())
            host.fds->register_fd (host.host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);

    watched = wanted;
}
} // namespace dravik::clap
