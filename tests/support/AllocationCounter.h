#pragma once

#include <cstddef>

namespace dravik::test
{
/** Counts heap allocations made on the calling thread while an instance is alive: malloc,
    calloc, realloc, aligned allocation and every form of operator new, which is what JUCE's
    HeapBlock, AudioBuffer and MemoryBlock use. Linking AllocationCounter.cpp into a test
    program puts counting forwarders in front of the C allocator (or, under the address
    sanitizer, hooks into its allocator).
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t count() const noexcept;

private:
    std::size_t start;
};
} // namespace dravik::test
