#pragma once

#include "plugin/Band.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// The reference engine: the same processing in its plainest form, kept for the tests and the
// benchmark, never shipped. The crossover steps six stereo Linkwitz-Riley filters one sample
// and one channel at a time, the oversampling is juce::dsp::Oversampling, and the band loop
// runs one sample at a time through the generators' definitions (std::tanh, std::atan).
namespace vuruvidad::reference
{
// processor.useEngine (reference::engine()) before prepareToPlay.
const EngineForms& engine();

// One transposed direct form II section.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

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
            }
    }

    float process (int channel, float x) noexcept { return sections[channel][1].process (sections[channel][0].process (x)); }

    void resetState() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.s1 = s.s2 = 0.0f;
    }
};

// The same two sections per channel in state-variable form, for gliding splits.
struct StereoSvf
{
    struct Section
    {
        float a1 = 0, a2 = 0, a3 = 0, m0 = 0, m1 = 0, m2 = 0, ic1 = 0, ic2 = 0;
    };
    Section sections[2][2]; // [channel][section]

    void setCoefficients (const SvfCoefficients& k) noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
            {
                s.a1 = (float) k.a1; s.a2 = (float) k.a2; s.a3 = (float) k.a3;
                s.m0 = (float) k.m0; s.m1 = (float) k.m1; s.m2 = (float) k.m2;
            }
    }

    float process (int channel, float x) noexcept
    {
        for (auto& s : sections[channel])
            x = FourLaneSvf::step (s.a1, s.a2, s.a3, s.m0, s.m1, s.m2, s.ic1, s.ic2, x);
        return x;
    }

    void resetState() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.ic1 = s.ic2 = 0.0f;
    }

    // The state handed between the forms as the vector split hands it.
    void takeStateFrom (const StereoLr4& biquads) noexcept;
    void giveStateTo (StereoLr4& biquads) const noexcept;
};

class Splitter final : public ThreeBandSplitter
{
public:
    void reset() noexcept override;

protected:
    void designStanding (double lowHz, double highHz) noexcept override;
    void designGliding (double lowHz, double highHz) noexcept override;
    void toGliding() noexcept override;
    void toStanding() noexcept override;
    void processStanding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override
    {
        processWith (lowSplitLowpass, lowSplitHighpass, highSplitLowpass, highSplitHighpass, lowAllpassLowpass, lowAllpassHighpass,
                     input, numChannels, numSamples, bands);
    }
    void processGliding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override
    {
        processWith (glidingLowSplitLowpass, glidingLowSplitHighpass, glidingHighSplitLowpass, glidingHighSplitHighpass,
                     glidingLowAllpassLowpass, glidingLowAllpassHighpass, input, numChannels, numSamples, bands);
    }

private:
    template <class Filter>
    static void processWith (Filter& lowLowpass, Filter& lowHighpass, Filter& highLowpass, Filter& highHighpass,
                             Filter& allpassLowpass, Filter& allpassHighpass,
                             const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float* in = input[c];
            float* low = bands.channels[0][(size_t) c];
            float* mid = bands.channels[1][(size_t) c];
            float* high = bands.channels[2][(size_t) c];
            for (int i = 0; i < numSamples; ++i)
            {
                const float lows = lowLowpass.process (c, in[i]);
                const float highs = lowHighpass.process (c, in[i]);
                low[i] = allpassLowpass.process (c, lows) + allpassHighpass.process (c, lows);
                mid[i] = highLowpass.process (c, highs);
                high[i] = highHighpass.process (c, highs);
            }
        }
    }

    StereoLr4 lowSplitLowpass, lowSplitHighpass, highSplitLowpass, highSplitHighpass, lowAllpassLowpass, lowAllpassHighpass;
    StereoSvf glidingLowSplitLowpass, glidingLowSplitHighpass, glidingHighSplitLowpass, glidingHighSplitHighpass,
        glidingLowAllpassLowpass, glidingLowAllpassHighpass;
};

// juce::dsp::Oversampling<float> with the band chain's settings (two half-band equiripple FIR
// stages, maximum quality, integer latency).
class Oversampler final : public FourTimesOversampler
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void reset() noexcept override { oversampling->reset(); }
    float getLatencyInSamples() const noexcept override { return oversampling->getLatencyInSamples(); }
    void processUp (float* const* input, int numChannels, int numSamples) noexcept override;
    void prepareDownOnly (int numSamples) noexcept override;
    OversampledPhases getOversampled (int channel) noexcept override;
    void processDown (float* const* output, int numChannels, int numSamples) noexcept override;

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    juce::dsp::AudioBlock<float> oversampled;
    juce::AudioBuffer<float> silence;
    juce::AudioBuffer<float> phaseBuffers; // even and odd phase of each channel
};
} // namespace vuruvidad::reference
