#include "Crossover.h"

// Highway compiles this file once per instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plugin/dsp/CrossoverKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vuruvidad
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
void SplitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, float* const* const* bands, int numChannels)
{
    VectorThreeBandSplitter::splitPlain (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
}
#else
using D = hn::FixedTag<float, 4>;
using V = hn::Vec<D>;

// One Linkwitz-Riley filter of four lanes with its state held in registers for the block.
struct Lanes
{
    Lanes (D d, FourLaneLr4& f) : filter (f)
    {
        for (int k = 0; k < 2; ++k)
        {
            const auto& s = f.sections[k];
            b0[k] = hn::Load (d, s.b0); b1[k] = hn::Load (d, s.b1); b2[k] = hn::Load (d, s.b2);
            a1[k] = hn::Load (d, s.a1); a2[k] = hn::Load (d, s.a2);
            s1[k] = hn::Load (d, s.s1); s2[k] = hn::Load (d, s.s2);
        }
    }

    void store (D d)
    {
        for (int k = 0; k < 2; ++k)
        {
            hn::Store (s1[k], d, filter.sections[k].s1);
            hn::Store (s2[k], d, filter.sections[k].s2);
        }
    }

    // Transposed direct form II, both sections.
    HWY_INLINE V process (V v)
    {
        for (int k = 0; k < 2; ++k)
        {
            const V out = hn::Add (hn::Mul (b0[k], v), s1[k]);
            s1[k] = hn::Add (hn::Sub (hn::Mul (b1[k], v), hn::Mul (a1[k], out)), s2[k]);
            s2[k] = hn::Sub (hn::Mul (b2[k], v), hn::Mul (a2[k], out));
            v = out;
        }
        return v;
    }

    FourLaneLr4& filter;
    V b0[2], b1[2], b2[2], a1[2], a2[2], s1[2], s2[2];
};

void SplitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, float* const* const* bands, int numChannels)
{
    const D d;
    Lanes first (d, split1), lowPart (d, lowAllpass), highPart (d, split2);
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
            bands[0][c][i] = lows[c];
            bands[1][c][i] = highs[c];
            bands[2][c][i] = highs[2 + c];
        }
    }
    first.store (d);
    lowPart.store (d);
    highPart.store (d);
}
#endif
} // namespace HWY_NAMESPACE
} // namespace vuruvidad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vuruvidad
{
HWY_EXPORT (SplitThreeBands);

void splitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, float* const* const* bands,
                      int numChannels) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitThreeBands) (split1, lowAllpass, split2, left, right, numSamples, bands, numChannels);
}
} // namespace vuruvidad
#endif
