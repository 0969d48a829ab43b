#pragma once

#include "plugin/dsp/Band.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// The reference engine: the same processing in its plainest form, kept for the tests and the
// benchmark, never shipped. The crossover steps six stereo Linkwitz-Riley filters one sample
// and one channel at a time, the oversampling is juce::dsp::Oversampling, and the band loop
// runs one sample at a time through the generators' definitions (std::tanh, std::atan).
namespace vuruvidad::reference
{
// the processor's engine.useForms (reference::engine()) before prepareToPlay.
const EngineForms& engine();

// Fourth-order Linkwitz-Riley filter for two channels, stepped one sample and one channel at a
// time: the channels are lanes 0 and 1 of the four-lane filter's arrays.
template <class Lanes, class Coefficients>
struct StereoFilter
{
    Lanes lanes;

    void setCoefficients (const Coefficients& k) noexcept
    {
        lanes.setLane (0, k);
        lanes.setLane (1, k);
    }

    float process (int channel, float x) noexcept
    {
        for (auto& s : lanes.sections)
            x = s.step (channel, x);
        return x;
    }

    void resetState() noexcept { lanes.resetState(); }
};

using StereoLr4 = StereoFilter<FourLaneLr4, BiquadCoefficients>;
using StereoSvf = StereoFilter<FourLaneSvf, SvfCoefficients>;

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
        standing.process (input, numChannels, numSamples, bands);
    }
    void processGliding (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override
    {
        gliding.process (input, numChannels, numSamples, bands);
    }

private:
    // The six filters of the split in one form.
    template <class Filter>
    struct Filters
    {
        Filter lowSplitLowpass, lowSplitHighpass, highSplitLowpass, highSplitHighpass, lowAllpassLowpass, lowAllpassHighpass;

        std::array<Filter*, 6> all() noexcept
        {
            return { &lowSplitLowpass, &lowSplitHighpass, &highSplitLowpass, &highSplitHighpass, &lowAllpassLowpass, &lowAllpassHighpass };
        }

        template <class Design>
        void design (double lowHz, double highHz, Design designSection) noexcept
        {
            lowSplitLowpass.setCoefficients (designSection (CrossoverSide::lowpass, lowHz));
            lowSplitHighpass.setCoefficients (designSection (CrossoverSide::highpass, lowHz));
            highSplitLowpass.setCoefficients (designSection (CrossoverSide::lowpass, highHz));
            lowAllpassLowpass.setCoefficients (designSection (CrossoverSide::lowpass, highHz));
            highSplitHighpass.setCoefficients (designSection (CrossoverSide::highpass, highHz));
            lowAllpassHighpass.setCoefficients (designSection (CrossoverSide::highpass, highHz));
        }

        void process (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const float* in = input[c];
                float* low = bands.channels[0][(size_t) c];
                float* mid = bands.channels[1][(size_t) c];
                float* high = bands.channels[2][(size_t) c];
                for (int i = 0; i < numSamples; ++i)
                {
                    const float lows = lowSplitLowpass.process (c, in[i]);
                    const float highs = lowSplitHighpass.process (c, in[i]);
                    low[i] = lowAllpassLowpass.process (c, lows) + lowAllpassHighpass.process (c, lows);
                    mid[i] = highSplitLowpass.process (c, highs);
                    high[i] = highSplitHighpass.process (c, highs);
                }
            }
        }
    };

    Filters<StereoLr4> standing;
    Filters<StereoSvf> gliding;
};

// juce::dsp::Oversampling<float> with the band chain's stages for a factor (half-band
// equiripple FIR, kStageDesigns) and integer latency.
std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampling (int numChannels, int factor);

// juce::dsp::Oversampling<float> with the band chain's stages (half-band equiripple FIR,
// kStageDesigns) and integer latency.
class Oversampler final : public BandOversampler
{
public:
    explicit Oversampler (int factor = 4) : oversamplingFactor (factor) {}

    int factor() const noexcept override { return oversamplingFactor; }
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void reset() noexcept override { oversampling->reset(); }
    float getLatencyInSamples() const noexcept override { return oversampling->getLatencyInSamples(); }
    void processUp (float* const* input, int numChannels, int numSamples) noexcept override;
    void prepareDownOnly (int numSamples) noexcept override;
    OversampledPhases getOversampled (int channel) noexcept override;
    void processDown (float* const* output, int numChannels, int numSamples) noexcept override;

private:
    int oversamplingFactor = 4;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    juce::dsp::AudioBlock<float> oversampled;
    juce::AudioBuffer<float> silence;
    juce::AudioBuffer<float> phaseBuffers; // even and odd phase of each channel
};
} // namespace vuruvidad::reference
