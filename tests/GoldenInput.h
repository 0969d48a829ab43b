#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The input the golden renders in tests/golden were made from (sessions of earlier releases
// rendered by the engine of release 1.0).
namespace testing_support
{
constexpr double kGoldenRate = 48000.0;
constexpr int kGoldenLength = 12000; // 0.25 s

// A bass, a chord, a kick and hats: every band busy.
inline std::vector<std::vector<float>> goldenInput()
{
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) kGoldenLength));
    juce::Random rng (1234);
    for (int i = 0; i < kGoldenLength; ++i)
    {
        const double t = i / kGoldenRate, beat = std::fmod (t, 0.125);
        const double bass = 0.3 * std::sin (twoPi * 55.0 * t);
        const double chord = 0.1 * (std::sin (twoPi * 440.0 * t) + std::sin (twoPi * 554.4 * t) + std::sin (twoPi * 659.3 * t));
        const double kick = 0.5 * std::exp (-beat * 40) * std::sin (twoPi * 70 * beat);
        const double hat = 0.08 * (2 * rng.nextDouble() - 1) * std::exp (-beat * 80);
        x[0][(size_t) i] = (float) (bass + chord + kick + hat);
        x[1][(size_t) i] = (float) (bass + 0.7 * chord + kick - hat);
    }
    return x;
}

// A render against a golden one (interleaved floats): the golden render's peak, and the largest
// difference between the two.
struct GoldenComparison
{
    float peak = 0.0f, worst = 0.0f;
};

inline GoldenComparison compareWithGolden (const std::vector<float>& output, const juce::MemoryBlock& golden)
{
    GoldenComparison c;
    const auto* expected = static_cast<const float*> (golden.getData());
    for (size_t i = 0; i < output.size(); ++i)
    {
        c.peak = std::max (c.peak, std::abs (expected[i]));
        c.worst = std::max (c.worst, std::abs (output[i] - expected[i]));
    }
    return c;
}
} // namespace testing_support
