#include "ReferenceEngine.h"

namespace vuruvidad::reference
{
const EngineForms& engine()
{
    static const EngineForms forms {
        [] () -> std::unique_ptr<ThreeBandSplitter> { return std::make_unique<Splitter>(); },
        [] (int factor) -> std::unique_ptr<BandOversampler> { return std::make_unique<Oversampler> (factor); },
        [] (const BandLoop& loop, BandSums& sums) noexcept { runBandLoopPerSample (loop, sums); },
    };
    return forms;
}

//==============================================================================
void Splitter::designStanding (double lowHz, double highHz) noexcept
{
    standing.design (lowHz, highHz, [this] (CrossoverSide side, double hz) { return designButterworth (side, hz, sampleRate); });
}

void Splitter::designGliding (double lowHz, double highHz) noexcept
{
    gliding.design (lowHz, highHz, [this] (CrossoverSide side, double hz) { return designButterworthSvf (side, hz, sampleRate); });
}

void Splitter::toGliding() noexcept
{
    for (size_t f = 0; f < 6; ++f)
        gliding.all()[f]->lanes.takeStateFrom (standing.all()[f]->lanes);
}

void Splitter::toStanding() noexcept
{
    for (size_t f = 0; f < 6; ++f)
        gliding.all()[f]->lanes.giveStateTo (standing.all()[f]->lanes);
}

void Splitter::reset() noexcept
{
    for (auto* f : standing.all())
        f->resetState();
    for (auto* f : gliding.all())
        f->resetState();
}

//==============================================================================
std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampling (int numChannels, int factor)
{
    auto oversampling = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) numChannels);
    for (int s = 0; s < stagesForFactor (factor); ++s)
    {
        const auto& d = kStageDesigns[s];
        oversampling->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                            d.transitionUp, d.stopbandDbUp, d.transitionDown, d.stopbandDbDown);
    }
    oversampling->setUsingIntegerLatency (true);
    return oversampling;
}

void Oversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    const auto maxBlockSize = (int) spec.maximumBlockSize;
    oversampling = makeJuceOversampling (numChannels, oversamplingFactor);
    oversampling->initProcessing ((size_t) maxBlockSize);
    oversampling->reset();
    silence.setSize (numChannels, maxBlockSize);
    silence.clear();
    phaseBuffers.setSize (2 * numChannels, oversamplingFactor / 2 * maxBlockSize);
    phaseBuffers.clear();
}

void Oversampler::processUp (float* const* input, int numChannels, int numSamples) noexcept
{
    oversampled = oversampling->processSamplesUp (juce::dsp::AudioBlock<float> (input, (size_t) numChannels, (size_t) numSamples));
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = oversampled.getChannelPointer ((size_t) c);
        const auto phases = getOversampled (c);
        for (int m = 0; m < oversamplingFactor / 2 * numSamples; ++m)
        {
            phases.even[m] = samples[2 * m];
            phases.odd[m] = samples[2 * m + 1];
        }
    }
}

// JUCE's oversampler hands out its buffer only from an up-sampling pass: run one on silence.
void Oversampler::prepareDownOnly (int numSamples) noexcept
{
    processUp (silence.getArrayOfWritePointers(), silence.getNumChannels(), numSamples);
}

OversampledPhases Oversampler::getOversampled (int channel) noexcept
{
    return { phaseBuffers.getWritePointer (2 * channel), phaseBuffers.getWritePointer (2 * channel + 1) };
}

void Oversampler::processDown (float* const* output, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = oversampled.getChannelPointer ((size_t) c);
        const auto phases = getOversampled (c);
        for (int m = 0; m < oversamplingFactor / 2 * numSamples; ++m)
        {
            samples[2 * m] = phases.even[m];
            samples[2 * m + 1] = phases.odd[m];
        }
    }
    juce::dsp::AudioBlock<float> block (output, (size_t) numChannels, (size_t) numSamples);
    oversampling->processSamplesDown (block);
}
} // namespace vuruvidad::reference
