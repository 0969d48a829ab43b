#pragma once

#include <algorithm>
#include <cmath>

namespace vuruvidad
{
// How long each change takes, whatever the host's block size and sample rate, in milliseconds:
// within the 10-50 ms users expect of a smoothed control, and long enough that every jump of the
// control stays 6 dB or more under the click-free test's -85 dBFS above 8 kHz
// (tests/ClickFreeTests.cpp). Every one runs along a Ramp.
namespace glideTimes
{
inline constexpr double drive = 40.0;     // the bands' drive gains (Drive and the band amounts)
inline constexpr double mix = 30.0;
inline constexpr double keep = 30.0;      // Delta: the unshaped band fading out or back
inline constexpr double bandOn = 30.0;    // a band's on/off
inline constexpr double solo = 30.0;
inline constexpr double crossfade = 40.0; // a band from one shaping path to another: type, stereo mode, Match
inline constexpr double bypass = 30.0;    // the host's bypass: the output to the dry signal and back
inline constexpr double bandLevel = 30.0;    // a band's Level, in decibels
inline constexpr double bandMix = 30.0;
inline constexpr double bandDynamics = 30.0; // how far the drive follows the envelope
inline constexpr double split = 50.0;        // a split moving to a new frequency, in octaves
inline constexpr double oversamplingFade = 15.0; // the output out of and back into a change of factor
// Not glides, but timed alike: the engine restarted after the host's bypass fills its filters for
// this long before it is heard (the crossover's lowest split, 40 Hz, forgets its silent start:
// its slowest pole decays by 90 dB in 60 ms), and after a change of factor the output waits at
// most this long for the host to be told the new latency.
inline constexpr double refillAfterBypass = 60.0;
inline constexpr double latencyWait = 250.0;
// The straight segments every ramp's curve is made of: short enough that their corners add
// nothing audible, long enough that a sub-block per segment costs little.
inline constexpr double segment = 0.5;
} // namespace glideTimes

// 0 at t = 0, 1 at t = 1, with no corner at either end: the shape of every fade and glide.
inline double raisedCosine (double t) noexcept
{
    return 0.5 - 0.5 * std::cos (3.14159265358979323846 * std::clamp (t, 0.0, 1.0));
}

// A time of the table above in samples at a rate, at least one.
inline int glideLength (double milliseconds, double sampleRate) noexcept
{
    return std::max (1, (int) std::lround (milliseconds / 1000.0 * sampleRate));
}

// Every timed change's progress: from 0 to 1 along a raised cosine (no corner where it starts or
// ends) over a fixed length, drawn as straight segments between corners one segment apart. The
// curve is worked out at the corners only, never per (oversampled) sample: along each segment the
// weight grows linearly, so the callers ramp their gains linearly through a sub-block. Its position
// may move forwards (a glide, a crossfade) or both ways (a fade that can turn back).
class Ramp
{
public:
    // `straight`: a straight line from 0 to 1 instead of the raised cosine (what modulation's
    // control steps join up with; the curve is theirs).
    void prepare (int lengthInSamples, int segmentInSamples, bool straight = false) noexcept
    {
        length = std::max (1, lengthInSamples);
        segment = std::clamp (segmentInSamples, 1, length);
        straightLine = straight;
        done = length;
    }
    void restart() noexcept { done = 0; }
    void finish() noexcept { done = length; }
    void moveTo (int position) noexcept { done = std::clamp (position, 0, length); }
    void advance (int n) noexcept { done = std::min (done + n, length); }

    bool isRunning() const noexcept { return done < length; }
    int position() const noexcept { return done; }
    int getLength() const noexcept { return length; }
    // Samples to the next corner while it runs forwards.
    int samplesToNextCorner() const noexcept { return isRunning() ? std::min (length, (done / segment + 1) * segment) - done : 1 << 30; }

    // The segment a position lies in, and the curve at a corner.
    int cornerAtOrBefore (int position) const noexcept { return position / segment * segment; }
    int cornerAfter (int corner) const noexcept { return std::min (length, corner + segment); }
    double shapeAt (int corner) const noexcept
    {
        const double t = (double) corner / (double) length;
        return straightLine ? std::clamp (t, 0.0, 1.0) : raisedCosine (t);
    }

