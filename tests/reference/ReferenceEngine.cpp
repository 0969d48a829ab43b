#include "ReferenceEngine.h"

namespace vuruvidad::reference
{
const EngineForms& engine()
{
    static const EngineForms forms {
        [] () -> std::unique_ptr<ThreeBandSplitter> { return std::make_unique<Splitter>(); },
        [] () -> std::unique_ptr<FourTimesOversampler> { return std::make_unique<Oversampler>(); },
        [] (const BandLoop& loop, BandSums& sums) noexcept { runBandLoopPerSample (loop, sums); },
    };
    return forms;
}

//==============================================================================
// Through the four-lane filters' own hand-over, so both forms of the split agree bit for bit.
void StereoSvf::takeStateFrom (const StereoLr4& biquads) noexcept
{
    FourLaneLr4 direct;
    FourLaneSvf svf;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
        {
            const auto& b = biquads.sections[c][k];
            const auto& s = sections[c][k];
            auto& laneB = direct.sections[k];
            laneB.b0[c] = b.b0; laneB.b1[c] = b.b1; laneB.b2[c] = b.b2; laneB.a1[c] = b.a1; laneB.a2[c] = b.a2;
            laneB.s1[c] = b.s1; laneB.s2[c] = b.s2;
            auto& laneS = svf.sections[k];
            laneS.a1[c] = s.a1; laneS.a2[c] = s.a2; laneS.a3[c] = s.a3; laneS.m0[c] = s.m0; laneS.m1[c] = s.m1; laneS.m2[c] = s.m2;
        }
    svf.takeStateFrom (direct);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
        {
            sections[c][k].ic1 = svf.sections[k].ic1[c];
            sections[c][k].ic2 = svf.sections[k].ic2[c];
        }
}

void StereoSvf::giveStateTo (StereoLr4& biquads) const noexcept
{
    FourLaneLr4 direct;
    FourLaneSvf svf;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
        {
            const auto& s = sections[c][k];
            auto& laneS = svf.sections[k];
            laneS.a1[c] = s.a1; laneS.a2[c] = s.a2; laneS.a3[c] = s.a3; laneS.m0[c] = s.m0; laneS.m1[c] = s.m1; laneS.m2[c] = s.m2;
            laneS.ic1[c] = s.ic1; laneS.ic2[c] = s.ic2;
            direct.sections[k].a1[c] = biquads.sections[c][k].a1;
        }
    svf.giveStateTo (direct);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
        {
            biquads.sections[c][k].s1 = direct.sections[k].s1[c];
            biquads.sections[c][k].s2 = direct.sections[k].s2[c];
        }
}

//==============================================================================
void Splitter::designStanding (double lowHz, double highHz) noexcept
{
    const auto highLowpass = designButterworth (CrossoverSide::lowpass, highHz, sampleRate);
    const auto highHighpass = designButterworth (CrossoverSide::highpass, highHz, sampleRate);
    lowSplitLowpass.setCoefficients (designButterworth (CrossoverSide::lowpass, lowHz, sampleRate));
    lowSplitHighpass.setCoefficients (designButterworth (CrossoverSide::highpass, lowHz, sampleRate));
    highSplitLowpass.setCoefficients (highLowpass);
    lowAllpassLowpass.setCoefficients (highLowpass);
    highSplitHighpass.setCoefficients (highHighpass);
    lowAllpassHighpass.setCoefficients (highHighpass);
}

void Splitter::designGliding (double lowHz, double highHz) noexcept
{
    const auto highLowpass = designButterworthSvf (CrossoverSide::lowpass, highHz, sampleRate);
    const auto highHighpass = designButterworthSvf (CrossoverSide::highpass, highHz, sampleRate);
    glidingLowSplitLowpass.setCoefficients (designButterworthSvf (CrossoverSide::lowpass, lowHz, sampleRate));
    glidingLowSplitHighpass.setCoefficients (designButterworthSvf (CrossoverSide::highpass, lowHz, sampleRate));
    glidingHighSplitLowpass.setCoefficients (highLowpass);
    glidingLowAllpassLowpass.setCoefficients (highLowpass);
    glidingHighSplitHighpass.setCoefficients (highHighpass);
    glidingLowAllpassHighpass.setCoefficients (highHighpass);
}

void Splitter::toGliding() noexcept
{
    glidingLowSplitLowpass.takeStateFrom (lowSplitLowpass);
    glidingLowSplitHighpass.takeStateFrom (lowSplitHighpass);
    glidingHighSplitLowpass.takeStateFrom (highSplitLowpass);
    glidingHighSplitHighpass.takeStateFrom (highSplitHighpass);
    glidingLowAllpassLowpass.takeStateFrom (lowAllpassLowpass);
    glidingLowAllpassHighpass.takeStateFrom (lowAllpassHighpass);
}

void Splitter::toStanding() noexcept
{
    glidingLowSplitLowpass.giveStateTo (lowSplitLowpass);
    glidingLowSplitHighpass.giveStateTo (lowSplitHighpass);
    glidingHighSplitLowpass.giveStateTo (highSplitLowpass);
    glidingHighSplitHighpass.giveStateTo (highSplitHighpass);
    glidingLowAllpassLowpass.giveStateTo (lowAllpassLowpass);
    glidingLowAllpassHighpass.giveStateTo (lowAllpassHighpass);
}

void Splitter::reset() noexcept
{
    for (auto* f : { &lowSplitLowpass, &lowSplitHighpass, &highSplitLowpass, &highSplitHighpass, &lowAllpassLowpass, &lowAllpassHighpass })
        f->resetState();
    for (auto* f : { &glidingLowSplitLowpass, &glidingLowSplitHighpass, &glidingHighSplitLowpass, &glidingHighSplitHighpass,
                     &glidingLowAllpassLowpass, &glidingLowAllpassHighpass })
        f->resetState();
}

//==============================================================================
void Oversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    const auto maxBlockSize = (int) spec.maximumBlockSize;
    oversampling = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampling->initProcessing ((size_t) maxBlockSize);
    oversampling->reset();
    silence.setSize (numChannels, maxBlockSize);
    silence.clear();
    phaseBuffers.setSize (2 * numChannels, 2 * maxBlockSize);
    phaseBuffers.clear();
}

void Oversampler::processUp (float* const* input, int numChannels, int numSamples) noexcept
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
        for (int m = 0; m < 2 * numSamples; ++m)
        {
            samples[2 * m] = phases.even[m];
            samples[2 * m + 1] = phases.odd[m];
        }
    }
    juce::dsp::AudioBlock<float> block (output, (size_t) numChannels, (size_t) numSamples);
    oversampling->processSamplesDown (block);
}
} // namespace vuruvidad::reference
