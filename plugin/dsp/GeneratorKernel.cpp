#include "GeneratorKernel.h"

#include <algorithm>

// Highway compiles this file once per instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plugin/dsp/GeneratorKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

// Notes for every target below:
// - Highway 1.0.3 marks its emulated 128-bit target broken under GCC 12, so CPUs below SSE4 run
//   HWY_SCALAR, whose one-lane vectors lack the ops used here: it runs the per-sample loop.
// - This file compiles with the default -ffp-contract: results are checked against the
//   per-sample loop within a few roundings, not bit for bit.
HWY_BEFORE_NAMESPACE();
namespace vuruvidad
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// scale * tanh (x), with tanh as a rational function x P(x^2) / Q(x^2) of degrees 13 and 6 on
// [-7.9988, 7.9988], clamped outside (where float tanh is within 3e-7 of +-1): at most 3e-7 from
// the true tanh, in a third of the instructions of an exponential-based tanh and with no
// division. The coefficients are those of Eigen's float tanh, except that P's constant term is
// set equal to Q's, which makes the slope exactly 1 at the origin. The polynomials run in
// Estrin's form and the scale is applied before the reciprocal, which keeps the chain of
// dependent steps short.
template <class D, class V>
HWY_INLINE V scaledTanh (D d, V x, V scale)
{
    const V limit = hn::Set (d, 7.99881172180175781f);
    const V u = hn::Min (hn::Max (x, hn::Neg (limit)), limit);
    const V z = hn::Mul (u, u);
    const V z2 = hn::Mul (z, z);
    const V z4 = hn::Mul (z2, z2);
    auto linear = [&] (float c1, float c0) { return hn::MulAdd (z, hn::Set (d, c1), hn::Set (d, c0)); };
    const V p = hn::MulAdd (z4, hn::MulAdd (z2, hn::Set (d, -2.76076847742355e-16f), linear (2.00018790482477e-13f, -8.60467152213735e-11f)),
                            hn::MulAdd (z2, linear (5.12229709037114e-08f, 1.48572235717979e-05f), linear (6.37261928875436e-04f, 4.89352518554385e-03f)));
    const V q = hn::MulAdd (z2, linear (1.19825839466702e-06f, 1.18534705686654e-04f), linear (2.26843463243900e-03f, 4.89352518554385e-03f));
    const V estimate = hn::ApproximateReciprocal (q);
    const V reciprocal = hn::Mul (estimate, hn::NegMulAdd (q, estimate, hn::Set (d, 2.0f)));
    return hn::Mul (hn::Mul (hn::Mul (u, scale), p), reciprocal);
}

// The generator's output divided by the pre-gain: transfer (u) * inversePreGain.
template <GeneratorType type, class D, class V>
HWY_INLINE V shaped (D d, V u, V inversePreGain)
{
    using namespace shaping;
    if constexpr (type == pentode)
    {
        const V cubic = hn::Mul (hn::Mul (hn::Mul (hn::Set (d, kPentodeCubic), u), u), u);
        return scaledTanh (d, hn::Add (u, cubic), inversePreGain);
    }
    else if constexpr (type == tape)
    {
        const V y = hn::Mul (hn::Set (d, kTwoOverPi), hn::Atan (d, hn::Mul (hn::Set (d, kHalfPi), u)));
        return hn::Mul (y, inversePreGain);
    }
    else
    {
        const auto positive = hn::Ge (u, hn::Zero (d));
        const V k = hn::IfThenElse (positive, hn::Set (d, kTriodePositiveK), hn::Set (d, kTriodeNegativeK));
        const V inverseK = hn::IfThenElse (positive, hn::Set (d, 1.0f / kTriodePositiveK), hn::Set (d, 1.0f / kTriodeNegativeK));
        return scaledTanh (d, hn::Mul (k, u), hn::Mul (inverseK, inversePreGain));
    }
}
#endif

