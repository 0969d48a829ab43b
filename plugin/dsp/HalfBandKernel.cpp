#include "HalfBandKernel.h"

#include <cmath>

// Highway compiles this file once per instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plugin/dsp/HalfBandKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vuruvidad
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Four vectors of outputs at a time, each summing its folded tap pairs in its own register:
// four independent multiply-add chains keep the unit busy where one would wait on the last.
void FoldedFir (const FoldedFirTaps& fir, const float* newest, float* output, int numOutput)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + 4 * lanes <= numOutput; i += 4 * lanes)
    {
        auto sum0 = hn::Zero (d), sum1 = hn::Zero (d), sum2 = hn::Zero (d), sum3 = hn::Zero (d);
        for (int p = 0; p < fir.numPairs; ++p)
        {
            const float* older = newest + i + fir.olderOffset[p];
            const float* newer = newest + i + fir.newerOffset[p];
            const auto tap = hn::Set (d, fir.taps[p]);
            sum0 = hn::MulAdd (hn::Add (hn::LoadU (d, older), hn::LoadU (d, newer)), tap, sum0);
            sum1 = hn::MulAdd (hn::Add (hn::LoadU (d, older + lanes), hn::LoadU (d, newer + lanes)), tap, sum1);
            sum2 = hn::MulAdd (hn::Add (hn::LoadU (d, older + 2 * lanes), hn::LoadU (d, newer + 2 * lanes)), tap, sum2);
            sum3 = hn::MulAdd (hn::Add (hn::LoadU (d, older + 3 * lanes), hn::LoadU (d, newer + 3 * lanes)), tap, sum3);
        }
        hn::StoreU (sum0, d, output + i);
        hn::StoreU (sum1, d, output + i + lanes);
        hn::StoreU (sum2, d, output + i + 2 * lanes);
        hn::StoreU (sum3, d, output + i + 3 * lanes);
    }
    for (; i + lanes <= numOutput; i += lanes)
    {
        auto sum = hn::Zero (d);
        for (int p = 0; p < fir.numPairs; ++p)
        {
            const auto pair = hn::Add (hn::LoadU (d, newest + i + fir.olderOffset[p]), hn::LoadU (d, newest + i + fir.newerOffset[p]));
            sum = hn::MulAdd (pair, hn::Set (d, fir.taps[p]), sum);
        }
        hn::StoreU (sum, d, output + i);
    }
    // The last few outputs round exactly as the vector lanes do (fused where the target fuses),
    // so a sample's value never depends on where a block ends.
    for (; i < numOutput; ++i)
    {
        float sum = 0.0f;
        for (int p = 0; p < fir.numPairs; ++p)
        {
            const float pair = newest[i + fir.olderOffset[p]] + newest[i + fir.newerOffset[p]];
#if HWY_NATIVE_FMA
            sum = std::fma (pair, fir.taps[p], sum);
#else
            sum += pair * fir.taps[p];
#endif
        }
        output[i] = sum;
    }
}

// out[2i] = even[i], out[2i + 1] = odd[i] * oddScale.
void Interleave (const float* even, const float* odd, float oddScale, float* out, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const auto scale = hn::Set (d, oddScale);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreInterleaved2 (hn::LoadU (d, even + i), hn::Mul (hn::LoadU (d, odd + i), scale), d, out + 2 * i);
    for (; i < n; ++i)
    {
        out[2 * i] = even[i];
        out[2 * i + 1] = odd[i] * oddScale;
    }
}

// even[i] = in[2i], odd[i] = in[2i + 1].
void Deinterleave (const float* in, float* even, float* odd, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        hn::Vec<decltype (d)> e, o;
        hn::LoadInterleaved2 (d, in + 2 * i, e, o);
        hn::StoreU (e, d, even + i);
        hn::StoreU (o, d, odd + i);
    }
    for (; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}
} // namespace HWY_NAMESPACE
} // namespace vuruvidad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vuruvidad
{
HWY_EXPORT (FoldedFir);
HWY_EXPORT (Interleave);
HWY_EXPORT (Deinterleave);

void interleave (const float* even, const float* odd, float oddScale, float* out, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Interleave) (even, odd, oddScale, out, n);
}

void deinterleave (const float* in, float* even, float* odd, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Deinterleave) (in, even, odd, n);
}

void foldedFir (const FoldedFirTaps& fir, const float* newest, float* output, int numOutput) noexcept
{
    HWY_DYNAMIC_DISPATCH (FoldedFir) (fir, newest, output, numOutput);
}
} // namespace vuruvidad
#endif
