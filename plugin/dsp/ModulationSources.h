#pragma once

#include "plugin/EngineSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// What moves the controls over time: two LFOs and an envelope follower, each worked out once a
// control step (a few dozen samples) from the host's transport where it plays, so that a bounce,
// a loop and an offline render repeat exactly.
namespace vuruvidad::modulation
{
// Where the host's transport stands at a block's first sample.
struct Transport
{
    bool playing = false;
    double bpm = 120.0;
    double quarterNotes = 0.0; // the song position, in quarter notes
    int numerator = 4, denominator = 4;

    double quartersPerBar() const noexcept { return denominator > 0 ? numerator * 4.0 / denominator : 4.0; }
};

// How long a square's or a random step's edge takes: a glide, not a step.
inline constexpr double kEdgeSeconds = 0.006;

// A value in [-1, 1] for a cycle, the same for the same cycle every time.
inline float randomForCycle (std::int64_t cycle, std::uint32_t seed) noexcept
{
    auto x = (std::uint64_t) cycle * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return (float) ((double) (x >> 11) / (double) (1ull << 53) * 2.0 - 1.0);
}

// 0 to 1 over the edge, with no corner at either end.
inline double smoothEdge (double t) noexcept
{
    const double u = std::clamp (t, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

// The shape's value at a position in cycles (any real number; its fraction is the phase), in
// [-1, 1]. `edge` is how much of a cycle a square's or a random value's change takes.
inline float shapeAt (Shape shape, double cycles, double edge, std::uint32_t seed) noexcept
{
    const double phase = cycles - std::floor (cycles);
    switch (shape)
    {
        case Shape::sine:
            return (float) std::sin (6.283185307179586 * phase);
        case Shape::triangle:
            return (float) (phase < 0.25 ? 4.0 * phase : phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0);
        case Shape::sawUp:
            return (float) (2.0 * phase - 1.0);
        case Shape::sawDown:
            return (float) (1.0 - 2.0 * phase);
        case Shape::square:
        {
            // High for the first half, low for the second, each change a short glide.
            const double w = std::clamp (edge, 1.0e-9, 0.25);
            if (phase < 0.5)
                return (float) (2.0 * smoothEdge (phase / w) - 1.0);
            return (float) (1.0 - 2.0 * smoothEdge ((phase - 0.5) / w));
        }
        case Shape::random:
        {
            const auto cycle = (std::int64_t) std::floor (cycles);
            const float now = randomForCycle (cycle, seed), before = randomForCycle (cycle - 1, seed);
            const double w = std::clamp (edge, 1.0e-9, 0.5);
            return (float) (before + (now - before) * smoothEdge (phase / w));
        }
    }
    return 0.0f;
}

// One LFO. While the transport plays, its position follows the song (in quarter notes when
// synced, in seconds at its rate otherwise); stopped, it runs on from where it was.
class Lfo
{
public:
    using Settings = LfoSettings;

    explicit Lfo (std::uint32_t randomSeed = 1) : seed (randomSeed) {}

    void reset() noexcept { freeCycles = 0.0; }

    // The cycles (an LFO cycle a unit) at a point `secondsIn` after the block's first sample.
    double cyclesAt (const Settings& s, const Transport& t, double secondsIn) const noexcept
    {
        const double offset = (double) s.phaseDegrees / 360.0;
        const auto& note = noteLengths[(size_t) std::clamp (s.sync, 0, kNumNoteLengths - 1)];
        const double bpm = std::isfinite (t.bpm) && t.bpm > 0.0 ? t.bpm : 120.0;
        if (t.playing)
        {
            const double quarters = t.quarterNotes + secondsIn * bpm / 60.0;
            if (s.sync > 0)
                return quarters / cycleQuarters (note, t) + offset;
            return quarters * 60.0 / bpm * rateOf (s) + offset;
        }
        return freeCycles + secondsIn * cyclesPerSecond (s, t) + offset;
    }

    // How many cycles a second it runs at.
    double cyclesPerSecond (const Settings& s, const Transport& t) const noexcept
    {
        const auto& note = noteLengths[(size_t) std::clamp (s.sync, 0, kNumNoteLengths - 1)];
        const double bpm = std::isfinite (t.bpm) && t.bpm > 0.0 ? t.bpm : 120.0;
        return s.sync > 0 ? bpm / 60.0 / cycleQuarters (note, t) : rateOf (s);
    }

    // The value at `secondsIn` into the block, in [-1, 1].
    float valueAt (const Settings& s, const Transport& t, double secondsIn) const noexcept
    {
        const double edge = kEdgeSeconds * cyclesPerSecond (s, t);
        return shapeAt (s.shape, cyclesAt (s, t, secondsIn), edge, seed);
    }

    // After a block of `seconds`: where a stopped transport's LFO runs on from.
    void advance (const Settings& s, const Transport& t, double seconds) noexcept
    {
        if (t.playing)
            freeCycles = cyclesAt (s, t, seconds) - (double) s.phaseDegrees / 360.0;
        else
            freeCycles += seconds * cyclesPerSecond (s, t);
        freeCycles -= std::floor (freeCycles); // kept small: only its fraction counts
    }

private:
    static double rateOf (const Settings& s) noexcept
    {
        return std::isfinite (s.rateHz) ? std::clamp ((double) s.rateHz, 0.01, 40.0) : 1.0;
    }
    static double cycleQuarters (const NoteLength& note, const Transport& t) noexcept
    {
        return note.bars ? note.quarters * t.quartersPerBar() : note.quarters;
    }

    std::uint32_t seed;
    double freeCycles = 0.0;
};

// The envelope follower: the source's peak level, rising with the attack and falling with the
// release (one-pole, per sample), scaled by its gain and held in [0, 1].
class EnvelopeFollower
{
public:
    void prepare (double sampleRate) noexcept
    {
        rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
        reset();
    }
    void reset() noexcept { envelope = 0.0f; }

    void setTimes (float attackMs, float releaseMs) noexcept
    {
        attack = coefficient (std::clamp (std::isfinite (attackMs) ? attackMs : 10.0f, 0.1f, 500.0f));
        release = coefficient (std::clamp (std::isfinite (releaseMs) ? releaseMs : 100.0f, 1.0f, 5000.0f));
    }

    // Follows `length` samples of up to two channels (their louder one).
    void process (const float* const* channels, int numChannels, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            float x = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                x = std::max (x, std::abs (channels[c][i]));
            if (! (x < 1.0e6f)) // not finite, or absurd: as if silent
                x = 0.0f;
            const float k = x > envelope ? attack : release;
            envelope += (x - envelope) * k;
        }
        if (! (envelope >= 1.0e-12f))
            envelope = 0.0f; // no denormals, no NaN
    }

    // The level as a modulation source: 0 for silence, 1 at full scale (0 dBFS less the gain).
    float value (float gainDb) const noexcept
    {
        const float gain = std::pow (10.0f, std::clamp (std::isfinite (gainDb) ? gainDb : 0.0f, -24.0f, 24.0f) / 20.0f);
        return std::clamp (envelope * gain, 0.0f, 1.0f);
    }

    float level() const noexcept { return envelope; }

private:
    // Reaches 1 - 1/e of a step in `ms`.
    float coefficient (float ms) const noexcept { return (float) (1.0 - std::exp (-1000.0 / ((double) ms * rate))); }

    double rate = 48000.0;
    float envelope = 0.0f, attack = 1.0f, release = 1.0f;
};
} // namespace vuruvidad::modulation
