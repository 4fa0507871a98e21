#include "support/AudioThreadProbe.h"

#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>

namespace
{
using dravik::test::AudioThreadCalls;

// What each thread has called so far, and whether the kernel refuses its system calls. Per
// thread, so that the framework's own background threads do not count against the code under
// test. Constant-initialised storage of the program itself, in the thread's static block:
// reading it calls nothing and allocates nothing, also from a signal handler.
struct Watched
{
    AudioThreadCalls calls;
    bool sealed = false;
};

__attribute__ ((tls_model ("initial-exec"))) thread_local Watched watched;

void count (std::size_t AudioThreadCalls::*field) noexcept
{
    ++(watched.calls.*field);
}

// On a sealed thread the kernel's refusal counts each system call once, whichever way it came.
void countSystemCall() noexcept
{
    if (! watched.sealed)
        ++watched.calls.systemCalls;
}

// The heap's bytes held now, in the whole process (as the allocator sized each block): what
// grows if anything is kept or keeps growing.
std::atomic<long> liveBytes { 0 }, liveBlocks { 0 };

void held (long bytes) noexcept
{
    liveBytes.fetch_add (bytes, std::memory_order_relaxed);
    liveBlocks.fetch_add (1, std::memory_order_relaxed);
}

void released (long bytes) noexcept
{
    liveBytes.fetch_sub (bytes, std::memory_order_relaxed);
    liveBlocks.fetch_sub (1, std::memory_order_relaxed);
}

// The C library's own entry point, looked up when the program starts (so that a sealed thread
// makes no look-up), or at the first call should another library's start call it sooner.
template <typename Function>
Function own (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

    return cached;
}
} // namespace

//==============================================================================
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer owns the heap: every allocation it serves, by malloc, calloc, realloc,
// aligned allocation or any operator new, and every release of a block, passes its hooks.
extern "C"
{
    int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                   void (*) (const volatile void*));
    std::size_t __sanitizer_get_allocated_size (const volatile void*);
}

namespace
{
void onAllocation (const volatile void* block, std::size_t)
{
    count (&AudioThreadCalls::allocations);
    held ((long) __sanitizer_get_allocated_size (block));
}

void onRelease (const volatile void* block)
{
    count (&AudioThreadCalls::frees);
    released ((long) __sanitizer_get_allocated_size (block));
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace
#else
namespace
{
void* counted (void* block) noexcept
{
    if (block != nullptr)
        held ((long) malloc_usable_size (block));

    return block;
}
} // namespace

// Every allocation in the process ends in one of these: operator new and its aligned forms call
// malloc and aligned_alloc, JUCE's HeapBlock calls malloc, calloc and realloc. Each forwards to
// the C library's own allocator.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        count (&AudioThreadCalls::allocations);
        return counted (__libc_malloc (size));
    }

    void* calloc (std::size_t number, std::size_t size)
    {
        count (&AudioThreadCalls::allocations);
        return counted (__libc_calloc (number, size));
    }

