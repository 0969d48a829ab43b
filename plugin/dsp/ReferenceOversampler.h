#pragma once

#include "Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace vuruvidad
{
// juce::dsp::Oversampling<float> with the band chain's settings (two half-band equiripple FIR
// stages, maximum quality, integer latency): the plain form Oversampler4x is measured against.
class ReferenceOversampler final : public FourTimesOversampler
{
public:
    void prepare (int numChannels, int maxBlockSize) override
    {
        oversampling = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampling->initProcessing ((size_t) maxBlockSize);
        oversampling->reset();
        silence.setSize (numChannels, maxBlockSize);
        silence.clear();
    }

    void reset() noexcept override { oversampling->reset(); }
    float getLatencyInSamples() const noexcept override { return oversampling->getLatencyInSamples(); }

    void processUp (float* const* input, int numChannels, int numSamples) noexcept override
    {
        oversampled = oversampling->processSamplesUp (juce::dsp::AudioBlock<float> (input, (size_t) numChannels, (size_t) numSamples));
    }

    // JUCE's oversampler hands out its buffer only from an up-sampling pass: run one on silence.
    void prepareDownOnly (int numSamples) noexcept override
    {
        processUp (silence.getArrayOfWritePointers(), silence.getNumChannels(), numSamples);
    }

    float* getOversampled (int channel) noexcept override { return oversampled.getChannelPointer ((size_t) channel); }

    void processDown (float* const* output, int numChannels, int numSamples) noexcept override
    {
        juce::dsp::AudioBlock<float> block (output, (size_t) numChannels, (size_t) numSamples);
        oversampling->processSamplesDown (block);
    }

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    juce::dsp::AudioBlock<float> oversampled;
    juce::AudioBuffer<float> silence;
};
} // namespace vuruvidad
