#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace dravik::test
{
/** What code did on the thread that ran it that an audio thread must never do. */
struct RealTimeCalls
{
    std::size_t allocations = 0; // malloc, calloc, realloc, aligned allocation (operator new ends there)
    std::size_t frees = 0;       // free, also of a null pointer
    std::size_t locks = 0;       // mutex, read-write lock, condition and semaphore calls
    std::size_t systemCalls = 0; // any call into the kernel
    int firstSystemCall = -1;    // the number of the first one, to name it in a failure

    bool none() const noexcept { return allocations == 0 && frees == 0 && locks == 0 && systemCalls == 0; }
};

/** The heap the whole process holds now, counted by the same forwarders: its blocks, and their
    bytes as the allocator sized each (which varies by a few bytes with where a block lies). */
struct HeapInUse
{
    long blocks = 0, bytes = 0;
};

HeapInUse heapInUse() noexcept;

/** A thread of its own that runs what it is given as a host's audio thread would, and counts the
    calls above that it makes. The C allocator's and the thread library's entry points are
    replaced by counting forwarders (linking RealTimeProbe.cpp into a program replaces them for
    every library it loads, so the program must not link another allocation counter), and the
    kernel refuses every system call from this thread, each refusal counted: none is let through
    while the thread lives. The thread waits for work by spinning, so that handing it work needs
    no system call either. Linux on x86-64 or AArch64 only.
*/
class RealTimeProbe
{
public:
    RealTimeProbe();
    ~RealTimeProbe();

    /** Runs the function on the probe's thread and returns what it called; false from
        isSealed() means the kernel could not be asked to refuse system calls. */
    RealTimeCalls measure (const std::function<void()>& work);

    bool isSealed() const noexcept { return sealed.load() > 0; }

private:
    void loop();

    std::atomic<const std::function<void()>*> job { nullptr };
    std::atomic<bool> finished { false };
    std::atomic<int> sealed { 0 }; // 0 while starting, 1 sealed, -1 refused
    RealTimeCalls result;
    std::thread thread;
};
} // namespace dravik::test
