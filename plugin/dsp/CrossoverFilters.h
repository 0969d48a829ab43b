#pragma once

#include <array>
#include <cmath>

// Linkwitz-Riley building blocks of the three-band split, and the vector kernel that runs them.
namespace vuruvidad
{
// One second-order state-variable section, in the topology-preserving (trapezoidal) form:
// its two states are integrator states, so the cutoff can move while audio runs without the
// bursts a direct-form biquad gives. y = m0 x + m1 v1 + m2 v2, with v1 the band-pass and v2
// the low-pass output.
struct SectionCoefficients
{
    double a1, a2, a3; // the cutoff and damping
    double m0, m1, m2; // which output: low-pass (0, 0, 1) or high-pass (1, -k, -1)
};

enum class CrossoverSide { lowpass, highpass };

// A Butterworth section (Q = 1/sqrt 2); two in series give a 4th-order Linkwitz-Riley. The same
// response as the bilinear-transformed (cookbook) biquad, prewarped at the corner.
inline SectionCoefficients designButterworth (CrossoverSide side, double frequency, double sampleRate) noexcept
{
    constexpr double k = 1.4142135623730951; // 1/Q
    const double g = std::tan (3.14159265358979323846 * frequency / sampleRate);
    SectionCoefficients c {};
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

constexpr double kLowCrossoverHz = 200.0;

inline double upperCrossoverHz (double sampleRate) noexcept
{
    return std::fmin (0.45 * sampleRate, 4000.0);
}

// Three bands of one or two channels: band b's channel c starts at channels[b][c].
struct ThreeBandBlock
{
    std::array<std::array<float*, 2>, 3> channels {};
};

// Four Linkwitz-Riley filters side by side, one per lane: each step runs the four as one
// vector operation (plain arrays the compiler vectorises on any x86-64).
struct FourLaneLr4
{
    static constexpr int kLanes = 4;
    struct Section
    {
        alignas (16) float a1[kLanes] {}, a2[kLanes] {}, a3[kLanes] {};
        alignas (16) float m0[kLanes] {}, m1[kLanes] {}, m2[kLanes] {};
        alignas (16) float ic1[kLanes] {}, ic2[kLanes] {};
    };
    Section sections[2];

    // New coefficients for one lane; the filter's state carries on.
    void setLane (int lane, const SectionCoefficients& k) noexcept
    {
        for (auto& s : sections)
        {
            s.a1[lane] = (float) k.a1; s.a2[lane] = (float) k.a2; s.a3[lane] = (float) k.a3;
            s.m0[lane] = (float) k.m0; s.m1[lane] = (float) k.m1; s.m2[lane] = (float) k.m2;
        }
    }

    // One step of a section, in the order every form of the split keeps (so they agree bit for
    // bit): the vector kernel and the reference engine spell out the same operations.
    static inline float step (float a1, float a2, float a3, float m0, float m1, float m2, float& ic1, float& ic2, float x) noexcept
    {
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + (a2 * ic1 + a3 * v3);
        ic1 = (v1 + v1) - ic1;
        ic2 = (v2 + v2) - ic2;
        return (m0 * x + m1 * v1) + m2 * v2;
    }

    inline void process (const float (&x)[kLanes], float (&y)[kLanes]) noexcept
    {
        alignas (16) float v[kLanes];
        for (int l = 0; l < kLanes; ++l)
            v[l] = x[l];
        for (auto& s : sections)
            for (int l = 0; l < kLanes; ++l)
                v[l] = step (s.a1[l], s.a2[l], s.a3[l], s.m0[l], s.m1[l], s.m2[l], s.ic1[l], s.ic2[l], v[l]);
        for (int l = 0; l < kLanes; ++l)
            y[l] = v[l];
    }

    void resetState() noexcept
    {
        for (auto& s : sections)
            for (int l = 0; l < kLanes; ++l)
                s.ic1[l] = s.ic2[l] = 0.0f;
    }
};

// The split's three four-lane filters over a block: split1 holds the low split's low-pass and
// high-pass of left and right, lowAllpass the high split's two parts for the lows, and split2
// the high split of the highs. Vectorised with Google Highway, dispatched at run time; the
// results equal the filters stepped one sample and one channel at a time, bit for bit.
void splitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, const ThreeBandBlock& bands,
                      int numChannels) noexcept;
} // namespace vuruvidad
