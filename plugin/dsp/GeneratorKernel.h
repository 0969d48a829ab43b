#pragma once

#include "Generators.h"

// The band loop over one channel of an oversampled sub-block, vectorised with Google Highway
// and dispatched at run time to the best instruction set of the CPU (SSE4, AVX2, AVX-512, ...).
// Results match shapeSample() sample by sample within float rounding.
namespace vuruvidad
{
struct BandLoop
{
    float* samples = nullptr;      // oversampled band signal, shaped in place
    int numSamples = 0;
    // Sample i is at index j = rampStart + rampStride * i of the ramps below, which run over the
    // whole sub-block (j = 1 ... 4 x its length): one phase of it is rampStart 1 or 2, stride 2.
    int rampStart = 1, rampStride = 1;
    GeneratorType type = triode;
    float g0 = 1.0f, gStep = 0.0f; // drive gain ramp: g(j) = g0 + gStep * j
    const float* drives = nullptr; // when set, each sample's own drive gain, in place of the ramp
    float o0 = 1.0f, oStep = 0.0f; // band on gain ramp
    float m0 = 1.0f, mStep = 0.0f; // mix ramp
    float k0 = 1.0f, kStep = 0.0f; // ramp of how much of the unshaped band stays: 1, or 0 to hear only what is added
    float l0 = 1.0f, lStep = 0.0f; // the band's Level gain ramp
    float b0 = 1.0f, bStep = 0.0f; // the band's own Mix ramp
    bool match = false;
    float matchGain = 1.0f;
    float* harmonics = nullptr;    // when set, += d * on * mix * harmonicsScale
    float harmonicsScale = 1.0f;

    // The band's Level and Mix at unity: the loop runs as it did before the band had them.
    bool untrimmed() const noexcept { return l0 == 1.0f && lStep == 0.0f && b0 == 1.0f && bStep == 0.0f; }
};

// Runs the loop and adds x^2, w^2 and d^2 to the sums.
void runBandLoop (const BandLoop& loop, BandSums& sums) noexcept;

// The loop one sample at a time through shapeSample(): the definition the vector code is
// checked against, and what runs where no vector unit is used.
template <GeneratorType type>
inline void runBandLoopPerSample (const BandLoop& loop, BandSums& sums) noexcept
{
    for (int i = 0; i < loop.numSamples; ++i)
    {
        const auto j = (float) (loop.rampStart + loop.rampStride * i);
        const float g = loop.drives != nullptr ? loop.drives[i] : loop.g0 + loop.gStep * j;
        const float blend = (loop.o0 + loop.oStep * j) * (loop.m0 + loop.mStep * j);
        const float keep = loop.k0 + loop.kStep * j;
        const float x = loop.samples[i];
        const auto s = shapeSample<type> (g, x, loop.match, loop.matchGain, sums);
        if (loop.untrimmed())
        {
            loop.samples[i] = keep * x + (s.wet - x) * blend;
            if (loop.harmonics != nullptr)
                loop.harmonics[i] += s.d * blend * loop.harmonicsScale;
            continue;
        }
        // The band's own dry/wet, then its Level: level * (x + (wet - x) * bandMix).
        const float level = loop.l0 + loop.lStep * j, levelMix = level * (loop.b0 + loop.bStep * j);
        loop.samples[i] = keep * x + ((level - 1.0f) * x + (s.wet - x) * levelMix) * blend;
        if (loop.harmonics != nullptr)
            loop.harmonics[i] += s.d * levelMix * blend * loop.harmonicsScale;
    }
}

inline void runBandLoopPerSample (const BandLoop& loop, BandSums& sums) noexcept
{
    withGeneratorType (loop.type, [&] (auto type) { runBandLoopPerSample<decltype (type)::value> (loop, sums); });
}
} // namespace vuruvidad
