#pragma once

#include <array>
#include <cmath>

// Linkwitz-Riley building blocks of the three-band split, and the vector kernel that runs them.
namespace vuruvidad
{
struct BiquadCoefficients
{
    double b0, b1, b2, a1, a2;
};

enum class CrossoverSide { lowpass, highpass };

// Second-order Butterworth section (Q = 1/sqrt 2); two in series give a 4th-order Linkwitz-Riley.
inline BiquadCoefficients designButterworth (CrossoverSide side, double frequency, double sampleRate) noexcept
{
    const double w0 = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / 1.41421356;
    const double a0 = 1.0 + alpha;

    BiquadCoefficients k {};
    if (side == CrossoverSide::lowpass)
    {
        k.b0 = (1.0 - c) / 2.0 / a0;
        k.b1 = (1.0 - c) / a0;
    }
    else
    {
        k.b0 = (1.0 + c) / 2.0 / a0;
        k.b1 = -(1.0 + c) / a0;
    }
    k.b2 = k.b0;
    k.a1 = -2.0 * c / a0;
    k.a2 = (1.0 - alpha) / a0;
    return k;
}

// The first release's fixed splits (the high one held at kHighestSplit of a low sample rate).
constexpr double kLowCrossoverHz = 200.0;
constexpr double kHighCrossoverHz = 4000.0;
// The highest a split may stand, as a fraction of the sample rate: below Nyquist with room for
// the filters' skirts.
constexpr double kHighestSplit = 0.45;

inline double upperCrossoverHz (double sampleRate) noexcept
{
    return std::fmin (kHighestSplit * sampleRate, kHighCrossoverHz);
}

// Three bands of one or two channels: band b's channel c starts at channels[b][c].
struct ThreeBandBlock
{
    std::array<std::array<float*, 2>, 3> channels {};
};

// Four filters of two sections each, side by side, one per lane: each step runs the four as
// one vector operation (plain arrays the compiler vectorises on any x86-64). Section holds the
// coefficient and state arrays and does one step of one lane.
template <class SectionType, class Coefficients>
struct FourLaneFilter
{
    static constexpr int kLanes = 4;
    using Section = SectionType;
    Section sections[2];

    // New coefficients for one lane; the filter's state carries on.
    void setLane (int lane, const Coefficients& k) noexcept
    {
        for (auto& s : sections)
            s.set (lane, k);
    }

    inline void process (const float (&x)[kLanes], float (&y)[kLanes]) noexcept
    {
        alignas (16) float v[kLanes];
        for (int l = 0; l < kLanes; ++l)
            v[l] = x[l];
        for (auto& s : sections)
            for (int l = 0; l < kLanes; ++l)
                v[l] = s.step (l, v[l]);
        for (int l = 0; l < kLanes; ++l)
            y[l] = v[l];
    }

    void resetState() noexcept
    {
        for (auto& s : sections)
            for (int l = 0; l < kLanes; ++l)
                s.clear (l);
    }
};

// A transposed direct form II section on four lanes.
struct DirectSection
{
    alignas (16) float b0[4] {}, b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {};
    alignas (16) float s1[4] {}, s2[4] {};

    void set (int l, const BiquadCoefficients& k) noexcept
    {
        b0[l] = (float) k.b0; b1[l] = (float) k.b1; b2[l] = (float) k.b2; a1[l] = (float) k.a1; a2[l] = (float) k.a2;
    }

    float step (int l, float x) noexcept
    {
        const float out = b0[l] * x + s1[l];
        s1[l] = b1[l] * x - a1[l] * out + s2[l];
        s2[l] = b2[l] * x - a2[l] * out;
        return out;
    }

    void clear (int l) noexcept { s1[l] = s2[l] = 0.0f; }
};

// Four Linkwitz-Riley filters as direct-form biquads.
using FourLaneLr4 = FourLaneFilter<DirectSection, BiquadCoefficients>;

// The same four filters as state-variable sections in the topology-preserving (trapezoidal)
// form, which the split runs wherever the splits are not the first release's: their states are
// integrator states, so redesigning them every few samples while a split moves adds no bursts,
// where the direct form would (its states are weighted sums that a coefficient change turns into
// a jump), and they stay accurate at low splits.
struct SvfCoefficients
{
    double a1, a2, a3; // the cutoff and damping
    double m0, m1, m2; // the output y = m0 x + m1 v1 + m2 v2: low-pass (0, 0, 1), high-pass (1, -k, -1)
};

// The same Butterworth response as designButterworth (the bilinear transform prewarped at the
// corner), as a state-variable section.
inline SvfCoefficients designButterworthSvf (CrossoverSide side, double frequency, double sampleRate) noexcept
{
    constexpr double k = 1.4142135623730951; // 1/Q
    const double g = std::tan (3.14159265358979323846 * frequency / sampleRate);
    SvfCoefficients c {};
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    if (side == CrossoverSide::lowpass)
    {
        c.m0 = 0.0; c.m1 = 0.0; c.m2 = 1.0;
    }
    else
    {
        c.m0 = 1.0; c.m1 = -k; c.m2 = -1.0;
    }
    return c;
}

struct SvfSection
{
    alignas (16) float a1[4] {}, a2[4] {}, a3[4] {};
    alignas (16) float m0[4] {}, m1[4] {}, m2[4] {};
    alignas (16) float ic1[4] {}, ic2[4] {};

    void set (int l, const SvfCoefficients& k) noexcept
    {
        a1[l] = (float) k.a1; a2[l] = (float) k.a2; a3[l] = (float) k.a3;
        m0[l] = (float) k.m0; m1[l] = (float) k.m1; m2[l] = (float) k.m2;
    }

    // One step, in the order the vector kernel keeps (so every form agrees bit for bit).
    static inline float step (float a1, float a2, float a3, float m0, float m1, float m2, float& ic1, float& ic2, float x) noexcept
    {
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + (a2 * ic1 + a3 * v3);
        ic1 = (v1 + v1) - ic1;
        ic2 = (v2 + v2) - ic2;
        return (m0 * x + m1 * v1) + m2 * v2;
    }

    float step (int l, float x) noexcept { return step (a1[l], a2[l], a3[l], m0[l], m1[l], m2[l], ic1[l], ic2[l], x); }
    void clear (int l) noexcept { ic1[l] = ic2[l] = 0.0f; }
};

struct FourLaneSvf : FourLaneFilter<SvfSection, SvfCoefficients>
{
    // Takes over the state of the same filters in direct form (both designed for the same
    // frequencies), or hands it back: each section's state is set so that, with no further
    // input, it would give the same output as the other form's. Its output to any input then
    // continues without a seam.
    void takeStateFrom (const FourLaneLr4& biquads) noexcept;
    void giveStateTo (FourLaneLr4& biquads) const noexcept;
};

// The split's three four-lane filters over a block: split1 holds the low split's low-pass and
// high-pass of left and right, lowAllpass the high split's two parts for the lows, and split2
// the high split of the highs. Vectorised with Google Highway, dispatched at run time; the
// results equal the filters stepped one sample and one channel at a time, bit for bit.
void splitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands,
                      int numChannels) noexcept;

// The same with the state-variable filters, while a split moves.
void splitThreeBandsGliding (FourLaneSvf& split1, FourLaneSvf& lowAllpass, FourLaneSvf& split2,
                             const float* left, const float* right, int numSamples, const ThreeBandBlock& bands,
                             int numChannels) noexcept;
} // namespace vuruvidad
