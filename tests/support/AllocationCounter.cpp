#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so that allocations of the framework's own background threads
// (the display connection, timers) do not count against the code under test.
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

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
