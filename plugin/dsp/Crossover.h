#pragma once

#include <array>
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
};

constexpr double kLowCrossoverHz = 200.0;

inline double upperCrossoverHz (double sampleRate) noexcept
{
    return std::fmin (0.45 * sampleRate, 4000.0);
}
} // namespace vuruvidad

namespace vuruvidad
{
// The three-band split: two Linkwitz-Riley pairs (200 Hz and f2) plus an f2 all-pass on the
// Low band, so the bands sum to an all-passed copy of the input.
class ThreeBandSplitter
{
public:
    virtual ~ThreeBandSplitter() = default;

    // Designs the filters for the rate and clears their state.
    virtual void prepare (double sampleRate) = 0;
    virtual void reset() noexcept = 0;

    // bands[0..2][channel] receive Low, Mid and High; one or two channels.
    virtual void process (const float* const* input, int numChannels, int numSamples,
                          float* const* const* bands) noexcept = 0;
};

// Six stereo filters stepped one sample and one channel at a time: the plain form.
class ScalarThreeBandSplitter final : public ThreeBandSplitter
{
public:
    void prepare (double sampleRate) override
    {
        const auto lowF2 = designButterworth (CrossoverSide::lowpass, upperCrossoverHz (sampleRate), sampleRate);
        const auto highF2 = designButterworth (CrossoverSide::highpass, upperCrossoverHz (sampleRate), sampleRate);
        split1Lowpass.setCoefficients (designButterworth (CrossoverSide::lowpass, kLowCrossoverHz, sampleRate));
        split1Highpass.setCoefficients (designButterworth (CrossoverSide::highpass, kLowCrossoverHz, sampleRate));
        split2Lowpass.setCoefficients (lowF2);
        lowAllpassLowpass.setCoefficients (lowF2);
        split2Highpass.setCoefficients (highF2);
        lowAllpassHighpass.setCoefficients (highF2);
    }

    void reset() noexcept override
    {
        for (auto* f : filters())
            f->resetState();
    }

    void process (const float* const* input, int numChannels, int numSamples, float* const* const* bands) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float* in = input[c];
            float* low = bands[0][c];
            float* mid = bands[1][c];
            float* high = bands[2][c];
            for (int i = 0; i < numSamples; ++i)
            {
                const float lows = split1Lowpass.process (c, in[i]);
                const float highs = split1Highpass.process (c, in[i]);
                low[i] = lowAllpassLowpass.process (c, lows) + lowAllpassHighpass.process (c, lows);
                mid[i] = split2Lowpass.process (c, highs);
                high[i] = split2Highpass.process (c, highs);
            }
        }
    }

private:
    std::array<StereoLr4*, 6> filters() noexcept
    {
        return { &split1Lowpass, &split1Highpass, &split2Lowpass, &split2Highpass, &lowAllpassLowpass, &lowAllpassHighpass };
    }

    StereoLr4 split1Lowpass, split1Highpass, split2Lowpass, split2Highpass, lowAllpassLowpass, lowAllpassHighpass;
};

// Four Linkwitz-Riley filters side by side, one per lane: each step runs the four as one
// vector operation (plain arrays the compiler vectorises on any x86-64).
struct FourLaneLr4
{
    static constexpr int kLanes = 4;
    struct Section
    {
        alignas (16) float b0[kLanes] {}, b1[kLanes] {}, b2[kLanes] {}, a1[kLanes] {}, a2[kLanes] {};
        alignas (16) float s1[kLanes] {}, s2[kLanes] {};
    };
    Section sections[2];

    void setLane (int lane, const BiquadCoefficients& k) noexcept
    {
        for (auto& s : sections)
        {
            s.b0[lane] = (float) k.b0; s.b1[lane] = (float) k.b1; s.b2[lane] = (float) k.b2;
            s.a1[lane] = (float) k.a1; s.a2[lane] = (float) k.a2;
        }
    }

