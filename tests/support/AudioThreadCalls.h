#pragma once

#include <cstddef>

namespace dravik::test
{
/** Counts, on the calling thread while an instance is alive, the calls that have no place on an
    audio thread beside allocation (AllocationCounter counts that): taking a lock (a mutex, a
    read-write lock, a semaphore, a condition variable) and the system calls a plug-in could
    reach through the C library (reading, writing, polling, sleeping, yielding, mapping memory,
    opening files, futexes through syscall()). Linking AudioThreadCalls.cpp into a test program
    puts counting forwarders in front of the C library's, also for a plug-in it loads.
*/
class AudioThreadCalls
{
public:
    AudioThreadCalls() noexcept;

    std::size_t locks() const noexcept;
    std::size_t systemCalls() const noexcept;

private:
    std::size_t startLocks, startSystemCalls;
};
} // namespace dravik::test
