#include "DemoSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

float kick (double t)
{
    // A pitch glide from 120 Hz down to 45 Hz, integrated into the phase.
    const double phase = kTwoPi * (45.0 * t + 75.0 / 30.0 * (1.0 - std::exp (-t * 30.0)));
    return (float) (std::sin (phase) * std::exp (-t * 7.0));
}

float snare (double t, juce::Random& rng)
{
    return (float) ((0.6 * (rng.nextFloat() * 2.0 - 1.0) + 0.5 * std::sin (kTwoPi * 190.0 * t)) * std::exp (-t * 18.0));
}

// Noise through a 6 kHz high-pass (RBJ, Q 0.7): the hats and the shaker sit above the upper
// crossover, so the high band has something to work on.
class HighNoise
{
public:
    explicit HighNoise (double cutoff)
    {
        const double w = kTwoPi * cutoff / kDemoRate, alpha = std::sin (w) / (2.0 * 0.7), c = std::cos (w);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + c) / 2.0 / a0;
        b1 = -(1.0 + c) / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    float next (juce::Random& rng)
    {
        const double x = rng.nextFloat() * 2.0 - 1.0;
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return (float) y;
    }

private:
    double b0 = 0, b1 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Band-limited-ish saw from a few partials, so the chord has harmonics of its own.
float saw (double f, double t)
{
    double v = 0;
    for (int k = 1; k <= 8; ++k)
        v += std::sin (kTwoPi * f * k * t) / k;
    return (float) (v * 0.5);
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double seconds)
{
    const int length = (int) (seconds * kDemoRate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random rng (1234);
    HighNoise hats (6000.0), shaker (8000.0);
    const double beat = 0.5; // 120 BPM
    const double chord[] = { 110.0, 130.81, 164.81, 220.0 };

    for (int i = 0; i < length; ++i)
    {
        const double t = i / kDemoRate;
        const double inBeat = std::fmod (t, beat);
        const double inBar = std::fmod (t, 4 * beat);
        const double inEighth = std::fmod (t, beat / 2);

        float drums = 0.9f * kick (inBeat);
        if (inBar >= beat && (inBar < 2 * beat || (inBar >= 3 * beat)))
            drums += 0.5f * snare (inBeat, rng);
        const double inSixteenth = std::fmod (t, beat / 4);
        const bool openHat = inBar >= 3.5 * beat; // the last eighth of each bar rings longer
        drums += 0.5f * hats.next (rng) * (float) std::exp (-inEighth * (openHat ? 9.0 : 35.0));
        drums += 0.18f * shaker.next (rng) * (float) std::exp (-inSixteenth * 60.0);

        const double swell = std::min (1.0, t / 0.4) * (0.8 + 0.2 * std::sin (kTwoPi * 0.25 * t));
        float left = drums, right = drums;
        for (int n = 0; n < 4; ++n)
        {
            const float voice = 0.08f * (float) swell * saw (chord[n] * (1.0 + 0.001 * n), t);
            left += voice * (n % 2 == 0 ? 1.0f : 0.6f);
            right += voice * (n % 2 == 0 ? 0.6f : 1.0f);
        }
        audio.setSample (0, i, left);
        audio.setSample (1, i, right);
    }
    audio.applyGain (0.5f / std::max (0.001f, audio.getMagnitude (0, length))); // peak -6 dBFS
    return audio;
}
