#include "AudioEngine.h"

#include "plugin/dsp/Finite.h"

#include <algorithm>
#include <cmath>

namespace vuruvidad
{
void AudioEngine::prepare (double sampleRate, int samplesPerBlock, const EngineSettings& settings)
{
    rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
    playing = settings;
    playing.oversamplingChoice = std::clamp (playing.oversamplingChoice, 0, kNumOversamplingChoices - 1);
    maxBlockSize = std::max (samplesPerBlock, kMinBlockSize);
    subBlockLimit = std::min (maxBlockSize, kMaxSubBlock);
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) subBlockLimit, 2 };

    splitter = forms->makeSplitter();
    splitter->prepare (spec);
    splitter->jumpTo (effectiveSplits());

    const int oversampling = playing.oversamplingChoice;
    for (int b = 0; b < kNumBands; ++b)
        bands[(size_t) b].prepare (spec, *forms, bandSettings (b), oversampling);

    for (int choice = 0; choice < kNumOversamplingChoices; ++choice)
    {
        auto& made = harmonicsOversamplers[(size_t) choice];
        made = forms->makeOversampler (kOversamplingFactors[choice]);
        made->prepare ({ rate, spec.maximumBlockSize, 1 });
    }
    oversamplingSwitch.prepare (rate, oversampling);
    playingChoice.store (oversamplingSwitch.active(), std::memory_order_release);
    playingLatency.store (latencyOf (oversampling), std::memory_order_release);
    harmonicsBuffer.setSize (1, subBlockLimit);
    harmonicsBuffer.clear();

    const int segment = glideLength (glideTimes::segment, rate);
    mix.prepare (glideLength (glideTimes::mix, rate), segment, Glide::Scale::linear);
    mix.jumpTo (playing.mixPercent / 100.0f);
    keep.prepare (glideLength (glideTimes::keep, rate), segment, Glide::Scale::linear);
    keep.jumpTo (keepTarget());
    int longestLatency = 0;
    for (int choice = 0; choice < kNumOversamplingChoices; ++choice)
        longestLatency = std::max (longestLatency, (int) std::lround (oversamplingLatency (choice)));
    hostBypass.prepare (rate, subBlockLimit, longestLatency, latencyOf (oversampling), playing.bypassed);
}

int AudioEngine::latencyOf (int oversamplingChoice)
{
    return (int) std::lround (oversamplingLatency (oversamplingChoice));
}

void AudioEngine::process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings) noexcept
{
    // Hosts prepare before processing; should one not, the audio passes untouched.
    if (splitter == nullptr)
        return;
    playing = settings;
    playing.oversamplingChoice = std::clamp (playing.oversamplingChoice, 0, kNumOversamplingChoices - 1);

    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int nch = std::min (numChannels, 2);

    if (taps != nullptr)
        taps->writeInput (buffer);

    if (n > 0 && nch > 0)
        for (int offset = 0, len = 0; offset < n; offset += len)
        {
            // A change of oversampling steps on sub-block boundaries.
            const int told = toldLatency.load (std::memory_order_acquire);
            if (oversamplingSwitch.begin (playing.oversamplingChoice, told < 0 || told == playingLatency.load (std::memory_order_relaxed)))
                useOversampling (oversamplingSwitch.active());
            len = std::min ({ n - offset, subBlockLimit, oversamplingSwitch.samplesToNextStep() });
            len = std::min (len, beginSubBlock());
            processSubBlock (buffer, offset, len, nch);
        }

    if (taps != nullptr)
        taps->writeOutputAndPublish (buffer);

    for (int c = 2; c < numChannels; ++c)
        buffer.clear (c, 0, n);
}

BandSettings AudioEngine::bandSettings (int band) const noexcept
{
    const auto& controls = playing.bands[(size_t) band];
    BandSettings settings;
    settings.driveDb = playing.driveDb;
    settings.amountPercent = controls.amountPercent;
    settings.type = generatorTypeFromIndex (controls.type);
    settings.active = controls.on;
    settings.audible = ! playing.anySoloed() || controls.soloed;
    settings.stereo = stereoModeFrom (controls.stereo);
    settings.match = playing.match;
    settings.levelDb = controls.levelDb;
    settings.mixPercent = controls.mixPercent;
    settings.dynamicsPercent = controls.dynamicsPercent;
    return settings;
}

int AudioEngine::beginSubBlock() noexcept
{
    engineState = hostBypass.begin (playing.bypassed);
    if (engineState == HostBypass::Engine::restarts)
    {
        // Nothing of the engine was heard while it was stopped: it starts at the settings.
        splitter->reset();
        splitter->jumpTo (effectiveSplits());
        for (int b = 0; b < kNumBands; ++b)
            bands[(size_t) b].restart (bandSettings (b));
        harmonicsOversampler().reset();
        mix.jumpTo (playing.mixPercent / 100.0f);
        keep.jumpTo (keepTarget());
    }
    mix.setTarget (playing.mixPercent / 100.0f);
    keep.setTarget (keepTarget());
    int longest = std::min ({ mix.samplesLeft(), keep.samplesLeft(), hostBypass.samplesToNextStep() });
    for (int b = 0; b < kNumBands; ++b)
        longest = std::min (longest, bands[(size_t) b].setTargets (bandSettings (b)));
    return longest;
}

