#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace dravik::test
{
/** What code did on the thread that ran it that an audio thread must never do. */
struct AudioThreadCalls
{
    std::size_t allocations = 0; // malloc, calloc, realloc, aligned allocation (operator new ends there)
    std::size_t frees = 0;       // free (operator delete ends there), of a null pointer too (not seen under ASan)
    std::size_t locks = 0;       // mutex, read-write lock, spin lock, condition and semaphore calls
    std::size_t systemCalls = 0; // calls into the kernel
    int firstSystemCall = -1;    // on a sealed thread, the first one's number, to name it in a failure

    bool none() const noexcept { return allocations == 0 && frees == 0 && locks == 0 && systemCalls == 0; }

    AudioThreadCalls& operator+= (const AudioThreadCalls& other) noexcept;
};

/** The heap the whole process holds now, counted by the same forwarders: its blocks, and their
    bytes as the allocator sized each (which varies by a few bytes with where a block lies). */
struct HeapInUse
{
    long blocks = 0, bytes = 0;
};

HeapInUse heapInUse() noexcept;

/** Counts, on the thread it watches, the calls that have no place on an audio thread.

    Linking AudioThreadProbe.cpp into a program puts counting forwarders in front of the C
    allocator (or, under the address sanitizer, hooks into its allocator) and in front of the
    thread library's waiting and waking calls and the C library's system call wrappers (reading,
    writing, polling, sleeping, yielding, mapping memory, opening and closing files, syscall()).
    They count for a plug-in the program loads too, when the program exports them. Only one
    such counter can stand in a program: the C library's entry points are defined once.

    The probe watches one of two threads:
    - callingThread: the thread that makes the probe, from then on; calls() says what it called
      since, and must be read on that thread. The system calls seen are those made through the
      C library's wrappers above.
    - sealedThread: a thread of the probe's own, on which measure() runs work as a host's audio
      thread would. The kernel refuses every system call of that thread, each refusal counted
      (none is let through while the thread lives), and the thread waits for work by spinning,
      so that handing it work needs no system call either. Linux on x86-64 or AArch64 only.
      Under the address sanitizer the kernel refuses nothing: the sanitizers' runtime calls it
      from the thread it checks (at its first check, and to write a report), so there the
      system calls seen are the C library wrappers' alone, as on the calling thread.
*/
class AudioThreadProbe
{
public:
    enum class Watch
    {
        callingThread,
        sealedThread
    };

    explicit AudioThreadProbe (Watch watch = Watch::callingThread);
    ~AudioThreadProbe();

    /** What the calling thread called since the probe was made. */
    AudioThreadCalls calls() const noexcept;

    /** Runs the function on the watched thread and returns what it called; a sealed thread
        that the kernel could not seal (false from isReady()) runs nothing and returns none. */
    AudioThreadCalls measure (const std::function<void()>& work);

    bool isReady() const noexcept { return state.load() > 0; }

private:
    void loop();

    AudioThreadCalls start;
    std::atomic<const std::function<void()>*> job { nullptr };
    std::atomic<bool> finished { false };
    std::atomic<int> state { 0 }; // 0 while starting, 1 ready, -1 the kernel would not seal the thread
    AudioThreadCalls result;
    std::thread thread;
};
} // namespace dravik::test
