#include "Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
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

HalfBandStage::HalfBandStage (const HalfBandDesign& design)
    : upFilter (fold (design.transitionUp, design.stopbandDbUp, 2.0f)),
      downFilter (fold (design.transitionDown, design.stopbandDbDown, 1.0f))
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
// Each stage designed once: every instance copies them.
const HalfBandStage& stageDesign (int stage)
{
    static const std::array<HalfBandStage, 4> designed { HalfBandStage (kStageDesigns[0]), HalfBandStage (kStageDesigns[1]),
                                                         HalfBandStage (kStageDesigns[2]), HalfBandStage (kStageDesigns[3]) };
    return designed[(size_t) stage];
}
} // namespace

HalfBandOversampler::HalfBandOversampler (int factor)
{
    const int numStages = stagesForFactor (factor);
    for (int s = 0; s < numStages; ++s)
        stages.push_back (stageDesign (s));

    // As juce::dsp::Oversampling counts it: each stage's delay at its own rate, then a Thiran
    // all-pass that makes the total whole.
    for (int s = 0; s < numStages; ++s)
        uncompensatedLatency += stages[(size_t) s].latency() / (float) (2 << s);
    fractionalDelay = 1.0f - (uncompensatedLatency - std::floor (uncompensatedLatency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    allpassAlpha = (1.0f - fractionalDelay) / (1.0f + fractionalDelay);
}

float oversamplingLatency (int choice)
{
    static const std::array<float, kNumOversamplingChoices> latencies = []
    {
        std::array<float, kNumOversamplingChoices> each {};
        for (int c = 0; c < kNumOversamplingChoices; ++c)
            each[(size_t) c] = HalfBandOversampler (kOversamplingFactors[c]).getLatencyInSamples();
        return each;
    }();
    return latencies[(size_t) std::clamp (choice, 0, kNumOversamplingChoices - 1)];
}

void HalfBandOversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    const auto maxBlockSize = (int) spec.maximumBlockSize;
    const int numStages = (int) stages.size();
    for (int s = 0; s < numStages; ++s)
        stages[(size_t) s].prepare (numChannels, maxBlockSize << s);
    between.assign ((size_t) numChannels, {});
    for (auto& rates : between)
        for (int s = 1; s < numStages; ++s)
            rates.emplace_back ((size_t) (maxBlockSize << s), 0.0f);
    delays.assign ((size_t) numChannels, {});
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    std::fill (delays.begin(), delays.end(), AllpassState {});
}

void HalfBandOversampler::processUp (float* const* input, int numChannels, int numSamples) noexcept
{
    const int innermost = (int) stages.size() - 1;
    for (int c = 0; c < numChannels; ++c)
    {
        // Each stage writes straight into the next one's input history.
        const float* in = input[c];
        int n = numSamples;
        for (int s = 0; s < innermost; ++s)
        {
            float* doubled = stages[(size_t) s + 1].upInput (c);
            stages[(size_t) s].up (c, in, doubled, n);
            in = doubled;
            n *= 2;
        }
        stages[(size_t) innermost].upToPhases (c, in, n);
    }
}

void HalfBandOversampler::processDown (float* const* output, int numChannels, int numSamples) noexcept
{
    const int innermost = (int) stages.size() - 1;
    for (int c = 0; c < numChannels; ++c)
    {
        auto& rates = between[(size_t) c];
        stages[(size_t) innermost].downFromPhases (c, rates[(size_t) innermost - 1].data(), numSamples << innermost);
        for (int s = innermost - 1; s > 0; --s)
            stages[(size_t) s].down (c, rates[(size_t) s].data(), rates[(size_t) s - 1].data(), numSamples << s);
        stages[0].down (c, rates[0].data(), output[c], numSamples);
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
