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
template <class Filter>
void split (Filter& split1, Filter& lowAllpass, Filter& split2,
            const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right != nullptr ? right[i] : 0.0f;
        const float x[4] = { l, r, l, r };
        float lowsAndHighs[4], lows[4], highs[4];
        split1.process (x, lowsAndHighs);
        const float lowIn[4] = { lowsAndHighs[0], lowsAndHighs[1], lowsAndHighs[0], lowsAndHighs[1] };
        const float highIn[4] = { lowsAndHighs[2], lowsAndHighs[3], lowsAndHighs[2], lowsAndHighs[3] };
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

// Loads the lanes of one four-lane filter (d is 4 lanes wide) or two (8 lanes) into a vector.
template <class Tag, class Filter, class Field>
HWY_INLINE hn::Vec<Tag> loadLanes (Tag d, const Filter& lower, const Filter* upper, Field field, int k)
{
    if constexpr (hn::MaxLanes (Tag()) == 8)
        return hn::Combine (d, hn::Load (D(), upper->sections[k].*field), hn::Load (D(), lower.sections[k].*field));
    else
        return hn::Load (d, lower.sections[k].*field);
}

template <class Tag, class Filter, class Field>
HWY_INLINE void saveLanes (hn::Vec<Tag> v, Filter& lower, Filter* upper, Field field, int k)
{
    if constexpr (hn::MaxLanes (Tag()) == 8)
    {
        const hn::Half<Tag> dh;
        hn::Store (hn::LowerHalf (dh, v), D(), lower.sections[k].*field);
        hn::Store (hn::UpperHalf (dh, v), D(), upper->sections[k].*field);
    }
    else
    {
        hn::Store (v, D(), lower.sections[k].*field);
    }
}

// Direct-form Linkwitz-Riley filters side by side in the lanes of one vector, with their state
// held in registers for the block.
template <class Tag>
struct DirectLanes
{
    using Filter = FourLaneLr4;
    using Vec = hn::Vec<Tag>;
    using S = FourLaneLr4::Section;

    DirectLanes (Tag d, Filter& lower, Filter* upper) : lowerFilter (lower), upperFilter (upper)
    {
        for (int k = 0; k < 2; ++k)
        {
            b0[k] = loadLanes (d, lower, upper, &S::b0, k); b1[k] = loadLanes (d, lower, upper, &S::b1, k);
            b2[k] = loadLanes (d, lower, upper, &S::b2, k); a1[k] = loadLanes (d, lower, upper, &S::a1, k);
            a2[k] = loadLanes (d, lower, upper, &S::a2, k);
            s1[k] = loadLanes (d, lower, upper, &S::s1, k); s2[k] = loadLanes (d, lower, upper, &S::s2, k);
        }
    }

    void store (Tag)
    {
        for (int k = 0; k < 2; ++k)
        {
            saveLanes<Tag> (s1[k], lowerFilter, upperFilter, &S::s1, k);
            saveLanes<Tag> (s2[k], lowerFilter, upperFilter, &S::s2, k);
        }
    }

    // Transposed direct form II, both sections.
    HWY_INLINE Vec process (Vec v)
    {
        for (int k = 0; k < 2; ++k)
        {
            const Vec out = hn::Add (hn::Mul (b0[k], v), s1[k]);
            s1[k] = hn::Add (hn::Sub (hn::Mul (b1[k], v), hn::Mul (a1[k], out)), s2[k]);
            s2[k] = hn::Sub (hn::Mul (b2[k], v), hn::Mul (a2[k], out));
            v = out;
        }
        return v;
    }

    Filter& lowerFilter;
    Filter* upperFilter;
    Vec b0[2], b1[2], b2[2], a1[2], a2[2], s1[2], s2[2];
};

// The same with state-variable sections, the operations of FourLaneSvf::step in its order.
template <class Tag>
struct SvfLanes
{
    using Filter = FourLaneSvf;
    using Vec = hn::Vec<Tag>;
    using S = FourLaneSvf::Section;

    SvfLanes (Tag d, Filter& lower, Filter* upper) : lowerFilter (lower), upperFilter (upper)
    {
        for (int k = 0; k < 2; ++k)
        {
            a1[k] = loadLanes (d, lower, upper, &S::a1, k); a2[k] = loadLanes (d, lower, upper, &S::a2, k);
            a3[k] = loadLanes (d, lower, upper, &S::a3, k); m0[k] = loadLanes (d, lower, upper, &S::m0, k);
            m1[k] = loadLanes (d, lower, upper, &S::m1, k); m2[k] = loadLanes (d, lower, upper, &S::m2, k);
            ic1[k] = loadLanes (d, lower, upper, &S::ic1, k); ic2[k] = loadLanes (d, lower, upper, &S::ic2, k);
        }
    }

    void store (Tag)
    {
        for (int k = 0; k < 2; ++k)
        {
            saveLanes<Tag> (ic1[k], lowerFilter, upperFilter, &S::ic1, k);
            saveLanes<Tag> (ic2[k], lowerFilter, upperFilter, &S::ic2, k);
        }
    }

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

    Filter& lowerFilter;
    Filter* upperFilter;
    Vec a1[2], a2[2], a3[2], m0[2], m1[2], m2[2], ic1[2], ic2[2];
};

#if HWY_MAX_BYTES >= 32
// The low split in four lanes (low-pass L, R, high-pass L, R), then the all-pass parts of the
// lows and the split of the highs together in eight. The recursion is the slow part, so the
// stereo input is interleaved beforehand and the eight outputs per sample are sorted into the
// bands afterwards, a chunk at a time.
template <template <class> class Lanes, class Filter>
void split (Filter& split1, Filter& lowAllpass, Filter& split2,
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
    HWY_ALIGN float parts[8 * kChunk];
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
            hn::Store (second.process (hn::TableLookupLanes (hn::ZeroExtendVector (d8, lowsAndHighs), spread)), d8, parts + 8 * i);
        }
        for (int c = 0; c < numChannels; ++c)
        {
            float* low = bands.channels[0][(size_t) c] + start;
            float* mid = bands.channels[1][(size_t) c] + start;
            float* high = bands.channels[2][(size_t) c] + start;
            for (int i = 0; i < n; ++i)
            {
                const float* p = parts + 8 * i;
                low[i] = p[c] + p[2 + c]; // the all-pass: its two parts summed
                mid[i] = p[4 + c];
                high[i] = p[6 + c];
            }
        }
    }
    first.store (d);
    second.store (d8);
}
#else
template <template <class> class Lanes, class Filter>
void split (Filter& split1, Filter& lowAllpass, Filter& split2,
            const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
    const D d;
    Lanes<D> first (d, split1, nullptr), lowPart (d, lowAllpass, nullptr), highPart (d, split2, nullptr);
    HWY_ALIGN float lows[4], highs[4];
    for (int i = 0; i < numSamples; ++i)
    {
        const V x = hn::InterleaveLower (d, hn::Set (d, left[i]), hn::Set (d, right != nullptr ? right[i] : 0.0f));
        const V lowsAndHighs = first.process (x); // low-pass L, R, high-pass L, R
        const V low = lowPart.process (hn::ConcatLowerLower (d, lowsAndHighs, lowsAndHighs));
        hn::Store (hn::Add (low, hn::ConcatUpperUpper (d, low, low)), d, lows); // the all-pass: its two parts summed
        hn::Store (highPart.process (hn::ConcatUpperUpper (d, lowsAndHighs, lowsAndHighs)), d, highs);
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

void SplitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
#if HWY_TARGET == HWY_SCALAR
    split (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
#else
    split<DirectLanes> (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
#endif
}

void SplitThreeBandsGliding (FourLaneSvf& split1, FourLaneSvf& lowAllpass, FourLaneSvf& split2,
                             const float* left, const float* right, int numSamples, const ThreeBandBlock& bands, int numChannels)
{
#if HWY_TARGET == HWY_SCALAR
    split (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
#else
    split<SvfLanes> (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
#endif
}
} // namespace HWY_NAMESPACE
} // namespace vuruvidad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vuruvidad
{
HWY_EXPORT (SplitThreeBands);
HWY_EXPORT (SplitThreeBandsGliding);

void splitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands,
                      int numChannels) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitThreeBands) (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
}

void splitThreeBandsGliding (FourLaneSvf& split1, FourLaneSvf& lowAllpass, FourLaneSvf& split2,
                             const float* left, const float* right, int numSamples, const ThreeBandBlock& bands,
                             int numChannels) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitThreeBandsGliding) (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
}

namespace
{
// What a state-variable section outputs with no input, as rows of its state (ic1, ic2): the
// first sample r . ic, the second q . ic.
struct ZeroInputRows
{
    double r0, r1, q0, q1;
};

ZeroInputRows zeroInputRows (const FourLaneSvf::Section& s, int l) noexcept
{
    const double a1 = s.a1[l], a2 = s.a2[l], a3 = s.a3[l], m1 = s.m1[l], m2 = s.m2[l];
    const double r0 = m1 * a1 + m2 * a2, r1 = -m1 * a2 + m2 * (1.0 - a3);
    // One step with no input takes the state (ic1, ic2) to P (ic1, ic2), P = [2a1 - 1, -2a2; 2a2, 1 - 2a3].
    return { r0, r1, r0 * (2.0 * a1 - 1.0) + r1 * 2.0 * a2, -r0 * 2.0 * a2 + r1 * (1.0 - 2.0 * a3) };
}
} // namespace

// A direct-form section's zero-input output is s1, then s2 - a1 s1.
void FourLaneSvf::takeStateFrom (const FourLaneLr4& biquads) noexcept
{
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < kLanes; ++l)
        {
            const auto& b = biquads.sections[k];
            const double y0 = b.s1[l], y1 = (double) b.s2[l] - (double) b.a1[l] * b.s1[l];
            const auto rows = zeroInputRows (sections[k], l);
            const double det = rows.r0 * rows.q1 - rows.r1 * rows.q0;
            auto& s = sections[k];
            s.ic1[l] = det != 0.0 ? (float) ((y0 * rows.q1 - rows.r1 * y1) / det) : 0.0f;
            s.ic2[l] = det != 0.0 ? (float) ((rows.r0 * y1 - rows.q0 * y0) / det) : 0.0f;
        }
}

void FourLaneSvf::giveStateTo (FourLaneLr4& biquads) const noexcept
{
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < kLanes; ++l)
        {
            const auto& s = sections[k];
            const auto rows = zeroInputRows (s, l);
            const double y0 = rows.r0 * s.ic1[l] + rows.r1 * s.ic2[l];
            const double y1 = rows.q0 * s.ic1[l] + rows.q1 * s.ic2[l];
            auto& b = biquads.sections[k];
            b.s1[l] = (float) y0;
            b.s2[l] = (float) (y1 + (double) b.a1[l] * y0);
        }
}
} // namespace vuruvidad
#endif
