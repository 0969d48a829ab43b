#pragma once

#include "HalfBandKernel.h"

#include <cstddef>
#include <vector>

// Four-times oversampling with exactly the filters and latency of
// juce::dsp::Oversampling<float> (two 2x half-band equiripple FIR stages, maximum quality,
// integer latency), computed block-wise: only the non-zero taps of each half-band filter run
// (polyphase, symmetric pairs folded), the filter history is moved once per block rather than
// shifted every sample, and every tap sweeps the whole block so the compiler vectorises it.
namespace vuruvidad
{
// One 2x half-band stage: up-sampling and down-sampling filters with their histories.
class HalfBandStage
{
public:
    void design (float transitionUp, float stopbandDbUp, float transitionDown, float stopbandDbDown);
    void prepare (int numChannels, int maxInputSamples);
    void reset();

    // Latency of this stage in its own (higher) rate's samples.
    float latency() const noexcept { return 0.5f * (float) (upTaps.size() - 1 + downTaps.size() - 1); }

    // numInput samples in, 2 * numInput out.
    void up (int channel, const float* input, float* output, int numInput) noexcept;
    // 2 * numOutput samples in, numOutput out.
    void down (int channel, const float* input, float* output, int numOutput) noexcept;

private:
    struct Channel
    {
        std::vector<float> upHistory;   // 2x the past inputs, then the block's
        std::vector<float> evenHistory; // even input samples of the down filter
        std::vector<float> oddHistory;  // odd input samples, for the centre tap
    };

    std::vector<float> upTaps, downTaps; // full impulse responses, as designed
    std::vector<float> upPairs, downPairs; // the even taps below the centre, folded with their mirror
    std::vector<int> upOlder, upNewer, downOlder, downNewer; // where each pair reads, from the newest input
    FoldedFirTaps upFir, downFir;
    float upCentre = 0.0f, downCentre = 0.0f;
    int upPast = 0, evenPast = 0, oddDelay = 0, upOddDelay = 0;
    std::vector<Channel> channels;
    std::vector<float> accumulator;
};

class Oversampler4x
{
public:
    static constexpr int kFactor = 4;

    Oversampler4x();

    void prepare (int numChannels, int maxBlockSize);
    void reset();

    // Whole samples at the host rate, as juce::dsp::Oversampling reports with integer latency.
    float getLatencyInSamples() const noexcept { return uncompensatedLatency + fractionalDelay; }

    // Up-samples numSamples of each channel into the oversampled buffers.
    void processUp (const float* const* input, int numChannels, int numSamples) noexcept;
    float* getOversampled (int channel) noexcept { return quadRate[(std::size_t) channel].data(); }
    // Down-samples the oversampled buffers (4 * numSamples each) into output.
    void processDown (float* const* output, int numChannels, int numSamples) noexcept;

private:
    // JUCE's Thiran all-pass delay that makes the total latency whole.
    struct FractionalDelay
    {
        float previousInput = 0.0f, previousOutput = 0.0f;
    };

    void delayToWholeSamples (int channel, float* samplesA, float* samplesB, int numSamples) noexcept;

    HalfBandStage first, second;
    float uncompensatedLatency = 0.0f, fractionalDelay = 0.0f;
    float allpassAlpha = 0.0f;
    std::vector<std::vector<float>> doubleRate, quadRate;
    std::vector<FractionalDelay> delays;
};
} // namespace vuruvidad
