#include "CrossoverFilters.h"

// Highway compiles this file once per instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plugin/dsp/CrossoverKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// Notes for every target below:
// - Highway 1.0.3 marks its emulated 128-bit target broken under GCC 12, so CPUs below SSE4 run
//   HWY_SCALAR, which has no four-lane vectors: it steps the four lanes as plain arrays.
// - This file compiles with -ffp-contract=off (cmake/VxPlugin.cmake): the recursions near the low
//   split amplify rounding differences, and unfused they give the same results on every target.
HWY_BEFORE_NAMESPACE();
namespace vuruvidad
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
void SplitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right != nullptr ? right[i] : 0.0f;
        const float x[4] = { l, r, l, r };
        float split[4], lows[4], highs[4];
        split1.process (x, split);
        const float lowIn[4] = { split[0], split[1], split[0], split[1] };
        const float highIn[4] = { split[2], split[3], split[2], split[3] };
        lowAllpass.process (lowIn, lows);
        split2.process (highIn, highs);
        for (int c = 0; c < numChannels; ++c)
        {
            bands.channels[0][(size_t) c][i] = lows[c] + lows[2 + c];
            bands.channels[1][(size_t) c][i] = highs[c];
            bands.channels[2][(size_t) c][i] = highs[2 + c];
        }
    }
}
#else
using D = hn::FixedTag<float, 4>;
using V = hn::Vec<D>;

// Linkwitz-Riley filters side by side in the lanes of one vector, with their state held in
// registers for the block: one four-lane filter (d is 4 lanes wide) or two (8 lanes).
template <class Tag>
struct Lanes
{
    using Vec = hn::Vec<Tag>;
    using Field = float (FourLaneLr4::Section::*)[FourLaneLr4::kLanes];
    static constexpr bool kTwoFilters = hn::MaxLanes (Tag()) == 8;

    Lanes (Tag d, FourLaneLr4& lower, FourLaneLr4* upper) : lowerFilter (lower), upperFilter (upper)
    {
        auto load = [&] (Field field, int k)
        {
            if constexpr (kTwoFilters)
                return hn::Combine (d, hn::Load (D(), upper->sections[k].*field), hn::Load (D(), lower.sections[k].*field));
            else
                return hn::Load (d, lower.sections[k].*field);
        };
        for (int k = 0; k < 2; ++k)
        {
            using S = FourLaneLr4::Section;
            a1[k] = load (&S::a1, k); a2[k] = load (&S::a2, k); a3[k] = load (&S::a3, k);
            m0[k] = load (&S::m0, k); m1[k] = load (&S::m1, k); m2[k] = load (&S::m2, k);
            ic1[k] = load (&S::ic1, k); ic2[k] = load (&S::ic2, k);
        }
    }

    void store (Tag)
    {
        auto save = [&] (Vec v, Field field, int k)
        {
            if constexpr (kTwoFilters)
            {
                const hn::Half<Tag> dh;
                hn::Store (hn::LowerHalf (dh, v), D(), lowerFilter.sections[k].*field);
                hn::Store (hn::UpperHalf (dh, v), D(), upperFilter->sections[k].*field);
            }
            else
            {
                hn::Store (v, D(), lowerFilter.sections[k].*field);
            }
        };
        for (int k = 0; k < 2; ++k)
        {
            save (ic1[k], &FourLaneLr4::Section::ic1, k);
            save (ic2[k], &FourLaneLr4::Section::ic2, k);
        }
    }

    // Both state-variable sections, the operations of FourLaneLr4::step in its order.
    HWY_INLINE Vec process (Vec v)
    {
        for (int k = 0; k < 2; ++k)
        {
            const Vec v3 = hn::Sub (v, ic2[k]);
            const Vec v1 = hn::Add (hn::Mul (a1[k], ic1[k]), hn::Mul (a2[k], v3));
            const Vec v2 = hn::Add (ic2[k], hn::Add (hn::Mul (a2[k], ic1[k]), hn::Mul (a3[k], v3)));
            ic1[k] = hn::Sub (hn::Add (v1, v1), ic1[k]);
            ic2[k] = hn::Sub (hn::Add (v2, v2), ic2[k]);
            v = hn::Add (hn::Add (hn::Mul (m0[k], v), hn::Mul (m1[k], v1)), hn::Mul (m2[k], v2));
        }
        return v;
    }

