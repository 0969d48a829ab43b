#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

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

// Calls body with the type as a compile-time constant (std::integral_constant), so each
// generator's loop is compiled for its own transfer function.
template <typename Body>
inline decltype (auto) withGeneratorType (GeneratorType type, Body&& body)
{
    switch (type)
    {
        case pentode: return body (std::integral_constant<GeneratorType, pentode>());
        case tape:    return body (std::integral_constant<GeneratorType, tape>());
        case triode:
        default:      return body (std::integral_constant<GeneratorType, triode>());
    }
}

// The shaping constants, shared by the scalar and the vector generators.
namespace shaping
{
// The generators see a quarter of the band's drive gain: at 0 dB drive a full-scale band
// reaches the curves' gentle part, and 24 dB drives deep into saturation.
inline constexpr float kPreGain = 0.25f;
// Pentode: tanh (u + 0.33 u^3); the cubic term sharpens the knee (mostly odd harmonics).
inline constexpr float kPentodeCubic = 0.33f;
// Triode: tanh (k u) / k, softer above zero than below, so it adds even harmonics too.
inline constexpr float kTriodePositiveK = 0.7f, kTriodeNegativeK = 1.5f;
// Tape: (2/pi) atan (pi/2 u): slope 1 at the origin and a limit of +-1, as float constants.
inline constexpr float kTwoOverPi = 0.636619747f, kHalfPi = 1.57079637f;
} // namespace shaping

// The drive gain (linear) a band reaches for a master drive in dB and the band's amount in percent.
inline float bandDriveGain (float driveDb, float amountPercent) noexcept
{
    return std::pow (10.0f, (driveDb * amountPercent / 100.0f) / 20.0f);
}

// Transfer functions, each with slope 1 at the origin.
template <GeneratorType type>
inline float shapeTransfer (float u) noexcept
{
    using namespace shaping;
    if constexpr (type == pentode)
    {
        return std::tanh (u + kPentodeCubic * u * u * u);
    }
    else if constexpr (type == tape)
    {
        return kTwoOverPi * std::atan (kHalfPi * u);
    }
    else
    {
        const float k = u >= 0.0f ? kTriodePositiveK : kTriodeNegativeK;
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
    const float preGain = shaping::kPreGain * g;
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
    return withGeneratorType (generatorTypeFromIndex (typeIndex), [&] (auto type)
                              { return shapeSample<decltype (type)::value> (g, x, match, matchGain, sums); });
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

    // Works out the smoothing coefficients of every sub-block length up to maxSubBlockLength,
    // so the audio thread only looks them up; clears the powers.
    void prepare (double sampleRate, int maxSubBlockLength)
    {
        powerCoefficient.resize ((size_t) maxSubBlockLength + 1);
        matchCoefficient.resize ((size_t) maxSubBlockLength + 1);
        for (int n = 0; n <= maxSubBlockLength; ++n)
        {
            powerCoefficient[(size_t) n] = (float) std::exp (-n / (0.3 * sampleRate));
            matchCoefficient[(size_t) n] = (float) std::exp (-n / (0.05 * sampleRate));
        }
        reset();
    }

    void reset() noexcept
    {
        dryPower = shapedPower = addedPower = 0.0f;
        matchGain = 1.0f;
    }

    // subBlockLength is at most the prepared length.
    void update (const BandSums& sums, int numSummed, int subBlockLength) noexcept
    {
        const auto n = (float) std::max (numSummed, 1);
        const float a = powerCoefficient[(size_t) subBlockLength];
        dryPower = a * dryPower + (1.0f - a) * ((float) sums.dry / n);
        shapedPower = a * shapedPower + (1.0f - a) * ((float) sums.shaped / n);
        addedPower = a * addedPower + (1.0f - a) * ((float) sums.added / n);

        const float goal = shapedPower <= 1.0e-12f ? 1.0f
                                                   : std::clamp (std::sqrt (dryPower / shapedPower), 1.0f, kMaxMatchGain);
        const float c = matchCoefficient[(size_t) subBlockLength];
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

private:
    std::vector<float> powerCoefficient, matchCoefficient; // by sub-block length
};
} // namespace vuruvidad
