#pragma once

#include <cstddef>

namespace dravik::test
{
/** Counts heap allocations made on the calling thread while an instance is alive.
    The test binary replaces the global operator new to feed it.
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
