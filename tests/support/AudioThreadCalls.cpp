/*
 * Puts a forwarder in front of the C library's lock, wait and system call entry points: each bears
 * the library's own name, adds one to a counter of the calling thread and then calls the real
 * function, found by dlsym. An AudioThreadCalls copies both counters when it is made and later
 * returns how far they have moved. The counters are never reset, so instances may nest or overlap,
 * but each must be read on the thread that made it.
 */
#include "AudioThreadCalls.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <time.h>

#include <cstdarg>
#include <cstddef>

namespace
{
// Per thread, so that the framework's own background threads do not count against the code
// under test. Plain zero-initialised thread storage: reading it never allocates.
thread_local std::size_t locks = 0;
// Raised on entry to a wrapper, before the outcome is known: a read that fails still adds one.
thread_local std::size_t systemCalls = 0;

// The C library's own entry point, looked up on the first call: a static initialiser could run
// after a call, and a guarded static would take a lock of its own.
template <typename Function>
Function next (Function& cached, const char* name)
{
    // RTLD_NEXT searches the libraries after the object holding this code. A look-up from the
    // start could find the forwarder itself, which would then call itself without end.
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

    return cached;
}
} // namespace

// The name serves three times: as the function defined, as the type of the pointer and, through
// #name, as the string looked up. The parameter and argument lists bring their own parentheses, so
// their commas do not split the macro's arguments. For sem_wait the last line becomes next (real,
// "sem_wait") (s).
#define DRAVIK_LOCK(result, name, params, args)                                                                        \
    result name params                                                                                                 \
    {                                                                                                                  \
        ++locks;                                                                                                       \
        static decltype (&::name) real = nullptr;                                                                      \
        return next (real, #name) args;                                                                                \
    }

#define DRAVIK_SYSTEM_CALL(result, name, params, args)                                                                 \
    result name params                                                                                                 \
    {                                                                                                                  \
        ++systemCalls;                                                                                                 \
        static decltype (&::name) real = nullptr;                                                                      \
        return next (real, #name) args;                                                                                \
    }

// C linkage keeps the names unmangled, which is what lets callers of the C library bind to these
// definitions.
extern "C"
{
    // Attempts count, not successes: a trylock that finds the mutex taken adds one too. Unlocking
    // has no forwarder here, so a lock and unlock pair adds one in all. sem_post, which takes
    // nothing but may wake a waiter, goes to the system calls.
    DRAVIK_LOCK (int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
    DRAVIK_LOCK (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
    DRAVIK_LOCK (int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
    DRAVIK_LOCK (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
    DRAVIK_LOCK (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
    DRAVIK_LOCK (int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
    DRAVIK_LOCK (int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
    DRAVIK_LOCK (int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
    DRAVIK_LOCK (int, sem_wait, (sem_t * s), (s))
    DRAVIK_LOCK (int, sem_timedwait, (sem_t * s, const timespec* t), (s, t))
    DRAVIK_SYSTEM_CALL (int, sem_post, (sem_t * s), (s))
    DRAVIK_SYSTEM_CALL (ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
    DRAVIK_SYSTEM_CALL (ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
    DRAVIK_SYSTEM_CALL (int, poll, (pollfd * f, nfds_t n, int t), (f, n, t))
    DRAVIK_SYSTEM_CALL (int, nanosleep, (const timespec* a, timespec* b), (a, b))
    DRAVIK_SYSTEM_CALL (int, clock_nanosleep, (clockid_t c, int f, const timespec* a, timespec* b), (c, f, a, b))
    DRAVIK_SYSTEM_CALL (int, usleep, (useconds_t u), (u))
    DRAVIK_SYSTEM_CALL (int, sched_yield, (), ())
    DRAVIK_SYSTEM_CALL (void*, mmap, (void* a, size_t n, int p, int f, int fd, off_t o), (a, n, p, f, fd, o))
    DRAVIK_SYSTEM_CALL (int, munmap, (void* a, size_t n), (a, n))
    DRAVIK_SYSTEM_CALL (int, mprotect, (void* a, size_t n, int p), (a, n, p))
    DRAVIK_SYSTEM_CALL (int, close, (int fd), (fd))

    long syscall (long number, ...)
    {
        ++systemCalls;
        va_list args;
        va_start (args, number);
        // The number of arguments cannot be told from here, and a Linux system call takes six at
        // most, so six are passed on.
        long a[6];
        for (auto& arg : a)
            arg = va_arg (args, long);
        va_end (args);
        static long (*real) (long, ...) = nullptr;
        return next (real, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    int open (const char* path, int flags, ...)
    {
        ++systemCalls;
        va_list args;
        va_start (args, flags);
        const auto mode = (mode_t) va_arg (args, int);
        va_end (args);
        // Declared with the ellipsis, like the real function, so that the mode is passed by the
        // variadic calling convention.
        static int (*real) (const char*, int, ...) = nullptr;
        return next (real, "open") (path, flags, mode);
    }

    // Forwards straight to the library's openat, not through open above, so one call adds one.
    int openat (int dir, const char* path, int flags, ...)
    {
        ++systemCalls;
        va_list args;
        va_start (args, flags);
        const auto mode = (mode_t) va_arg (args, int);
        va_end (args);
        static int (*real) (int, const char*, int, ...) = nullptr;
        return next (real, "openat") (dir, path, flags, mode);
    }
}

#undef DRAVIK_LOCK
#undef DRAVIK_SYSTEM_CALL

namespace dravik::test
{
AudioThreadCalls::AudioThreadCalls() noexcept
    : startLocks (::locks)
    , startSystemCalls (::systemCalls)
{
}

std::size_t AudioThreadCalls::locks() const noexcept
{
    // The leading :: reaches the thread's counter, since plain locks would name this method. With
    // 5 at construction and 8 now, the result is 3.
    return ::locks - startLocks;
}

std::size_t AudioThreadCalls::systemCalls() const noexcept
{
    // Reading leaves the counter running, so a later call on the same instance includes what came
    // before.
    return ::systemCalls - startSystemCalls;
}
} // namespace dravik::test
