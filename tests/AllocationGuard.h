#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a guard is alive.
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();
    std::size_t allocations() const;
};
