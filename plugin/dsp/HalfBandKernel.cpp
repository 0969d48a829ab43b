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

// Each output sums its folded tap pairs in a register, so a long filter costs one load pair
// and one multiply-add per tap and vector of outputs.
void FoldedFir (const FoldedFirTaps& fir, const float* newest, float* output, int numOutput)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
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
} // namespace HWY_NAMESPACE
} // namespace vuruvidad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vuruvidad
{
HWY_EXPORT (FoldedFir);

void foldedFir (const FoldedFirTaps& fir, const float* newest, float* output, int numOutput) noexcept
{
    HWY_DYNAMIC_DISPATCH (FoldedFir) (fir, newest, output, numOutput);
}
} // namespace vuruvidad
#endif
