#include "Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vuruvidad
{
void HalfBandStage::History::prepare (int numPast, int maxNew)
{
    constexpr int floatsPerLine = (int) (CacheLineAllocator<float>::kAlignment / sizeof (float));
    past = numPast;
    front = (numPast + floatsPerLine - 1) / floatsPerLine * floatsPerLine;
    storage.assign ((size_t) (front + maxNew), 0.0f);
}

void HalfBandStage::History::keepPast (int numNew) noexcept
{
    float* first = storage.data() + front - past;
    std::memmove (first, first + numNew, sizeof (float) * (size_t) past);
}

//==============================================================================
HalfBandStage::FoldedFilter HalfBandStage::fold (float transitionWidth, float stopbandDb, float gain)
{
    auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const float* taps = designed->getRawCoefficients();
    FoldedFilter f;
    f.length = (int) designed->getFilterOrder() + 1;
    const int half = f.length / 2;
    for (int k = 0; k < half; k += 2)
        f.pairs.push_back (gain * taps[k]); // (a power of two: the same rounding as scaling the input)
    f.centre = gain * taps[half];
    return f;
}

HalfBandStage::HalfBandStage (float transitionUp, float stopbandDbUp, float transitionDown, float stopbandDbDown)
    : upFilter (fold (transitionUp, stopbandDbUp, 2.0f)), downFilter (fold (transitionDown, stopbandDbDown, 1.0f))
{
    upPast = (upFilter.length - 1) / 2;
    upOddDelay = (upFilter.length - 1 - (upFilter.length / 2 + 1)) / 2;
    evenPast = (downFilter.length - 1) / 2;
    oddDelay = downFilter.length / 4 + 1;
}

void HalfBandStage::prepare (int numChannels, int maxInputSamples)
{
    channels.assign ((size_t) numChannels, {});
    for (auto& c : channels)
    {
        c.up.prepare (upPast, maxInputSamples);
        c.even.prepare (evenPast, maxInputSamples);
        c.odd.prepare (oddDelay, maxInputSamples);
    }
    accumulator.assign ((size_t) maxInputSamples, 0.0f);
}

void HalfBandStage::reset() noexcept
{
    for (auto& c : channels)
        for (auto* history : { &c.up, &c.even, &c.odd })
            std::fill (history->storage.begin(), history->storage.end(), 0.0f);
}

const float* HalfBandStage::takeUpInput (Channel& c, const float* input, int numInput) noexcept
{
    float* newest = c.up.block(); // sample i of this block is newest[i]
    if (input != newest)
        std::memcpy (newest, input, sizeof (float) * (size_t) numInput);
    return newest;
}

void HalfBandStage::up (int channel, const float* input, float* output, int numInput) noexcept
{
    auto& c = channels[(size_t) channel];
    const float* newest = takeUpInput (c, input, numInput);

    // Even outputs: the folded taps; odd outputs: the centre tap alone.
    float* sum = accumulator.data();
    foldedFir (upFilter.taps(), newest, nullptr, sum, numInput);

    interleave (sum, newest - upOddDelay, upFilter.centre, output, numInput);
    c.up.keepPast (numInput);
}

void HalfBandStage::down (int channel, const float* input, float* output, int numOutput) noexcept
{
    auto& c = channels[(size_t) channel];
    deinterleave (input, c.even.block(), c.odd.block(), numOutput);
    downFromPhases (channel, output, numOutput);
}

void HalfBandStage::upToPhases (int channel, const float* input, int numInput) noexcept
{
    auto& c = channels[(size_t) channel];
    const float* newest = takeUpInput (c, input, numInput);

    foldedFir (upFilter.taps(), newest, nullptr, c.even.block(), numInput);
    const float* delayed = newest - upOddDelay;
    float* odd = c.odd.block();
    for (int i = 0; i < numInput; ++i)
        odd[i] = delayed[i] * upFilter.centre;
    c.up.keepPast (numInput);
}

void HalfBandStage::downFromPhases (int channel, float* output, int numOutput) noexcept
{
    auto& c = channels[(size_t) channel];
    foldedFir (downFilter.taps(), c.even.block(), c.odd.block() - oddDelay, output, numOutput);
    c.even.keepPast (numOutput);
    c.odd.keepPast (numOutput);
}

//==============================================================================
namespace
{
// juce::dsp::Oversampling's maximum-quality equiripple stages, first (outer) stage first.
// Designed once: every instance copies them.
const HalfBandStage& firstStageDesign()
{
    static const HalfBandStage stage (0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f);
    return stage;
}

const HalfBandStage& secondStageDesign()
{
    static const HalfBandStage stage (0.10f, -80.0f, 0.12f, -65.0f);
    return stage;
}
} // namespace

Oversampler4x::Oversampler4x()
    : first (firstStageDesign()), second (secondStageDesign())
{
    uncompensatedLatency = first.latency() / 2.0f + second.latency() / 4.0f;
    fractionalDelay = 1.0f - (uncompensatedLatency - std::floor (uncompensatedLatency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    allpassAlpha = (1.0f - fractionalDelay) / (1.0f + fractionalDelay);
}

void Oversampler4x::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    const auto maxBlockSize = (int) spec.maximumBlockSize;
    first.prepare (numChannels, maxBlockSize);
    second.prepare (numChannels, 2 * maxBlockSize);
    doubleRate.assign ((size_t) numChannels, AlignedSamples ((size_t) (2 * maxBlockSize), 0.0f));
    delays.assign ((size_t) numChannels, {});
    reset();
}

void Oversampler4x::reset() noexcept
{
    first.reset();
    second.reset();
    std::fill (delays.begin(), delays.end(), AllpassState {});
}

void Oversampler4x::processUp (float* const* input, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        // The first stage writes straight into the second's input history.
        float* doubled = second.upInput (c);
        first.up (c, input[c], doubled, numSamples);
        second.upToPhases (c, doubled, 2 * numSamples);
    }
}

void Oversampler4x::processDown (float* const* output, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        second.downFromPhases (c, doubleRate[(size_t) c].data(), 2 * numSamples);
        first.down (c, doubleRate[(size_t) c].data(), output[c], numSamples);
    }
    if (fractionalDelay <= 0.0f)
        return;
    // The all-pass is a recursion: run two channels side by side so their chains overlap.
    int c = 0;
    for (; c + 1 < numChannels; c += 2)
        thiranAllpass (allpassAlpha, delays[(size_t) c], output[c], &delays[(size_t) c + 1], output[c + 1], numSamples);
    if (c < numChannels)
        thiranAllpass (allpassAlpha, delays[(size_t) c], output[c], nullptr, nullptr, numSamples);
}
} // namespace vuruvidad
