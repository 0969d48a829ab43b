/*
 * Puts JUCE's oversampler behind an interface that hands the signal out as separate even and odd
 * phases. JUCE works on one interleaved buffer, so the up pass splits it into phaseBuffers and the
 * down pass merges the phases back before filtering. The block kept between the two is a view of
 * JUCE's own buffer, so processUp or prepareDownOnly has to run before processDown, for the same
 * number of samples, and prepare() before them all.
 */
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
        // The 2 counts doublings, so the rate goes up by 2 * 2 = 4.
        oversampling = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampling->initProcessing ((size_t) maxBlockSize);
        oversampling->reset();
        silence.setSize (numChannels, maxBlockSize);
        silence.clear();
        // Two rows per channel, each holding half of the fourfold signal: 64 host samples make 256
        // oversampled ones, 128 in each phase.
        phaseBuffers.setSize (2 * numChannels, 2 * maxBlockSize);
        phaseBuffers.clear();
    }

    void reset() noexcept override { oversampling->reset(); }
    float getLatencyInSamples() const noexcept override { return oversampling->getLatencyInSamples(); }

    void processUp (float* const* input, int numChannels, int numSamples) noexcept override
    {
        oversampled = oversampling->processSamplesUp (juce::dsp::AudioBlock<float> (input, (size_t) numChannels, (size_t) numSamples));
        for (int c = 0; c < numChannels; ++c)
        {
            const float* samples = oversampled.getChannelPointer ((size_t) c);
            const auto phases = getOversampled (c);
            for (int m = 0; m < 2 * numSamples; ++m)
            {
                phases.even[m] = samples[2 * m];
                phases.odd[m] = samples[2 * m + 1];
            }
        }
    }

    // JUCE's oversampler hands out its buffer only from an up-sampling pass: run one on silence.
    void prepareDownOnly (int numSamples) noexcept override
    {
        // This also overwrites phaseBuffers, so the caller has to fill the phases after this call,
        // not before.
        processUp (silence.getArrayOfWritePointers(), silence.getNumChannels(), numSamples);
    }

    OversampledPhases getOversampled (int channel) noexcept override
    {
        return { phaseBuffers.getWritePointer (2 * channel), phaseBuffers.getWritePointer (2 * channel + 1) };
    }

    void processDown (float* const* output, int numChannels, int numSamples) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = oversampled.getChannelPointer ((size_t) c);
            const auto phases = getOversampled (c);
            for (int m = 0; m < 2 * numSamples; ++m)
            {
                // processSamplesDown takes only the output block and reads JUCE's internal buffer,
                // so changes to the phases count only once they are copied back here.
                samples[2 * m] = phases.even[m];
                samples[2 * m + 1] = phases.odd[m];
            }
        }
        juce::dsp::AudioBlock<float> block (output, (size_t) numChannels, (size_t) numSamples);
        oversampling->processSamplesDown (block);
    }

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    juce::dsp::AudioBlock<float> oversampled;
    juce::AudioBuffer<float> silence;
    juce::AudioBuffer<float> phaseBuffers; // even and odd phase of each channel
};
} // namespace vuruvidad
