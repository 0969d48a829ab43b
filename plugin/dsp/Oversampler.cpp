#include "Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vuruvidad
{
namespace
{
std::vector<float> halfBandTaps (float transitionWidth, float stopbandDb)
{
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* raw = coefficients->getRawCoefficients();
    return { raw, raw + coefficients->getFilterOrder() + 1 };
}

// Keeps the newest `past` samples at the front for the next block.
void keepHistory (std::vector<float>& history, int past, int numNew) noexcept
{
    std::memmove (history.data(), history.data() + numNew, sizeof (float) * (size_t) past);
}
} // namespace

//==============================================================================
void HalfBandStage::design (float transitionUp, float stopbandDbUp, float transitionDown, float stopbandDbDown)
{
    upTaps = halfBandTaps (transitionUp, stopbandDbUp);
    downTaps = halfBandTaps (transitionDown, stopbandDbDown);

    // An odd-length half-band filter: every other tap is zero except the centre one, and the
    // response is symmetric, so tap k and tap N-1-k share one multiply.
    auto fold = [] (const std::vector<float>& taps, std::vector<float>& pairs, float& centre)
    {
        const int half = (int) taps.size() / 2;
        pairs.clear();
        for (int k = 0; k < half; k += 2)
            pairs.push_back (taps[(size_t) k]);
        centre = taps[(size_t) half];
    };
    fold (upTaps, upPairs, upCentre);
    fold (downTaps, downPairs, downCentre);

    const int upLength = (int) upTaps.size(), downLength = (int) downTaps.size();
    auto offsets = [] (int length, size_t numPairs, std::vector<int>& older, std::vector<int>& newer)
    {
        older.clear();
        newer.clear();
        for (int k = 0; k < 2 * (int) numPairs; k += 2)
        {
            older.push_back (-(length - 1 - k) / 2);
            newer.push_back (-k / 2);
        }
    };
    offsets (upLength, upPairs.size(), upOlder, upNewer);
    offsets (downLength, downPairs.size(), downOlder, downNewer);
    upFir = { upPairs.data(), upOlder.data(), upNewer.data(), (int) upPairs.size() };
    downFir = { downPairs.data(), downOlder.data(), downNewer.data(), (int) downPairs.size() };
    upPast = (upLength - 1) / 2;
    upOddDelay = (upLength - 1 - (upLength / 2 + 1)) / 2;
    evenPast = (downLength - 1) / 2;
    oddDelay = downLength / 4 + 1;
}

void HalfBandStage::prepare (int numChannels, int maxInputSamples)
{
    channels.assign ((size_t) numChannels, {});
    for (auto& c : channels)
    {
        c.upHistory.assign ((size_t) (upPast + maxInputSamples), 0.0f);
        c.evenHistory.assign ((size_t) (evenPast + maxInputSamples), 0.0f);
        c.oddHistory.assign ((size_t) (oddDelay + maxInputSamples), 0.0f);
    }
    accumulator.assign ((size_t) maxInputSamples, 0.0f);
}

void HalfBandStage::reset()
{
    for (auto& c : channels)
        for (auto* history : { &c.upHistory, &c.evenHistory, &c.oddHistory })
            std::fill (history->begin(), history->end(), 0.0f);
}

void HalfBandStage::up (int channel, const float* input, float* output, int numInput) noexcept
{
    auto& c = channels[(size_t) channel];
    float* history = c.upHistory.data();
    float* newest = history + upPast; // sample i of this block is newest[i]
    for (int i = 0; i < numInput; ++i)
        newest[i] = 2.0f * input[i];

    // Even outputs: the folded taps; odd outputs: the centre tap alone.
    float* sum = accumulator.data();
    foldedFir (upFir, newest, sum, numInput);

    const float* centre = newest - upOddDelay;
    for (int i = 0; i < numInput; ++i)
    {
        output[2 * i] = sum[i];
        output[2 * i + 1] = centre[i] * upCentre;
    }
    keepHistory (c.upHistory, upPast, numInput);
}

void HalfBandStage::down (int channel, const float* input, float* output, int numOutput) noexcept
{
    auto& c = channels[(size_t) channel];
    float* even = c.evenHistory.data() + evenPast;
    float* odd = c.oddHistory.data() + oddDelay;
    for (int i = 0; i < numOutput; ++i)
    {
        even[i] = input[2 * i];
        odd[i] = input[2 * i + 1];
    }

    foldedFir (downFir, even, output, numOutput);
    const float* centre = odd - oddDelay;
    for (int i = 0; i < numOutput; ++i)
        output[i] += centre[i] * downCentre;

    keepHistory (c.evenHistory, evenPast, numOutput);
    keepHistory (c.oddHistory, oddDelay, numOutput);
}

//==============================================================================
Oversampler4x::Oversampler4x()
{
    // juce::dsp::Oversampling's maximum-quality equiripple stages, first (outer) stage first.
    first.design (0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f);
    second.design (0.10f, -80.0f, 0.12f, -65.0f);

    uncompensatedLatency = first.latency() / 2.0f + second.latency() / 4.0f;
    fractionalDelay = 1.0f - (uncompensatedLatency - std::floor (uncompensatedLatency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    allpassAlpha = (1.0f - fractionalDelay) / (1.0f + fractionalDelay);
}

void Oversampler4x::prepare (int numChannels, int maxBlockSize)
{
    first.prepare (numChannels, maxBlockSize);
    second.prepare (numChannels, 2 * maxBlockSize);
    doubleRate.assign ((size_t) numChannels, std::vector<float> ((size_t) (2 * maxBlockSize), 0.0f));
    quadRate.assign ((size_t) numChannels, std::vector<float> ((size_t) (4 * maxBlockSize), 0.0f));
    delays.assign ((size_t) numChannels, {});
}

void Oversampler4x::reset()
{
    first.reset();
    second.reset();
    std::fill (delays.begin(), delays.end(), FractionalDelay {});
}

void Oversampler4x::processUp (const float* const* input, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        first.up (c, input[c], doubleRate[(size_t) c].data(), numSamples);
        second.up (c, doubleRate[(size_t) c].data(), quadRate[(size_t) c].data(), 2 * numSamples);
    }
}

void Oversampler4x::processDown (float* const* output, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        second.down (c, quadRate[(size_t) c].data(), doubleRate[(size_t) c].data(), 2 * numSamples);
        first.down (c, doubleRate[(size_t) c].data(), output[c], numSamples);
    }
    // The all-pass is a recursion: run two channels side by side so their chains overlap.
    int c = 0;
    for (; c + 1 < numChannels; c += 2)
        delayToWholeSamples (c, output[c], output[c + 1], numSamples);
    if (c < numChannels)
        delayToWholeSamples (c, output[c], nullptr, numSamples);
}

// First-order Thiran all-pass, as juce::dsp::DelayLine runs it for a delay below 1.618.
void Oversampler4x::delayToWholeSamples (int channel, float* samplesA, float* samplesB, int numSamples) noexcept
{
    if (fractionalDelay <= 0.0f)
        return;
    auto& a = delays[(size_t) channel];
    if (samplesB == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samplesA[i];
            a.previousOutput = a.previousInput + allpassAlpha * (x - a.previousOutput);
            a.previousInput = x;
            samplesA[i] = a.previousOutput;
        }
        return;
    }

    auto& b = delays[(size_t) channel + 1];
    float inA = a.previousInput, outA = a.previousOutput, inB = b.previousInput, outB = b.previousOutput;
    for (int i = 0; i < numSamples; ++i)
    {
        const float xA = samplesA[i], xB = samplesB[i];
        outA = inA + allpassAlpha * (xA - outA);
        outB = inB + allpassAlpha * (xB - outB);
        inA = xA;
        inB = xB;
        samplesA[i] = outA;
        samplesB[i] = outB;
    }
    a = { inA, outA };
    b = { inB, outB };
}
} // namespace vuruvidad
