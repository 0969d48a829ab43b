#pragma once

#include <algorithm>
#include <cmath>

// The three memoryless harmonic generators and the per-band power tracking that
// drives "match" and the harmonics meters.
namespace vuruvidad
{
enum GeneratorType
{
    triode = 0,
    pentode = 1,
    tape = 2
};

// Anything that is not Pentode or Tape runs as Triode.
inline GeneratorType generatorTypeFromIndex (int index) noexcept
{
    return index == 1 ? pentode : (index == 2 ? tape : triode);
}

// The drive gain (linear) a band reaches for a master drive in dB and the band's amount in percent.
inline float bandDriveGain (float driveDb, float amountPercent) noexcept
{
    return std::pow (10.0f, (driveDb * amountPercent / 100.0f) / 20.0f);
}

// Transfer functions, each with slope 1 at the origin.
template <GeneratorType type>
inline float shapeTransfer (float u) noexcept
{
    if constexpr (type == pentode)
    {
        return std::tanh (u + 0.33f * u * u * u);
    }
    else if constexpr (type == tape)
    {
        return 0.636619747f * std::atan (1.57079637f * u);
    }
    else
    {
        // Asymmetric: softer on the positive side, so it adds even harmonics too.
        const float k = u >= 0.0f ? 0.7f : 1.5f;
        return std::tanh (k * u) / k;
    }
}

struct BandSums
{
    double dry = 0.0;    // sum of x^2
    double shaped = 0.0; // sum of w^2
    double added = 0.0;  // sum of d^2
};

struct ShapedSample
{
    float w;   // level-normalised generator output
    float wet; // what the band outputs before on/mix blending
    float d;   // added harmonics at the band's own level
};

template <GeneratorType type>
inline ShapedSample shapeSample (float g, float x, bool match, float matchGain, BandSums& sums) noexcept
{
    const float preGain = 0.25f * g;
    const float y = shapeTransfer<type> (preGain * x);
    const float w = y / preGain;
    const float wet = match ? matchGain * w : g * w;
    const float d = (match ? matchGain * w : w) - x;

    sums.dry += (double) x * (double) x;
    sums.shaped += (double) w * (double) w;
    sums.added += (double) d * (double) d;
    return { w, wet, d };
}

inline ShapedSample shapeSample (int typeIndex, float g, float x, bool match, float matchGain, BandSums& sums) noexcept
{
    switch (generatorTypeFromIndex (typeIndex))
    {
        case pentode: return shapeSample<pentode> (g, x, match, matchGain, sums);
        case tape:    return shapeSample<tape> (g, x, match, matchGain, sums);
        case triode:
        default:      return shapeSample<triode> (g, x, match, matchGain, sums);
    }
}

constexpr float kMaxMatchGain = 8.0f;
constexpr float kSilentLevelDb = -100.0f;

// Smoothed powers of one band (300 ms) and its output-match gain (50 ms), updated once per sub-block.
struct BandPowerTracker
{
    float dryPower = 0.0f;
    float shapedPower = 0.0f;
    float addedPower = 0.0f;
    float matchGain = 1.0f;

    void reset() noexcept { *this = BandPowerTracker {}; }

    void update (const BandSums& sums, int numSummed, int subBlockLength, double sampleRate) noexcept
    {
        const auto n = (float) std::max (numSummed, 1);
        const auto a = (float) std::exp (-subBlockLength / (0.3 * sampleRate));
        dryPower = a * dryPower + (1.0f - a) * ((float) sums.dry / n);
        shapedPower = a * shapedPower + (1.0f - a) * ((float) sums.shaped / n);
        addedPower = a * addedPower + (1.0f - a) * ((float) sums.added / n);

        const float goal = shapedPower <= 1.0e-12f ? 1.0f
                                                   : std::clamp (std::sqrt (dryPower / shapedPower), 1.0f, kMaxMatchGain);
        const auto c = (float) std::exp (-subBlockLength / (0.05 * sampleRate));
        matchGain += (1.0f - c) * (goal - matchGain);
    }

    bool isFinite() const noexcept
    {
        return std::isfinite (dryPower) && std::isfinite (shapedPower)
            && std::isfinite (addedPower) && std::isfinite (matchGain);
    }

    // Added harmonics relative to the dry band, in dB; -100 when inactive or silent.
    float levelDb (bool active) const noexcept
    {
        if (! active || ! (dryPower > 1.0e-10f))
            return kSilentLevelDb;
        return 10.0f * std::log10 (addedPower / dryPower + 1.0e-10f);
    }
};
} // namespace vuruvidad
