#pragma once

#include "CrossoverFilters.h"

#include <juce_dsp/juce_dsp.h>

namespace vuruvidad
{
// The three-band split: two Linkwitz-Riley pairs (the low and the high split) plus a high-split
// all-pass on the Low band, so the bands sum to an all-passed copy of the input.
class ThreeBandSplitter
{
public:
    virtual ~ThreeBandSplitter() = default;

    // Designs the filters at the standard splits (200 Hz and 4 kHz, or 0.45 of a low sample
    // rate) and clears their state.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        setCrossoverFrequencies (kLowCrossoverHz, upperCrossoverHz (sampleRate));
        reset();
    }

    // Moves the splits; the filters' state carries on. Call after prepare.
    virtual void setCrossoverFrequencies (double lowHz, double highHz) noexcept = 0;
    virtual void reset() noexcept = 0;

    // Splits one or two channels into the three bands.
    virtual void process (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept = 0;

protected:
    double sampleRate = 48000.0;
};

// Both channels and the parallel filters of each stage in one vector: the low split's low-pass
// and high-pass of left and right, then the high split's all-pass parts of the lows and its
// low-pass and high-pass of the highs.
class VectorThreeBandSplitter final : public ThreeBandSplitter
{
public:
    void setCrossoverFrequencies (double lowHz, double highHz) noexcept override
    {
        const auto lowLowpass = designButterworth (CrossoverSide::lowpass, lowHz, sampleRate);
        const auto lowHighpass = designButterworth (CrossoverSide::highpass, lowHz, sampleRate);
        const auto highLowpass = designButterworth (CrossoverSide::lowpass, highHz, sampleRate);
        const auto highHighpass = designButterworth (CrossoverSide::highpass, highHz, sampleRate);
        for (int c = 0; c < 2; ++c) // lanes: low-pass L, low-pass R, high-pass L, high-pass R
        {
            split1.setLane (c, lowLowpass);
            split1.setLane (2 + c, lowHighpass);
            lowAllpass.setLane (c, highLowpass);
            lowAllpass.setLane (2 + c, highHighpass);
            split2.setLane (c, highLowpass);
            split2.setLane (2 + c, highHighpass);
        }
    }

    void reset() noexcept override
    {
        split1.resetState();
        lowAllpass.resetState();
        split2.resetState();
    }

    void process (const float* const* input, int numChannels, int numSamples, const ThreeBandBlock& bands) noexcept override
    {
        splitThreeBands (split1, lowAllpass, split2, input[0], numChannels > 1 ? input[1] : nullptr, numSamples, bands, numChannels);
    }

private:
    FourLaneLr4 split1, lowAllpass, split2;
};
} // namespace vuruvidad
