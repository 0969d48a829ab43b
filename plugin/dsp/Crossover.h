#pragma once

#include <cmath>

// Linkwitz-Riley building blocks for the three-band split. Plain structs so the
// audio thread can step them without any indirection.
namespace vuruvidad
{
struct Biquad
{
    // Identity until designed, so an unprepared chain passes audio unchanged.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // Transposed direct form II.
    inline float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void resetState() noexcept { s1 = s2 = 0.0f; }
    bool stateIsFinite() const noexcept { return std::isfinite (s1) && std::isfinite (s2); }
};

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

// Fourth-order Linkwitz-Riley filter for two channels: two identical sections per channel.
struct StereoLr4
{
    Biquad sections[2][2]; // [channel][section]

    void setCoefficients (const BiquadCoefficients& k) noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
            {
                s.b0 = (float) k.b0; s.b1 = (float) k.b1; s.b2 = (float) k.b2;
                s.a1 = (float) k.a1; s.a2 = (float) k.a2;
                s.resetState();
            }
    }

    inline float process (int channel, float x) noexcept
    {
        return sections[channel][1].process (sections[channel][0].process (x));
    }

    void resetState() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.resetState();
    }

    bool stateIsFinite() const noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                if (! s.stateIsFinite())
                    return false;
        return true;
    }
};

constexpr double kLowCrossoverHz = 200.0;

inline double upperCrossoverHz (double sampleRate) noexcept
{
    return std::fmin (0.45 * sampleRate, 4000.0);
}
} // namespace vuruvidad
