#include "lv2/RealTimeProbe.h"

#include <dlfcn.h>
#include <malloc.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace
{
using dravik::test::RealTimeCalls;

// Where the probe's thread counts while it runs work; null everywhere else. Plain thread storage
// of the program itself: reading it calls nothing.
thread_local RealTimeCalls* counting = nullptr;

void count (std::size_t RealTimeCalls::*field) noexcept
{
    if (counting != nullptr)
        ++(counting->*field);
}

// The heap's bytes held now, in the whole process (as the allocator sized each block): what
// grows if anything is kept or keeps growing.
std::atomic<long> liveBytes { 0 }, liveBlocks { 0 };

void* counted (void* block) noexcept
{
    if (block != nullptr)
    {
        liveBytes.fetch_add ((long) malloc_usable_size (block), std::memory_order_relaxed);
        liveBlocks.fetch_add (1, std::memory_order_relaxed);
    }

    return block;
}

void uncount (void* block) noexcept
{
    if (block != nullptr)
    {
        liveBytes.fetch_sub ((long) malloc_usable_size (block), std::memory_order_relaxed);
        liveBlocks.fetch_sub (1, std::memory_order_relaxed);
    }
}

// The thread library's own entry points, found once before any probe runs.
template <typename Function>
Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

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
#    error "The real-time probe knows the system calls of x86-64 and AArch64 only"
#endif

// The kernel refused a call of the sealed thread: counted, and it returns "no such call".
void onRefusedCall (int, siginfo_t* info, void* context)
{
    if (counting != nullptr)
    {
        if (counting->systemCalls++ == 0)
            counting->firstSystemCall = info->si_syscall;
    }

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

const std::function<void()> stop;
} // namespace

//==============================================================================
// Every allocation in the process ends in one of these; each forwards to the C library's own.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        count (&RealTimeCalls::allocations);
        return counted (__libc_malloc (size));
    }

    void* calloc (std::size_t number, std::size_t size)
    {
        count (&RealTimeCalls::allocations);
        return counted (__libc_calloc (number, size));
    }

    void* realloc (void* block, std::size_t size)
    {
        count (&RealTimeCalls::allocations);

        // The old block goes and the new one comes (a failed realloc keeps the old block).
        const auto before = block != nullptr ? (long) malloc_usable_size (block) : 0L;
        auto* moved = __libc_realloc (block, size);

        if (block != nullptr && (moved != nullptr || size == 0))
        {
            liveBytes.fetch_sub (before, std::memory_order_relaxed);
            liveBlocks.fetch_sub (1, std::memory_order_relaxed);
        }

        return counted (moved);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        count (&RealTimeCalls::allocations);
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
        count (&RealTimeCalls::frees);

        uncount (block);
        __libc_free (block);
    }
}

// Each waiting or waking call of the thread library, counted, then its own (found when the
// program starts, or at the first call should another library's start call it sooner).
#define DRAVIK_COUNTED(name, Signature, parameters, arguments)                                                         \
    namespace                                                                                                          \
    {                                                                                                                  \
        using Own_##name = Signature;                                                                                  \
        Own_##name own_##name = nullptr;                                                                               \
        [[maybe_unused]] const bool found_##name = (own_##name = next<Own_##name> (#name)) != nullptr;                 \
    }                                                                                                                  \
    extern "C" int name parameters                                                                                     \
    {                                                                                                                  \
        if (own_##name == nullptr)                                                                                     \
            own_##name = next<Own_##name> (#name);                                                                     \
        count (&RealTimeCalls::locks);                                                                                 \
        return own_##name arguments;                                                                                   \
    }

#define DRAVIK_COUNTED_LOCK(name, Object) DRAVIK_COUNTED (name, int (*) (Object*), (Object * object), (object))

DRAVIK_COUNTED_LOCK (pthread_mutex_lock, pthread_mutex_t)
DRAVIK_COUNTED_LOCK (pthread_mutex_trylock, pthread_mutex_t)
DRAVIK_COUNTED_LOCK (pthread_mutex_unlock, pthread_mutex_t)
DRAVIK_COUNTED_LOCK (pthread_rwlock_rdlock, pthread_rwlock_t)
DRAVIK_COUNTED_LOCK (pthread_rwlock_wrlock, pthread_rwlock_t)
DRAVIK_COUNTED_LOCK (pthread_rwlock_unlock, pthread_rwlock_t)
DRAVIK_COUNTED_LOCK (pthread_cond_signal, pthread_cond_t)
DRAVIK_COUNTED_LOCK (pthread_cond_broadcast, pthread_cond_t)
DRAVIK_COUNTED_LOCK (sem_wait, sem_t)
DRAVIK_COUNTED_LOCK (sem_trywait, sem_t)
DRAVIK_COUNTED_LOCK (sem_post, sem_t)
DRAVIK_COUNTED (pthread_cond_wait, int (*) (pthread_cond_t*, pthread_mutex_t*),
                (pthread_cond_t * condition, pthread_mutex_t* mutex), (condition, mutex))
DRAVIK_COUNTED (pthread_cond_timedwait, int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*),
                (pthread_cond_t * condition, pthread_mutex_t* mutex, const timespec* until), (condition, mutex, until))
#undef DRAVIK_COUNTED_LOCK
#undef DRAVIK_COUNTED

//==============================================================================
namespace dravik::test
{
HeapInUse heapInUse() noexcept
{
    return { liveBlocks.load(), liveBytes.load() };
}

RealTimeProbe::RealTimeProbe()
    : thread ([this] { loop(); })
{
    while (sealed.load() == 0)
        spinPause();
}

RealTimeProbe::~RealTimeProbe()
{
    job.store (&stop);
    thread.join();
}

RealTimeCalls RealTimeProbe::measure (const std::function<void()>& work)
{
    if (! isSealed())
        return {};

    finished.store (false);
    job.store (&work);

    while (! finished.load())
        spinPause();

    return result;
}

void RealTimeProbe::loop()
{
    // The C library sets up its allocator for a thread at the thread's first allocation, with
    // system calls: done before the seal, so that what the work allocates is counted, not refused.
    free (malloc (1));

    if (! sealThisThread())
    {
        sealed.store (-1);
        return;
    }

    sealed.store (1);

    for (;;)
    {
        const std::function<void()>* work = nullptr;

        while ((work = job.exchange (nullptr)) == nullptr)
            spinPause();

        // Leaving runs nothing of the thread library's: the kernel lets this thread exit alone.
        if (work == &stop)
            syscall (SYS_exit, 0);

        result = {};
        counting = &result;
        (*work)();
        counting = nullptr;
        finished.store (true);
    }
}
} // namespace dravik::test
