#pragma once

#include <cstdint>
#include <cstring>

namespace vuruvidad
{
// True when no sample is NaN or infinite, i.e. no exponent is all ones. Integer steps only, so
// the loop runs in vectors.
inline bool allFinite (const float* x, int n) noexcept
{
    std::uint32_t overflowed = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        overflowed |= (bits & 0x7f800000u) + 0x00800000u; // carries into the top bit only from an all-ones exponent
    }
    return (overflowed & 0x80000000u) == 0;
}
} // namespace vuruvidad