    // The same transposed direct form II step as Biquad, on four lanes.
    inline void process (const float (&x)[kLanes], float (&y)[kLanes]) noexcept
    {
        alignas (16) float v[kLanes];
        for (int l = 0; l < kLanes; ++l)
            v[l] = x[l];
        for (auto& s : sections)
            for (int l = 0; l < kLanes; ++l)
            {
                const float out = s.b0[l] * v[l] + s.s1[l];
                s.s1[l] = s.b1[l] * v[l] - s.a1[l] * out + s.s2[l];
                s.s2[l] = s.b2[l] * v[l] - s.a2[l] * out;
                v[l] = out;
            }
        for (int l = 0; l < kLanes; ++l)
            y[l] = v[l];
    }

    void resetState() noexcept
    {
        for (auto& s : sections)
            for (int l = 0; l < kLanes; ++l)
                s.s1[l] = s.s2[l] = 0.0f;
    }
};

// Runs the three four-lane filters of VectorThreeBandSplitter over a block (vectorised with
// Google Highway, dispatched at run time).
void splitThreeBands (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                      const float* left, const float* right, int numSamples, float* const* const* bands,
                      int numChannels) noexcept;

// The same split with both channels and the parallel filters of each stage in one vector:
// 200 Hz low-pass and high-pass of left and right, then the f2 all-pass parts of the lows and
// the f2 low-pass and high-pass of the highs. Results equal the scalar form sample for sample.
class VectorThreeBandSplitter final : public ThreeBandSplitter
{
public:
    void prepare (double sampleRate) override
    {
        const auto low200 = designButterworth (CrossoverSide::lowpass, kLowCrossoverHz, sampleRate);
        const auto high200 = designButterworth (CrossoverSide::highpass, kLowCrossoverHz, sampleRate);
        const auto lowF2 = designButterworth (CrossoverSide::lowpass, upperCrossoverHz (sampleRate), sampleRate);
        const auto highF2 = designButterworth (CrossoverSide::highpass, upperCrossoverHz (sampleRate), sampleRate);
        for (int c = 0; c < 2; ++c) // lanes: low-pass L, low-pass R, high-pass L, high-pass R
        {
            split1.setLane (c, low200);
            split1.setLane (2 + c, high200);
            lowAllpass.setLane (c, lowF2);
            lowAllpass.setLane (2 + c, highF2);
            split2.setLane (c, lowF2);
            split2.setLane (2 + c, highF2);
        }
        reset();
    }

    void reset() noexcept override
    {
        split1.resetState();
        lowAllpass.resetState();
        split2.resetState();
    }

    void process (const float* const* input, int numChannels, int numSamples, float* const* const* bands) noexcept override
    {
        splitThreeBands (split1, lowAllpass, split2, input[0], numChannels > 1 ? input[1] : nullptr, numSamples, bands, numChannels);
    }

    // The lanes stepped one sample at a time with plain arrays: where no vector unit is used.
    static void splitPlain (FourLaneLr4& split1, FourLaneLr4& lowAllpass, FourLaneLr4& split2,
                            const float* left, const float* right, int numSamples, float* const* const* bands,
                            int numChannels) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i], r = right != nullptr ? right[i] : 0.0f;
            const float x[4] = { l, r, l, r };
            float split[4], lows[4], highs[4];
            split1.process (x, split);
            const float lowIn[4] = { split[0], split[1], split[0], split[1] };
            const float highIn[4] = { split[2], split[3], split[2], split[3] };
            lowAllpass.process (lowIn, lows);
            split2.process (highIn, highs);
            for (int c = 0; c < numChannels; ++c)
            {
                bands[0][c][i] = lows[c] + lows[2 + c];
                bands[1][c][i] = highs[c];
                bands[2][c][i] = highs[2 + c];
            }
        }
    }

private:
    FourLaneLr4 split1, lowAllpass, split2;
};
} // namespace vuruvidad