#if HWY_TARGET == HWY_SCALAR
template <GeneratorType type>
HWY_INLINE void bandLoop (const BandLoop& loop, BandSums& sums)
{
    runBandLoopPerSample<type> (loop, sums);
}
#else
// steady: no ramp moves in this sub-block (the usual case), so the drive and blend gains, and
// the drive's reciprocal, are worked out once. They come out exactly as the ramps would give them.
// trimmed: the band's Level or Mix is not at unity.
template <GeneratorType type, bool steady, bool trimmed>
HWY_INLINE void bandLoop (const BandLoop& loop, BandSums& sums)
{
    const hn::ScalableTag<float> d;
    const hn::ScalableTag<double> dd;
    const hn::Half<decltype (d)> dh;
    using V = hn::Vec<decltype (d)>;
    using VD = hn::Vec<decltype (dd)>;
    const int lanes = (int) hn::Lanes (d);

    const V g0 = hn::Set (d, loop.g0), gStep = hn::Set (d, loop.gStep);
    const V o0 = hn::Set (d, loop.o0), oStep = hn::Set (d, loop.oStep);
    const V m0 = hn::Set (d, loop.m0), mStep = hn::Set (d, loop.mStep);
    const V k0 = hn::Set (d, loop.k0), kStep = hn::Set (d, loop.kStep);
    const V l0 = hn::Set (d, loop.l0), lStep = hn::Set (d, loop.lStep);
    const V b0 = hn::Set (d, loop.b0), bStep = hn::Set (d, loop.bStep);
    const bool keepsAll = loop.k0 == 1.0f && loop.kStep == 0.0f; // (delta listening off)
    const V matchGain = hn::Set (d, loop.matchGain), quarter = hn::Set (d, shaping::kPreGain);
    const V harmonicsScale = hn::Set (d, loop.harmonicsScale);
    const V rampStart = hn::Set (d, (float) loop.rampStart), rampStride = hn::Set (d, (float) loop.rampStride);
    auto rampIndex = [&] (int i) { return hn::Add (hn::Mul (hn::Iota (d, (float) i), rampStride), rampStart); };

    VD dry = hn::Zero (dd), shapedSum = hn::Zero (dd), added = hn::Zero (dd);
    auto accumulate = [&] (VD& sum, V v)
    {
        const VD lo = hn::PromoteTo (dd, hn::LowerHalf (dh, v));
        const VD hi = hn::PromoteTo (dd, hn::UpperHalf (dh, v));
        sum = hn::MulAdd (lo, lo, hn::MulAdd (hi, hi, sum));
    };
    // Two steps per vector of samples starting at sample i, run as two passes over a chunk, so
    // that neither pass needs more constants than there are registers.
    // The drive of the vector at sample i: steady, on its ramp, or each sample's own (`drives`,
    // the curve at sample i, when the band's drive follows its envelope).
    auto driveAt = [&] (int i, const float* drives)
    {
        if (steady)
            return g0;
        return drives != nullptr ? hn::LoadU (d, drives) : hn::Add (g0, hn::Mul (gStep, rampIndex (i)));
    };
    auto blendAt = [&] (int i)
    {
        if (steady)
            return hn::Mul (o0, m0);
        const V j = rampIndex (i);
        return hn::Mul (hn::Add (o0, hn::Mul (oStep, j)), hn::Add (m0, hn::Mul (mStep, j)));
    };
    // 1 / preGain, with the reciprocal refined once from the CPU's estimate.
    auto inverseOf = [&] (V preGain)
    {
        const V estimate = hn::ApproximateReciprocal (preGain);
        return hn::Mul (estimate, hn::NegMulAdd (preGain, estimate, hn::Set (d, 2.0f)));
    };
    const V steadyPreGain = hn::Mul (quarter, g0);
    const V steadyInverse = inverseOf (steadyPreGain);

    // w = transfer (preGain * x) / preGain
    auto shape = [&] (int i, const float* samples, const float* drives)
    {
        const V preGain = steady ? steadyPreGain : hn::Mul (quarter, driveAt (i, drives));
        const V inversePreGain = steady ? steadyInverse : inverseOf (preGain);
        return shaped<type> (d, hn::Mul (preGain, hn::LoadU (d, samples)), inversePreGain);
    };

    auto blendIn = [&] (int i, float* samples, float* harmonics, const float* drives, V w)
    {
        const V blend = blendAt (i);
        const V x = hn::LoadU (d, samples);
        const V matched = hn::Mul (matchGain, w);
        const V wet = loop.match ? matched : hn::Mul (driveAt (i, drives), w);
        const V addedNow = hn::Sub (loop.match ? matched : w, x);

        accumulate (dry, x);
        accumulate (shapedSum, w);
        accumulate (added, addedNow);
        if constexpr (trimmed)
        {
            // The band's own dry/wet, then its Level: level * (x + (wet - x) * bandMix).
            const V level = steady ? l0 : hn::MulAdd (lStep, rampIndex (i), l0);
            const V levelMix = hn::Mul (level, steady ? b0 : hn::MulAdd (bStep, rampIndex (i), b0));
            const V bandChange = hn::MulAdd (hn::Sub (level, hn::Set (d, 1.0f)), x, hn::Mul (hn::Sub (wet, x), levelMix));
            const V kept = keepsAll ? x : hn::Mul (steady ? k0 : hn::Add (k0, hn::Mul (kStep, rampIndex (i))), x);
            hn::StoreU (hn::MulAdd (bandChange, blend, kept), d, samples);
            if (harmonics != nullptr)
                hn::StoreU (hn::Add (hn::LoadU (d, harmonics), hn::Mul (hn::Mul (hn::Mul (addedNow, levelMix), blend), harmonicsScale)), d, harmonics);
            return;
        }
        // (Each branch one expression, so the compiler fuses it as it always has.)
        if (keepsAll)
            hn::StoreU (hn::Add (x, hn::Mul (hn::Sub (wet, x), blend)), d, samples);
        else
            hn::StoreU (hn::Add (hn::Mul (steady ? k0 : hn::Add (k0, hn::Mul (kStep, rampIndex (i))), x), hn::Mul (hn::Sub (wet, x), blend)),
                        d, samples);
        if (harmonics != nullptr)
            hn::StoreU (hn::Add (hn::LoadU (d, harmonics), hn::Mul (hn::Mul (addedNow, blend), harmonicsScale)), d, harmonics);
    };

    auto shapeVector = [&] (int i, float* samples, float* harmonics, const float* drives)
    { blendIn (i, samples, harmonics, drives, shape (i, samples, drives)); };
    auto drivesAt = [&loop] (int i) { return loop.drives != nullptr ? loop.drives + i : nullptr; };

    // Shaped samples wait here between the passes: 1 KiB stays in L1 next to the samples, and
    // 256 is a multiple of every vector width.
    constexpr int kChunk = 256;
    HWY_ALIGN float chunk[kChunk];
    const int whole = loop.numSamples - loop.numSamples % lanes;
    for (int start = 0; start < whole; start += kChunk)
    {
        const int end = std::min (start + kChunk, whole);
        for (int i = start; i < end; i += lanes)
            hn::Store (shape (i, loop.samples + i, drivesAt (i)), d, chunk + (i - start));
        for (int i = start; i < end; i += lanes)
            blendIn (i, loop.samples + i, loop.harmonics != nullptr ? loop.harmonics + i : nullptr, drivesAt (i), hn::Load (d, chunk + (i - start)));
    }

    const int i = whole;

    // The last few samples go through the same vector code, padded with silence (which adds
    // nothing to the sums), so a sample's result never depends on where a block ends.
    if (const int rest = loop.numSamples - i; rest > 0)
    {
        HWY_ALIGN float samples[HWY_MAX_BYTES / sizeof (float)] = {};
        HWY_ALIGN float harmonics[HWY_MAX_BYTES / sizeof (float)] = {};
        HWY_ALIGN float drives[HWY_MAX_BYTES / sizeof (float)] = {};
        std::copy_n (loop.samples + i, rest, samples);
        if (loop.harmonics != nullptr)
            std::copy_n (loop.harmonics + i, rest, harmonics);
        if (loop.drives != nullptr) // padded with the last drive: a drive of 0 would divide by 0
        {
            std::copy_n (loop.drives + i, rest, drives);
            std::fill (drives + rest, drives + lanes, loop.drives[i + rest - 1]);
        }
        shapeVector (i, samples, loop.harmonics != nullptr ? harmonics : nullptr, loop.drives != nullptr ? drives : nullptr);
        std::copy_n (samples, rest, loop.samples + i);
        if (loop.harmonics != nullptr)
            std::copy_n (harmonics, rest, loop.harmonics + i);
    }

    sums.dry += hn::GetLane (hn::SumOfLanes (dd, dry));
    sums.shaped += hn::GetLane (hn::SumOfLanes (dd, shapedSum));
    sums.added += hn::GetLane (hn::SumOfLanes (dd, added));
}

template <GeneratorType type>
HWY_INLINE void bandLoop (const BandLoop& loop, BandSums& sums)
{
    const bool steady = loop.gStep == 0.0f && loop.oStep == 0.0f && loop.mStep == 0.0f && loop.kStep == 0.0f
                     && loop.lStep == 0.0f && loop.bStep == 0.0f && loop.drives == nullptr;
    if (loop.untrimmed())
        steady ? bandLoop<type, true, false> (loop, sums) : bandLoop<type, false, false> (loop, sums);
    else
        steady ? bandLoop<type, true, true> (loop, sums) : bandLoop<type, false, true> (loop, sums);
}
#endif

void RunBandLoop (const BandLoop& loop, BandSums& sums)
{
    withGeneratorType (loop.type, [&] (auto type) { bandLoop<decltype (type)::value> (loop, sums); });
}
} // namespace HWY_NAMESPACE
} // namespace vuruvidad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vuruvidad
{
HWY_EXPORT (RunBandLoop);

void runBandLoop (const BandLoop& loop, BandSums& sums) noexcept
{
    HWY_DYNAMIC_DISPATCH (RunBandLoop) (loop, sums);
}
} // namespace vuruvidad
#endif
