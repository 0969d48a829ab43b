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

// One state-variable section, stepped as FourLaneLr4::step.
struct Section
{
    SectionCoefficients k {};
    float ic1 = 0.0f, ic2 = 0.0f;

    float process (float x) noexcept
    {
        return FourLaneLr4::step ((float) k.a1, (float) k.a2, (float) k.a3, (float) k.m0, (float) k.m1, (float) k.m2, ic1, ic2, x);
    }
};

// Fourth-order Linkwitz-Riley filter for two channels: two identical sections per channel.
struct StereoLr4
{
    Section sections[2][2]; // [channel][section]

    void setCoefficients (const SectionCoefficients& k) noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.k = k;
    }

    float process (int channel, float x) noexcept { return sections[channel][1].process (sections[channel][0].process (x)); }

    void resetState() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.ic1 = s.ic2 = 0.0f;
    }
};

class Splitter final : public ThreeBandSplitter
{
public:
    void reset() noexcept override;

protected:
    void design (double lowHz, double highHz) noexcept override;
    void processFixed (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override;

private:
    StereoLr4 lowSplitLowpass, lowSplitHighpass, highSplitLowpass, highSplitHighpass, lowAllpassLowpass, lowAllpassHighpass;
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