    void* realloc (void* block, std::size_t size)
    {
        count (&AudioThreadCalls::allocations);

        // The old block goes and the new one comes (a failed realloc keeps the old block).
        const auto before = block != nullptr ? (long) malloc_usable_size (block) : 0L;
        auto* moved = __libc_realloc (block, size);

        if (block != nullptr && (moved != nullptr || size == 0))
            released (before);

        return counted (moved);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        count (&AudioThreadCalls::allocations);
        return counted (__libc_memalign (alignment, size));
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    void free (void* block)
    {
        count (&AudioThreadCalls::frees);

        if (block != nullptr)
            released ((long) malloc_usable_size (block));

        __libc_free (block);
    }
}
#endif

//==============================================================================
// Each waiting or waking call of the thread library and each system call wrapper of the C
// library, counted, then the C library's own.
#define DRAVIK_COUNTED(counting, Result, name, parameters, arguments)                                                  \
    namespace                                                                                                          \
    {                                                                                                                  \
        decltype (&::name) own_##name = nullptr;                                                                       \
        [[maybe_unused]] const bool found_##name = own (own_##name, #name) != nullptr;                                 \
    }                                                                                                                  \
    extern "C" Result name parameters                                                                                  \
    {                                                                                                                  \
        counting;                                                                                                      \
        return own (own_##name, #name) arguments;                                                                      \
    }

#define DRAVIK_LOCK(name, parameters, arguments)                                                                       \
    DRAVIK_COUNTED (count (&AudioThreadCalls::locks), int, name, parameters, arguments)
#define DRAVIK_SYSTEM_CALL(Result, name, parameters, arguments)                                                        \
    DRAVIK_COUNTED (countSystemCall(), Result, name, parameters, arguments)

DRAVIK_LOCK (pthread_mutex_lock, (pthread_mutex_t * m), (m))
DRAVIK_LOCK (pthread_mutex_trylock, (pthread_mutex_t * m), (m))
DRAVIK_LOCK (pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
DRAVIK_LOCK (pthread_mutex_unlock, (pthread_mutex_t * m), (m))
DRAVIK_LOCK (pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
DRAVIK_LOCK (pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
DRAVIK_LOCK (pthread_rwlock_unlock, (pthread_rwlock_t * l), (l))
DRAVIK_LOCK (pthread_spin_lock, (pthread_spinlock_t * l), (l))
DRAVIK_LOCK (pthread_cond_signal, (pthread_cond_t * c), (c))
DRAVIK_LOCK (pthread_cond_broadcast, (pthread_cond_t * c), (c))
DRAVIK_LOCK (pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
DRAVIK_LOCK (pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
DRAVIK_LOCK (sem_wait, (sem_t * s), (s))
DRAVIK_LOCK (sem_trywait, (sem_t * s), (s))
DRAVIK_LOCK (sem_timedwait, (sem_t * s, const timespec* t), (s, t))
DRAVIK_LOCK (sem_post, (sem_t * s), (s))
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
#undef DRAVIK_SYSTEM_CALL
#undef DRAVIK_LOCK
#undef DRAVIK_COUNTED

// The wrappers that take a variable number of arguments pass on as many as the kernel reads.
namespace
{
long (*own_syscall) (long, ...) = nullptr;
int (*own_open) (const char*, int, ...) = nullptr;
int (*own_openat) (int, const char*, int, ...) = nullptr;
[[maybe_unused]] const bool found_syscall = own (own_syscall, "syscall") != nullptr;
[[maybe_unused]] const bool found_open = own (own_open, "open") != nullptr;
[[maybe_unused]] const bool found_openat = own (own_openat, "openat") != nullptr;
} // namespace

extern "C"
{
    long syscall (long number, ...)
    {
        countSystemCall();
        va_list args;
        va_start (args, number);
        long a[6];
        for (auto& arg : a)
            arg = va_arg (args, long);
        va_end (args);
        return own (own_syscall, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    int open (const char* path, int flags, ...)
    {
        countSystemCall();
        va_list args;
        va_start (args, flags);
        const auto mode = (mode_t) va_arg (args, int);
        va_end (args);
        return own (own_open, "open") (path, flags, mode);
    }

    int openat (int dir, const char* path, int flags, ...)
    {
        countSystemCall();
        va_list args;
        va_start (args, flags);
        const auto mode = (mode_t) va_arg (args, int);
        va_end (args);
        return own (own_openat, "openat") (dir, path, flags, mode);
    }
}

//==============================================================================
namespace
{
#if defined(__x86_64__)
constexpr unsigned nativeArch = AUDIT_ARCH_X86_64;
void refuse (void* context) noexcept
{
    static_cast<ucontext_t*> (context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}
#elif defined(__aarch64__)
constexpr unsigned nativeArch = AUDIT_ARCH_AARCH64;
void refuse (void* context) noexcept
{
    static_cast<ucontext_t*> (context)->uc_mcontext.regs[0] = (unsigned long long) -ENOSYS;
}
#else
#    error "The audio thread probe knows the system calls of x86-64 and AArch64 only"
#endif

// The kernel refused a call of the sealed thread: counted, and it returns "no such call".
void onRefusedCall (int, siginfo_t* info, void* context)
{
    if (watched.calls.systemCalls++ == 0)
        watched.calls.firstSystemCall = info->si_syscall;

    refuse (context);
}

// From here on the calling thread may leave (exit) and return from a signal handler; the kernel
// refuses anything else it asks, with a SIGSYS on the thread.
bool sealThisThread() noexcept
{
    struct sigaction action
    {
    };
    action.sa_sigaction = onRefusedCall;
    action.sa_flags = SA_SIGINFO;

    if (sigaction (SIGSYS, &action, nullptr) != 0)
        return false;

    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    const sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };

    // Counted by the refusals from here on, not by the wrappers as well.
    watched.sealed = true;

    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

void spinPause() noexcept
{
#if defined(__x86_64__)
    __builtin_ia32_pause();
#else
    asm volatile("yield");
#endif
}

// Under the sanitizers the thread of the probe's own is not sealed (see the header).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kernelRefuses = false;
#else
constexpr bool kernelRefuses = true;
#endif

const std::function<void()> stop;
} // namespace

//==============================================================================
namespace dravik::test
{
AudioThreadCalls& AudioThreadCalls::operator+= (const AudioThreadCalls& other) noexcept
{
    if (firstSystemCall < 0)
        firstSystemCall = other.firstSystemCall;

    allocations += other.allocations;
    frees += other.frees;
    locks += other.locks;
    systemCalls += other.systemCalls;
    return *this;
}

HeapInUse heapInUse() noexcept
{
    return { liveBlocks.load(), liveBytes.load() };
}

AudioThreadProbe::AudioThreadProbe (Watch watch)
{
    if (watch == Watch::callingThread)
    {
        start = watched.calls;
        state.store (1);
        return;
    }

    thread = std::thread ([this] { loop(); });

    while (state.load() == 0)
        spinPause();
}

AudioThreadProbe::~AudioThreadProbe()
{
    if (! thread.joinable())
        return;

    if (isReady())
        job.store (&stop);

    thread.join();
}

AudioThreadCalls AudioThreadProbe::calls() const noexcept
{
    const auto& now = watched.calls;
    AudioThreadCalls since;
    since.allocations = now.allocations - start.allocations;
    since.frees = now.frees - start.frees;
    since.locks = now.locks - start.locks;
    since.systemCalls = now.systemCalls - start.systemCalls;
    return since;
}

AudioThreadCalls AudioThreadProbe::measure (const std::function<void()>& work)
{
    if (! thread.joinable())
    {
        const AudioThreadProbe here;
        work();
        return here.calls();
    }

    if (! isReady())
        return {};

    finished.store (false);
    job.store (&work);

    while (! finished.load())
        spinPause();

    return result;
}

void AudioThreadProbe::loop()
{
    // The C library sets up its allocator for a thread at the thread's first allocation, with
    // system calls: done before the seal, so that what the work allocates is counted, not refused.
    free (malloc (1));

    if (kernelRefuses && ! sealThisThread())
    {
        state.store (-1);
        return;
    }

    state.store (1);

    for (;;)
    {
        const std::function<void()>* work = nullptr;

        while ((work = job.exchange (nullptr)) == nullptr)
            spinPause();

        if (work == &stop)
        {
            // Leaving runs nothing of the thread library's: the kernel lets a sealed thread exit alone.
            if (kernelRefuses)
                syscall (SYS_exit, 0);

            return;
        }

        watched.calls = {};
        (*work)();
        result = watched.calls;
        finished.store (true);
    }
}
} // namespace dravik::test