    // The weight at first + i * step samples from here (fractional for oversampled positions;
    // step > 0), for i = 0 .. count - 1, as runs along which it grows linearly:
    // run (begin, end, weightAtBegin, growthPerIndex) for each, in order.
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
            const double a = shapeAt (corner);
            const double slope = (shapeAt ((int) next) - a) / (next - (double) corner);
            // The indices whose positions lie before the segment's end.
            const int end = std::min (count, i + std::max (1, (int) std::ceil ((next - position) / step)));
            run (i, end, (float) (a + slope * (position - (double) corner)), (float) (slope * step));
            i = end;
        }
    }

    // Moving one sample at a time by `direction` (+1 or -1) for `count` samples, held at both
    // ends, the weight at each sample after its move, as runs along which it grows linearly:
    // run (begin, end, weightAtBegin, growthPerIndex). Moves the position on.
    template <typename Run>
    void stepThrough (int direction, int count, Run&& run) noexcept
    {
        int i = 0;
        while (i < count)
        {
            const int position = std::clamp (done + direction, 0, length);
            if ((direction > 0 && position == length) || (direction < 0 && position == 0))
            {
                run (i, count, position == length ? 1.0f : 0.0f, 0.0f);
                done = position;
                return;
            }
            // The segment the next positions lie in, to its far end in the direction of travel.
            const int corner = direction > 0 ? cornerAtOrBefore (position) : cornerAtOrBefore (position - 1);
            const int next = cornerAfter (corner);
            const double a = shapeAt (corner);
            const double slope = (shapeAt (next) - a) / (double) (next - corner);
            // (The ends themselves are the held weights above, exactly 0 and 1.)
            const int room = direction > 0 ? std::min (next, length - 1) - position + 1 : position - std::max (corner, 1) + 1;
            const int end = std::min (count, i + std::max (1, room));
            run (i, end, (float) (a + slope * (double) (position - corner)), (float) (slope * direction));
            done = std::clamp (done + direction * (end - i), 0, length);
            i = end;
        }
    }

private:
    int length = 1, segment = 1, done = 1;
    bool straightLine = false;
};

// A gain that glides to each new target along a Ramp, linear in the gain or in decibels (the
// curve worked out at the ramp's corners, the gain straight between them): while it moves the
// caller keeps a sub-block no longer than samplesLeft(), and the path is the same however the
// host slices its blocks. A new target starts a new glide from where it is.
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
        glideLength = lengthInSamples;
        glideSegment = segmentInSamples;
        ramp.prepare (lengthInSamples, segmentInSamples);
        following = false;
        scale = scaleToUse;
        jumpTo (current);
    }
    void jumpTo (float value) noexcept
    {
        current = from = target = value;
        ramp.finish();
    }
    void setTarget (float value) noexcept
    {
        if (following) // back from following modulation: the glide's own curve again
        {
            following = false;
            ramp.prepare (glideLength, glideSegment);
            from = target = current;
        }
        if (value == target)
            return;
        from = current;
        target = value;
        ramp.restart();
    }
    // Moves to `value` in a straight line over `samples` (modulation's control step, its values
    // already smooth): no curve of the glide's own.
    void followTo (float value, int samples) noexcept
    {
        following = true;
        ramp.prepare (samples, samples, true);
        from = current;
        target = value;
        ramp.restart();
    }
    float value() const noexcept { return current; }
    float targetValue() const noexcept { return target; }
    bool isMoving() const noexcept { return ramp.isRunning(); }
    // Samples to the next corner of the path while it moves.
    int samplesLeft() const noexcept { return ramp.samplesToNextCorner(); }
    // Moves on by n samples (no more than samplesLeft()); returns where it is then.
    float advance (int n) noexcept
    {
        if (! isMoving())
            return current;
        ramp.advance (n);
        if (! ramp.isRunning())
            return current = target;
        const int done = ramp.position();
        const int corner = ramp.cornerAtOrBefore (done), next = ramp.cornerAfter (corner);
        const double a = at (corner), b = at (next);
        current = (float) (a + (b - a) * (double) (done - corner) / (double) (next - corner));
        return current;
    }

private:
    double at (int corner) const noexcept
    {
        const double s = ramp.shapeAt (corner);
        if (scale == Scale::decibels && from > 0.0f && target > 0.0f)
            return (double) from * std::pow ((double) target / (double) from, s);
        return (double) from + ((double) target - (double) from) * s;
    }

    Ramp ramp;
    float current = 1.0f, from = 1.0f, target = 1.0f;
    Scale scale = Scale::linear;
    int glideLength = 1, glideSegment = 1;
    bool following = false;
};

// A crossfade's progress is a Ramp's weight: the new sound's share.
using Crossfade = Ramp;
} // namespace vuruvidad
