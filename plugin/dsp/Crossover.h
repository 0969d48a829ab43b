#pragma once

#include "CrossoverFilters.h"
#include "Glide.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vuruvidad
{
// Where the splits stand: the high split at most kHighestSplit of the sample rate, the low split at
// least a third of an octave below the high one, whatever the parameters ask (automation can
// put the low split above the high one); the parameters themselves keep their values.
struct SplitFrequencies
{
    double low = kLowCrossoverHz, high = kHighCrossoverHz;
};

inline SplitFrequencies effectiveSplits (double lowHz, double highHz, double sampleRate) noexcept
{
    constexpr double kThirdOfAnOctave = 1.2599210498948732; // 2^(1/3)
    const double high = std::min (highHz, kHighestSplit * sampleRate);
    return { std::min (lowHz, high / kThirdOfAnOctave), high };
}

// Where the first release's splits stand at a sample rate.
inline SplitFrequencies releaseSplits (double sampleRate) noexcept
{
    return effectiveSplits (kLowCrossoverHz, kHighCrossoverHz, sampleRate);
}

// The three-band split: two Linkwitz-Riley pairs (the low and the high split) plus a high-split
// all-pass on the Low band, so the bands sum to an all-passed copy of the input.
//
// Moved splits glide in octaves along a raised cosine over 50 ms (no corner where a glide starts
// or ends), the filters redesigned every 8 samples of audio however the host slices it. The
// filters are state-variable sections, which stay smooth while they move and accurate at low splits, except where the
// splits stand at the first release's 200 Hz and 4 kHz: there they are the direct-form biquads
// that release rendered with, so its sessions sound exactly as they did. The state passes from
// one form to the other without a seam.
class ThreeBandSplitter
{
public:
    // The filters are designed anew every kGlideStep samples of a glide (glideTimes::split long).
    static constexpr int kGlideStep = 8;

    virtual ~ThreeBandSplitter() = default;

    // Designs the filters at the standard splits (200 Hz and 4 kHz, or kHighestSplit of a low sample
    // rate) and clears their state.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // A ramp counted in the glide's steps, each of them a corner.
        glideSteps = std::max (1, (int) std::lround (glideTimes::split / 1000.0 * sampleRate / kGlideStep));
        glide.prepare (glideSteps, 1);
        jumpTo (releaseSplits (sampleRate));
        reset();
    }

    // Where the splits glide to from here on. (Called every sub-block; the logarithms only when
    // the splits change.)
    void setTarget (SplitFrequencies splits) noexcept
    {
        if (following) // back from following modulation: the glide's own curve again
        {
            following = false;
            glide.prepare (glideSteps, 1);
            targetHz = { -1.0, -1.0 };
        }
        if (splits.low == targetHz.low && splits.high == targetHz.high)
            return;
        targetHz = splits;
        from = current;
        target = { std::log2 (splits.low), std::log2 (splits.high) };
        glide.restart();
    }

    // Moves the splits to `splits` in a straight line (in octaves) over about `samples`:
    // modulation's values, already smooth, one control step apart.
    void followTo (SplitFrequencies splits, int samples) noexcept
    {
        if (splits.low == targetHz.low && splits.high == targetHz.high && ! glide.isRunning())
            return; // standing still (modulation moves other controls): the cheaper filters stay
        following = true;
        glide.prepare (std::max (1, (samples + kGlideStep - 1) / kGlideStep), 1, true);
        targetHz = splits;
        from = current;
        target = { std::log2 (splits.low), std::log2 (splits.high) };
        glide.restart();
    }

    // Moves the splits at once (before audio runs); the filters' state carries on.
    void jumpTo (SplitFrequencies splits) noexcept
    {
        setTarget (splits);
        current = target;
        stepLeft = 0;
        settle();
    }

    // Where the splits stand now.
    SplitFrequencies getSplits() const noexcept { return { std::exp2 (current.low), std::exp2 (current.high) }; }

    virtual void reset() noexcept = 0;

    // Splits one or two channels into the three bands.
    void process (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept
    {
        int done = 0;
        while (done < numSamples)
        {
            if (stepLeft == 0 && current.low == target.low && current.high == target.high)
            {
                const auto in = offset (input, numChannels, done);
                if (direct)
                    processStanding (in, numChannels, numSamples - done, offset (bands, done));
                else
                    processGliding (in, numChannels, numSamples - done, offset (bands, done));
                return;
            }

            if (stepLeft == 0) // the next step of the glide
            {
                if (direct)
                {
                    designGliding (std::exp2 (current.low), std::exp2 (current.high));
                    toGliding();
                    direct = false;
                }
                glide.advance (1);
                const double t = glide.shapeAt (glide.position());
                current.low = glide.isRunning() ? from.low + (target.low - from.low) * t : target.low;
                current.high = glide.isRunning() ? from.high + (target.high - from.high) * t : target.high;
                designGliding (std::exp2 (current.low), std::exp2 (current.high));
                stepLeft = kGlideStep;
            }
            const int n = std::min (stepLeft, numSamples - done);
            processGliding (offset (input, numChannels, done), numChannels, n, offset (bands, done));
            done += n;
            stepLeft -= n;

            if (stepLeft == 0 && current.low == target.low && current.high == target.high)
                settle();
        }
    }

protected:
    // Set the filters of each form for these splits, keeping their state.
    virtual void designStanding (double lowHz, double highHz) noexcept = 0;
    virtual void designGliding (double lowHz, double highHz) noexcept = 0;
    // Hand the state from one form to the other (both designed for the same splits).
    virtual void toGliding() noexcept = 0;
    virtual void toStanding() noexcept = 0;
    virtual void processStanding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept = 0;
    virtual void processGliding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept = 0;

    double sampleRate = 48000.0;

private:
    struct Octaves
    {
        double low = 0.0, high = 0.0; // log2 of the frequencies
    };

    struct Input
    {
        const float* channels[2];
        operator const float* const*() const noexcept { return channels; }
    };

    static Input offset (const float* const* input, int numChannels, int by) noexcept
    {
        return { { input[0] + by, numChannels > 1 ? input[1] + by : nullptr } };
    }

    static ThreeBandBlock offset (const ThreeBandBlock& bands, int by) noexcept
    {
        ThreeBandBlock part;
        for (size_t b = 0; b < 3; ++b)
            for (size_t c = 0; c < 2; ++c)
                part.channels[b][c] = bands.channels[b][c] != nullptr ? bands.channels[b][c] + by : nullptr;
        return part;
    }

    // The splits have arrived: the direct form where they stand where the first release had them.
    void settle() noexcept
    {
        const auto splits = getSplits();
        const auto release = releaseSplits (sampleRate);
        const bool atRelease = current.low == std::log2 (release.low) && current.high == std::log2 (release.high);
        if (atRelease)
        {
            designStanding (splits.low, splits.high);
            if (! direct)
                toStanding();
        }
        else
        {
            designGliding (splits.low, splits.high);
            if (direct)
                toGliding();
        }
        direct = atRelease;
    }

    Octaves current, target, from; // a glide goes from `from` to `target`
    SplitFrequencies targetHz { 0.0, 0.0 };
    Ramp glide;
    int glideSteps = 1;
    bool following = false;
    int stepLeft = 0; // samples the filters of the current step still run for
    bool direct = true; // which form runs: the direct-form biquads or the state-variable sections
};

// Both channels and the parallel filters of each stage in one vector: the low split's low-pass
// and high-pass of left and right, then the high split's all-pass parts of the lows and its
// low-pass and high-pass of the highs.
class VectorThreeBandSplitter final : public ThreeBandSplitter
{
public:
    void reset() noexcept override
    {
        for (auto* f : { &split1, &lowAllpass, &split2 })
            f->resetState();
        for (auto* f : { &glidingSplit1, &glidingLowAllpass, &glidingSplit2 })
            f->resetState();
    }

protected:
    // Lanes: low-pass L, low-pass R, high-pass L, high-pass R.
    template <class Filter, class Design>
    static void designLanes (Filter& split1, Filter& lowAllpass, Filter& split2, Design design)
    {
        const auto lowLowpass = design (CrossoverSide::lowpass, true), lowHighpass = design (CrossoverSide::highpass, true);
        const auto highLowpass = design (CrossoverSide::lowpass, false), highHighpass = design (CrossoverSide::highpass, false);
        for (int c = 0; c < 2; ++c)
        {
            split1.setLane (c, lowLowpass);
            split1.setLane (2 + c, lowHighpass);
            lowAllpass.setLane (c, highLowpass);
            lowAllpass.setLane (2 + c, highHighpass);
            split2.setLane (c, highLowpass);
            split2.setLane (2 + c, highHighpass);
        }
    }

    void designStanding (double lowHz, double highHz) noexcept override
    {
        designLanes (split1, lowAllpass, split2, [&] (CrossoverSide side, bool low)
                     { return designButterworth (side, low ? lowHz : highHz, sampleRate); });
    }

    void designGliding (double lowHz, double highHz) noexcept override
    {
        designLanes (glidingSplit1, glidingLowAllpass, glidingSplit2, [&] (CrossoverSide side, bool low)
                     { return designButterworthSvf (side, low ? lowHz : highHz, sampleRate); });
    }

    void toGliding() noexcept override
    {
        glidingSplit1.takeStateFrom (split1);
        glidingLowAllpass.takeStateFrom (lowAllpass);
        glidingSplit2.takeStateFrom (split2);
    }

    void toStanding() noexcept override
    {
        glidingSplit1.giveStateTo (split1);
        glidingLowAllpass.giveStateTo (lowAllpass);
        glidingSplit2.giveStateTo (split2);
    }

    void processStanding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override
    {
        splitThreeBands (split1, lowAllpass, split2, input[0], numChannels > 1 ? input[1] : nullptr, numSamples, bands, numChannels);
    }

    void processGliding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override
    {
        splitThreeBandsGliding (glidingSplit1, glidingLowAllpass, glidingSplit2, input[0], numChannels > 1 ? input[1] : nullptr,
                                numSamples, bands, numChannels);
    }

private:
    FourLaneLr4 split1, lowAllpass, split2;
    FourLaneSvf glidingSplit1, glidingLowAllpass, glidingSplit2;
};
} // namespace vuruvidad
