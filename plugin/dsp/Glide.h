#pragma once

#include <algorithm>
#include <cmath>

namespace vuruvidad
{
// How long each change takes, whatever the host's block size and sample rate: within the 10-50 ms
// users expect of a smoothed control, and long enough that every jump of the control stays 6 dB
// or more under the click-free test's -85 dBFS above 8 kHz (tests/ClickFreeTests.cpp).
namespace glideTimes
{
inline constexpr double drive = 0.040;     // the bands' drive gains (Drive and the band amounts)
inline constexpr double mix = 0.030;
inline constexpr double keep = 0.030;      // Delta: the unshaped band fading out or back
inline constexpr double bandOn = 0.030;    // a band's on/off, and the host's bypass fades its output
inline constexpr double solo = 0.030;
inline constexpr double crossfade = 0.040; // a band from one shaping path to another: type, stereo mode, Match
inline constexpr double bypass = 0.030;
inline constexpr double bandLevel = 0.030;    // a band's Level, in decibels
inline constexpr double bandMix = 0.030;
inline constexpr double bandDynamics = 0.030; // how far the drive follows the envelope
} // namespace glideTimes

// 0 at t = 0, 1 at t = 1, with no corner at either end: the shape of every fade and glide.
inline double raisedCosine (double t) noexcept
{
    return 0.5 - 0.5 * std::cos (3.14159265358979323846 * std::clamp (t, 0.0, 1.0));
}

inline int glideLength (double seconds, double sampleRate) noexcept
{
    return std::max (1, (int) std::lround (seconds * sampleRate));
}

// The straight segments a glide's curve is made of: short enough that their corners add nothing
// audible, long enough that a sub-block per segment costs little.
inline constexpr double kGlideSegmentSeconds = 0.0005;

// A gain that glides to each new target over a fixed number of samples along a raised cosine
// (no corner where it starts or ends), linear in the gain or in decibels. Its path is a chain
// of straight segments a fraction of a millisecond long, so that each sub-block ramps linearly:
// while it moves the caller keeps a sub-block no longer than samplesLeft(), and the path is the
// same however the host slices its blocks. A new target starts a new glide from where it is.
class Glide
{
public:
    enum class Scale
    {
        linear,
        decibels // for gains above zero
    };

    void prepare (int lengthInSamples, int segmentInSamples, Scale scaleToUse) noexcept
    {
        length = std::max (1, lengthInSamples);
        segment = std::clamp (segmentInSamples, 1, length);
        scale = scaleToUse;
        jumpTo (current);
    }
    void jumpTo (float value) noexcept
    {
        current = from = target = value;
        done = length;
    }
    void setTarget (float value) noexcept
    {
        if (value == target)
            return;
        from = current;
        target = value;
        done = 0;
    }
    float value() const noexcept { return current; }
    float targetValue() const noexcept { return target; }
    bool isMoving() const noexcept { return done < length; }
    // Samples to the next corner of the path while it moves.
    int samplesLeft() const noexcept { return isMoving() ? std::min (length, (done / segment + 1) * segment) - done : 1 << 30; }
    // Moves on by n samples (no more than samplesLeft()); returns where it is then.
    float advance (int n) noexcept
    {
        if (! isMoving())
            return current;
        done = std::min (done + n, length);
        if (done == length)
            return current = target;
        const int corner = done / segment * segment, next = std::min (length, corner + segment);
        const double a = at (corner), b = at (next);
        current = (float) (a + (b - a) * (double) (done - corner) / (double) (next - corner));
        return current;
    }

private:
    double at (int position) const noexcept
    {
        const double s = raisedCosine ((double) position / (double) length);
        if (scale == Scale::decibels && from > 0.0f && target > 0.0f)
            return (double) from * std::pow ((double) target / (double) from, s);
        return (double) from + ((double) target - (double) from) * s;
    }

    float current = 1.0f, from = 1.0f, target = 1.0f;
    int length = 1, segment = 1, done = 1;
    Scale scale = Scale::linear;
};

// A crossfade's progress from 0 to 1 over a fixed number of samples along a raised cosine (no
// corner where it starts or ends), drawn as a chain of straight segments as a Glide's path is:
// the curve is worked out at the segments' corners only, never per (oversampled) sample, and
// sub-blocks may end anywhere inside it.
class Crossfade
{
public:
    void prepare (int lengthInSamples, int segmentInSamples) noexcept
    {
        length = std::max (1, lengthInSamples);
        segment = std::clamp (segmentInSamples, 1, length);
        finish();
    }
    void start() noexcept { done = 0; }
    void finish() noexcept { done = length; }
    bool isRunning() const noexcept { return done < length; }

    // The new sound's weight at first + i * step samples into the current sub-block (fractional
    // for oversampled positions; step > 0), for i = 0 .. count - 1, as runs along which it grows
    // linearly: run (begin, end, weightAtBegin, growthPerIndex) for each, in order.
    template <typename Run>
    void forEachRun (double first, double step, int count, Run&& run) const noexcept
    {
        int i = 0;
        while (i < count)
        {
            const double position = (double) done + first + step * (double) i;
            if (position >= (double) length)
            {
                run (i, count, 1.0f, 0.0f);
                return;
            }
            const int corner = (int) (position / segment) * segment;
            const double next = (double) std::min (length, corner + segment);
            const double a = raisedCosine ((double) corner / length);
            const double slope = (raisedCosine (next / length) - a) / (next - (double) corner);
            // The indices whose positions lie before the segment's end.
            const int end = std::min (count, i + std::max (1, (int) std::ceil ((next - position) / step)));
            run (i, end, (float) (a + slope * (position - (double) corner)), (float) (slope * step));
            i = end;
        }
    }
    void advance (int n) noexcept { done = std::min (done + n, length); }

private:
    int length = 1, segment = 1, done = 1;
};
} // namespace vuruvidad
