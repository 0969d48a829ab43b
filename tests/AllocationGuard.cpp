#include "AllocationGuard.h"

#include <cstdlib>
#include <new>
#ifdef _WIN32
 #include <malloc.h>
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t counted = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++counted;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++counted;
    const auto a = static_cast<std::size_t> (alignment);
#ifdef _WIN32 // Windows has no aligned_alloc; its aligned blocks go back through _aligned_free
    if (void* p = _aligned_malloc (size == 0 ? 1 : size, a))
#else
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
#endif
        return p;
    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept
{
#ifdef _WIN32
    _aligned_free (p);
#else
    std::free (p);
#endif
}
} // namespace

AllocationGuard::AllocationGuard() { counted = 0; counting = true; }
AllocationGuard::~AllocationGuard() { counting = false; }
std::size_t AllocationGuard::allocations() const { return counted; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