void AudioEngine::processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch)
{
    const std::array<float*, 2> output { buffer.getWritePointer (0, offset), nch > 1 ? buffer.getWritePointer (1, offset) : nullptr };
    hostBypass.writeInput (output.data(), nch, len);

    const bool withHarmonics = taps != nullptr && taps->graphIsOpen();
    if (engineState == HostBypass::Engine::stopped)
    {
        // Bypassed: only the delay that keeps the latency runs.
        hostBypass.mixOutput (output.data(), nch, len);
        oversamplingSwitch.applyGain (output.data(), nch, len);
        if (taps != nullptr)
            for (int b = 0; b < kNumBands; ++b)
                taps->setBandLevel (b, kSilentLevelDb);
        if (withHarmonics)
        {
            harmonicsBuffer.clear();
            taps->writeHarmonics (offset, harmonicsBuffer.getReadPointer (0), len);
        }
        return;
    }

    SubBlock block;
    block.length = len;
    block.numChannels = nch;
    block.mixStart = mix.value();
    block.mixTarget = mix.advance (len);
    block.keepStart = keep.value();
    block.keepTarget = keep.advance (len);

    const float* input[2] = { buffer.getReadPointer (0, offset), nch > 1 ? buffer.getReadPointer (1, offset) : nullptr };
    ThreeBandBlock split;
    for (size_t b = 0; b < (size_t) kNumBands; ++b)
        split.channels[b] = { bands[b].channels()[0], bands[b].channels()[1] };
    splitter->setTarget (effectiveSplits());
    splitter->process (input, nch, len, split);

    for (int c = 0; c < nch; ++c)
        buffer.clear (c, offset, len);

    // With a graph open, the bands add their harmonics straight into its down-sampler's input.
    if (withHarmonics)
    {
        harmonicsOversampler().prepareDownOnly (len);
        block.harmonics = harmonicsOversampler().getOversampled (0);
        const int phaseLength = harmonicsOversampler().factor() / 2 * len;
        std::fill_n (block.harmonics.even, phaseLength, 0.0f);
        std::fill_n (block.harmonics.odd, phaseLength, 0.0f);
    }

    bool finite = true;
    for (int b = 0; b < kNumBands; ++b)
    {
        auto& band = bands[(size_t) b];
        finite = band.process (block, output) && finite;
        if (taps != nullptr)
            taps->setBandLevel (b, band.levelDb());
    }

    hostBypass.mixOutput (output.data(), nch, len);
    for (int c = 0; c < nch; ++c)
        finite = finite && allFinite (buffer.getReadPointer (c, offset), len);
    oversamplingSwitch.applyGain (output.data(), nch, len);

    if (! finite)
    {
        recoverFromNonFinite (buffer, offset, len, nch);
    }
    else if (withHarmonics)
    {
        // Only the down-sampling path runs: the bands' harmonics are already in its input.
        harmonicsOversampler().processDown (harmonicsBuffer.getArrayOfWritePointers(), 1, len);
        taps->writeHarmonics (offset, harmonicsBuffer.getReadPointer (0), len);
    }
}

// A NaN or Inf from the host (or a filter overflow on absurd levels) would otherwise stay in
// the filter and tracker states for good: silence this sub-block and start the chain clean.
void AudioEngine::recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch)
{
    for (int c = 0; c < nch; ++c)
        buffer.clear (c, offset, len);

    splitter->reset();
    for (int b = 0; b < kNumBands; ++b)
    {
        bands[(size_t) b].reset();
        if (taps != nullptr)
            taps->setBandLevel (b, kSilentLevelDb);
    }
    harmonicsOversampler().reset();
    hostBypass.clear();
}

void AudioEngine::useOversampling (int choice) noexcept
{
    for (auto& band : bands)
        band.useOversampling (choice);
    harmonicsOversamplers[(size_t) choice]->reset();
    hostBypass.setLatency ((int) std::lround (oversamplingLatency (choice)));
    playingChoice.store (choice, std::memory_order_release);
    playingLatency.store (latencyOf (choice), std::memory_order_release);
}

SplitFrequencies AudioEngine::effectiveSplits() const noexcept
{
    return vuruvidad::effectiveSplits (playing.lowSplitHz, playing.highSplitHz, rate);
}

// Delta listening keeps none of the unshaped bands, so only what the processing adds is heard.
// (The host's bypass fades to the dry signal whatever the engine plays.)
float AudioEngine::keepTarget() const noexcept
{
    return playing.delta ? 0.0f : 1.0f;
}
} // namespace vuruvidad
