#include "AllocationCounter.h"

#include <cstddef>

namespace
{
// Per thread, so that allocations of the framework's own background threads
// (the display connection, timers) do not count against the code under test.
// Plain zero-initialised thread storage: reading it never allocates.
thread_local std::size_t allocations = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer owns the heap: every allocation it serves, by malloc, calloc,
// realloc, aligned allocation or any operator new, passes through its hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void countAllocation (const volatile void*, std::size_t)
{
    ++allocations;
}

void ignoreRelease (const volatile void*) {}

// The sanitizer takes the pair or neither.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease);
} // namespace
#else
// Every allocation in the process ends in one of the C allocator's entry points: operator new
// and its aligned forms call malloc and aligned_alloc, JUCE's HeapBlock calls malloc, calloc
// and realloc. They are replaced here by counting forwarders to the C library's own allocator.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        ++allocations;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        ++allocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size)
    {
        ++allocations;
        return __libc_realloc (block, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        ++allocations;
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void free (void* block)
    {
        __libc_free (block);
    }
}
#endif

namespace dravik::test
{
AllocationCounter::AllocationCounter() noexcept
    : start (allocations)
{
}
AllocationCounter::~AllocationCounter() = default;

std::size_t AllocationCounter::count() const noexcept
{
    return allocations - start;
}
} // namespace dravik::test