    FourLaneLr4& lowerFilter;
    FourLaneLr4* upperFilter;
    Vec a1[2], a2[2], a3[2], m0[2], m1[2], m2[2], ic1[2], ic2[2];
};

#if HWY_MAX_BYTES >= 32
// The 200 Hz split in four lanes (low-pass L, R, high-pass L, R), then the all-pass parts of the
// lows and the split of the highs together in eight. The recursion is the slow part, so the
// stereo input is interleaved beforehand and the eight outputs per sample are sorted into the
// bands afterwards, a chunk at a time.
void SplitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
    const D d;
    const hn::FixedTag<float, 8> d8;
    const hn::FixedTag<double, 2> dPairs;
    Lanes<D> first (d, split1, nullptr);
    Lanes<decltype (d8)> second (d8, lowAllpass, &split2);
    // [lowL, lowR, lowL, lowR, highL, highR, highL, highR] from [lowL, lowR, highL, highR]
    const auto spread = hn::SetTableIndices (d8, std::array<int32_t, 8> { 0, 1, 0, 1, 2, 3, 2, 3 }.data());

    // 64 samples of eight outputs fill 2 KiB, which stays in L1 between the recursion and the
    // sorting into bands.
    constexpr int kChunk = 64;
    HWY_ALIGN float stereo[2 * kChunk];
    HWY_ALIGN float split[8 * kChunk];
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            stereo[2 * i] = left[start + i];
            stereo[2 * i + 1] = right != nullptr ? right[start + i] : 0.0f;
        }
        for (int i = 0; i < n; ++i)
        {
            double pair; // [L, R] as one 64-bit lane, so that [L, R, L, R] is a single load
            std::memcpy (&pair, stereo + 2 * i, sizeof (pair));
            const V lowsAndHighs = first.process (hn::BitCast (d, hn::Set (dPairs, pair)));
            const auto parts = second.process (hn::TableLookupLanes (hn::ZeroExtendVector (d8, lowsAndHighs), spread));
            hn::Store (parts, d8, split + 8 * i);
        }
        for (int c = 0; c < numChannels; ++c)
        {
            float* low = bands.channels[0][(size_t) c] + start;
            float* mid = bands.channels[1][(size_t) c] + start;
            float* high = bands.channels[2][(size_t) c] + start;
            for (int i = 0; i < n; ++i)
            {
                const float* parts = split + 8 * i;
                low[i] = parts[c] + parts[2 + c]; // the all-pass: its two parts summed
                mid[i] = parts[4 + c];
                high[i] = parts[6 + c];
            }
        }
    }
    first.store (d);
    second.store (d8);
}
#else
void SplitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
    const D d;
    Lanes<D> first (d, split1, nullptr), lowPart (d, lowAllpass, nullptr), highPart (d, split2, nullptr);
    HWY_ALIGN float lows[4], highs[4];
    for (int i = 0; i < numSamples; ++i)
    {
        const V x = hn::InterleaveLower (d, hn::Set (d, left[i]), hn::Set (d, right != nullptr ? right[i] : 0.0f));
        const V split = first.process (x); // low-pass L, R, high-pass L, R
        const V low = lowPart.process (hn::ConcatLowerLower (d, split, split));
        hn::Store (hn::Add (low, hn::ConcatUpperUpper (d, low, low)), d, lows); // the all-pass: its two parts summed
        hn::Store (highPart.process (hn::ConcatUpperUpper (d, split, split)), d, highs);
        for (int c = 0; c < numChannels; ++c)
        {
            bands.channels[0][(size_t) c][i] = lows[c];
            bands.channels[1][(size_t) c][i] = highs[c];
            bands.channels[2][(size_t) c][i] = highs[2 + c];
        }
    }
    first.store (d);
    lowPart.store (d);
    highPart.store (d);
}
#endif
#endif
} // namespace HWY_NAMESPACE
} // namespace vuruvidad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vuruvidad
{
HWY_EXPORT (SplitThreeBands);

void splitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands,
                      int numChannels) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitThreeBands) (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
}
} // namespace vuruvidad
#endif
