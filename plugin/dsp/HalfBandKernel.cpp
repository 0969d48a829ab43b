#include "HalfBandKernel.h"

#include <cmath>

// Highway compiles this file once per instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plugin/dsp/HalfBandKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

// Notes for every target below:
// - Highway 1.0.3 marks its emulated 128-bit target broken under GCC 12, so CPUs below SSE4 run
//   HWY_SCALAR, whose one-lane vectors lack the concatenations used here: it takes plain loops.
// - This file compiles with the default -ffp-contract: the multiply-adds are written as fused
//   (MulAdd, fusedMulAdd), so every target rounds them alike wherever it fuses.
HWY_BEFORE_NAMESPACE();
namespace vuruvidad
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Four vectors of outputs at a time, each summing its folded tap pairs in its own register:
// four independent multiply-add chains keep the unit busy where one would wait on the last.
void FoldedFir (const FoldedFirTaps& fir, const float* newest, const float* centre, float* output, int numOutput)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const auto centreTap = hn::Set (d, fir.centreTap);
    auto start = [&] (int i) { return centre != nullptr ? hn::Mul (hn::LoadU (d, centre + i), centreTap) : hn::Zero (d); };
    int i = 0;
    for (; i + 4 * lanes <= numOutput; i += 4 * lanes)
    {
        auto sum0 = start (i), sum1 = start (i + lanes), sum2 = start (i + 2 * lanes), sum3 = start (i + 3 * lanes);
        const float* newer = newest + i;
        const float* older = newest + i - fir.span;
        for (int p = 0; p < fir.numPairs; ++p, --newer, ++older)
        {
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
        auto sum = start (i);
        for (int p = 0; p < fir.numPairs; ++p)
            sum = hn::MulAdd (hn::Add (hn::LoadU (d, newest + i - fir.span + p), hn::LoadU (d, newest + i - p)), hn::Set (d, fir.taps[p]), sum);
        hn::StoreU (sum, d, output + i);
    }
    // The last few outputs round exactly as the vector lanes do (fused where the target fuses),
    // so a sample's value never depends on where a block ends.
    for (; i < numOutput; ++i)
    {
        float sum = centre != nullptr ? centre[i] * fir.centreTap : 0.0f;
        for (int p = 0; p < fir.numPairs; ++p)
        {
            const float pair = newest[i - fir.span + p] + newest[i - p];
#if HWY_NATIVE_FMA
            sum = std::fma (pair, fir.taps[p], sum);
#else
            sum += pair * fir.taps[p];
#endif
        }
        output[i] = sum;
    }
}

// a * b + c, fused where the target fuses, like the vector lanes.
HWY_INLINE float fusedMulAdd (float a, float b, float c)
{
#if HWY_NATIVE_FMA
    return std::fma (a, b, c);
#else
    return a * b + c;
#endif
}

// Arranged so that one multiply-add per sample waits on the previous output; the two channels'
// chains overlap.
void ThiranAllpass (float alpha, AllpassState& stateA, float* a, AllpassState* stateB, float* b, int n)
{
    float xA1 = stateA.previousInput, yA = stateA.previousOutput;
    if (b == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = a[i];
            yA = fusedMulAdd (-alpha, yA, fusedMulAdd (alpha, x, xA1));
            xA1 = x;
            a[i] = yA;
        }
        stateA = { xA1, yA };
        return;
    }

    float xB1 = stateB->previousInput, yB = stateB->previousOutput;
    for (int i = 0; i < n; ++i)
    {
        const float x = a[i], y = b[i];
        yA = fusedMulAdd (-alpha, yA, fusedMulAdd (alpha, x, xA1));
        yB = fusedMulAdd (-alpha, yB, fusedMulAdd (alpha, y, xB1));
        xA1 = x;
        xB1 = y;
        a[i] = yA;
        b[i] = yB;
    }
    stateA = { xA1, yA };
    *stateB = { xB1, yB };
}

const char* TargetName()
{
    return hwy::TargetName (HWY_TARGET);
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
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    for (; i + lanes <= n; i += lanes)
    {
        const auto lo = hn::LoadU (d, in + 2 * i), hi = hn::LoadU (d, in + 2 * i + lanes);
        hn::StoreU (hn::ConcatEven (d, hi, lo), d, even + i);
        hn::StoreU (hn::ConcatOdd (d, hi, lo), d, odd + i);
    }
#endif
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
HWY_EXPORT (TargetName);
HWY_EXPORT (ThiranAllpass);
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

void foldedFir (const FoldedFirTaps& fir, const float* newest, const float* centre, float* output, int numOutput) noexcept
{
    HWY_DYNAMIC_DISPATCH (FoldedFir) (fir, newest, centre, output, numOutput);
}

void thiranAllpass (float alpha, AllpassState& stateA, float* a, AllpassState* stateB, float* b, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (ThiranAllpass) (alpha, stateA, a, stateB, b, n);
}

const char* vectorTarget() noexcept
{
    return HWY_DYNAMIC_DISPATCH (TargetName)();
}
} // namespace vuruvidad
#endif
