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
    heard = playing;
    modulating = false;
    follower.prepare (rate);
    slots.prepare (glideLength (glideTimes::split, rate), glideLength (glideTimes::segment, rate));
    for (auto& lfo : lfos)
        lfo.reset();
    for (int t = 0; t < modulation::kNumTargets; ++t)
    {
        const auto target = (modulation::Target) t;
        const double ms = target == modulation::Target::drive || target == modulation::Target::lowAmount
                                  || target == modulation::Target::midAmount || target == modulation::Target::highAmount
                              ? glideTimes::drive
                              : (modulation::targets[t].octaves ? glideTimes::split : glideTimes::mix);
        baseGlides[(size_t) t].prepare (glideLength (ms, rate), glideLength (glideTimes::segment, rate), Glide::Scale::linear);
    }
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

void AudioEngine::process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings, const modulation::Transport& where) noexcept
{
    // Hosts prepare before processing; should one not, the audio passes untouched.
    if (splitter == nullptr)
        return;
    playing = settings;
    playing.oversamplingChoice = std::clamp (playing.oversamplingChoice, 0, kNumOversamplingChoices - 1);
    transport = where;
    // With no slot in use (and none on its way out) the engine plays exactly as it does
    // without modulation.
    if (! modulating && playing.modulation.anyInUse())
    {
        startModulation();
        modulating = true;
    }
    else if (modulating)
    {
        slots.setTargets (playing.modulation.slots);
        if (! playing.modulation.anyInUse() && ! slots.anyHeard())
            modulating = false;
    }
    if (! modulating)
        heard = playing; // while modulating, where the last control step ended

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
            if (modulating)
            {
                len = controlStepLength (offset, std::min (len, hostBypass.samplesToNextStep()));
                modulateSubBlock (offset, len, buffer, nch);
            }
            len = std::min (len, beginSubBlock (modulating ? len : 0));
            processSubBlock (buffer, offset, len, nch);
            if (modulating)
                moveBaseGlides (len);
        }

    if (taps != nullptr)
    {
        taps->writeOutputAndPublish (buffer);
        taps->modulationRunning.store (modulating, std::memory_order_relaxed);
        // The LFOs where the block ends, used or not (the editor draws them moving); the
        // follower runs only while a slot is in use.
        const auto& m = playing.modulation;
        const float sources[] = { lfos[0].valueAt (m.lfos[0], transport, (double) n / rate), lfos[1].valueAt (m.lfos[1], transport, (double) n / rate),
                                  modulating ? lastSources.envelope : 0.0f };
        for (size_t s = 0; s < 3; ++s)
            taps->modulationSources[s].store (sources[s], std::memory_order_relaxed);
        for (size_t l = 0; l < 2; ++l)
        {
            const double cycles = lfos[l].cyclesAt (m.lfos[l], transport, (double) n / rate);
            taps->lfoPhases[l].store ((float) (cycles - std::floor (cycles)), std::memory_order_relaxed);
        }
        if (modulating)
        {
            for (int t = 0; t < modulation::kNumTargets; ++t)
                taps->modulatedValues[(size_t) t].store (modulation::valueOf (heard, (modulation::Target) t), std::memory_order_relaxed);
        }
    }

    const double seconds = (double) n / rate;
    for (size_t l = 0; l < lfos.size(); ++l)
        lfos[l].advance (playing.modulation.lfos[l], transport, seconds);

    for (int c = 2; c < numChannels; ++c)
        buffer.clear (c, 0, n);
}

BandSettings AudioEngine::bandSettings (int band) const noexcept
{
    const auto& controls = heard.bands[(size_t) band];
    BandSettings settings;
    settings.driveDb = heard.driveDb;
    settings.amountPercent = controls.amountPercent;
    settings.type = generatorTypeFromIndex (controls.type);
    settings.active = controls.on;
    settings.audible = ! heard.anySoloed() || controls.soloed;
    settings.stereo = stereoModeFrom (controls.stereo);
    settings.match = heard.match;
    settings.levelDb = controls.levelDb;
    settings.mixPercent = controls.mixPercent;
    settings.dynamicsPercent = controls.dynamicsPercent;
    return settings;
}

int AudioEngine::beginSubBlock (int follow) noexcept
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
        mix.jumpTo (heard.mixPercent / 100.0f);
        keep.jumpTo (keepTarget());
    }
    if (follow > 0)
        mix.followTo (heard.mixPercent / 100.0f, follow);
    else
        mix.setTarget (heard.mixPercent / 100.0f);
    keep.setTarget (keepTarget());
    int longest = std::min ({ mix.samplesLeft(), keep.samplesLeft(), hostBypass.samplesToNextStep() });
    for (int b = 0; b < kNumBands; ++b)
        longest = std::min (longest, bands[(size_t) b].setTargets (bandSettings (b), follow));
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
    if (modulating)
        splitter->followTo (effectiveSplits(), len);
    else
        splitter->setTarget (effectiveSplits());
    splitter->process (input, nch, len, split);
    // The follower hears a band before it is shaped.
    if (modulating && heard.modulation.envelopeSource > 0)
    {
        const auto& band = split.channels[(size_t) std::clamp (heard.modulation.envelopeSource - 1, 0, kNumBands - 1)];
        follower.process (band.data(), nch, len);
    }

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
    return vuruvidad::effectiveSplits (heard.lowSplitHz, heard.highSplitHz, rate);
}

// Delta listening keeps none of the unshaped bands, so only what the processing adds is heard.
// (The host's bypass fades to the dry signal whatever the engine plays.)
float AudioEngine::keepTarget() const noexcept
{
    return playing.delta ? 0.0f : 1.0f;
}

//==============================================================================
// The host's values as modulation starts: the glides of them begin where they stand.
void AudioEngine::startModulation() noexcept
{
    heard = playing;
    for (int t = 0; t < modulation::kNumTargets; ++t)
    {
        const auto target = (modulation::Target) t;
        const float value = modulation::valueOf (playing, target);
        baseGlides[(size_t) t].jumpTo (modulation::targets[t].octaves ? std::log2 (std::max (value, 1.0f)) : value);
    }
    follower.reset();
    slots.jumpTo ({}); // every slot comes in from nothing
    lastShares = {};
    slots.setTargets (playing.modulation.slots);
}

// A target's value as the engine moves it along a control step: gains, not decibels.
static float asMoved (const EngineSettings& s, modulation::Target t) noexcept
{
    using modulation::Target;
    switch (t)
    {
        case Target::drive:
        case Target::lowAmount:
        case Target::midAmount:
        case Target::highAmount:
        {
            float gains = 0.0f;
            for (const auto& band : s.bands)
                gains += bandDriveGain (s.driveDb, band.amountPercent);
            return gains;
        }
        case Target::lowLevel:  return juce::Decibels::decibelsToGain (s.bands[0].levelDb, -1000.0f);
        case Target::midLevel:  return juce::Decibels::decibelsToGain (s.bands[1].levelDb, -1000.0f);
        case Target::highLevel: return juce::Decibels::decibelsToGain (s.bands[2].levelDb, -1000.0f);
        case Target::lowSplit:  return std::log2 (std::max (s.lowSplitHz, 1.0f)) / 10.0f;
        case Target::highSplit: return std::log2 (std::max (s.highSplitHz, 1.0f)) / 10.0f;
        case Target::lowMix: case Target::midMix: case Target::highMix:
        case Target::lowDynamics: case Target::midDynamics: case Target::highDynamics:
        case Target::mix:       return modulation::valueOf (s, t) / 100.0f;
    }
    return 0.0f;
}

EngineSettings AudioEngine::baseSettings() const noexcept
{
    EngineSettings base = playing;
    for (int t = 0; t < modulation::kNumTargets; ++t)
    {
        if (! baseGlides[(size_t) t].isMoving())
            continue; // the host's value as it is (a split in octaves and back is not quite it)
        const float glided = baseGlides[(size_t) t].value();
        modulation::valueOf (base, (modulation::Target) t) = modulation::targets[t].octaves ? std::exp2 (glided) : glided;
    }
    return base;
}

int AudioEngine::controlStepLength (int offset, int longest) const noexcept
{
    const auto& m = playing.modulation;
    int len = std::min (longest, kLongestControlStep);
    if (slots.reachOf (modulation::Source::envelope) > 0.0f)
        len = std::min (len, kFollowerStep);
    const double start = (double) offset / rate;
    const auto sourcesAt = [&] (int at)
    {
        const double seconds = start + at / rate;
        return modulation::SourceValues { lfos[0].valueAt (m.lfos[0], transport, seconds),
                                          lfos[1].valueAt (m.lfos[1], transport, seconds), follower.value (m.gainDb) };
    };
    const auto base = baseSettings();
    bool moved[modulation::kNumTargets] {};
    for (const auto& slot : m.slots)
        if ((int) slot.target >= 0 && (int) slot.target < modulation::kNumTargets)
            moved[(int) slot.target] = true;
    for (; len > kShortestControlStep; len /= 2)
    {
        const auto middle = modulation::withShares (base, slots.preview (len / 2, sourcesAt (len / 2)));
        const auto end = modulation::withShares (base, slots.preview (len, sourcesAt (len)));
        float bend = 0.0f;
        for (int t = 0; t < modulation::kNumTargets; ++t)
            if (moved[t] || lastShares[(size_t) t] != 0.0f)
            {
                const auto target = (modulation::Target) t;
                bend = std::max (bend, std::abs (asMoved (middle, target) - 0.5f * (asMoved (heard, target) + asMoved (end, target))));
            }
        if (bend <= kControlTolerance)
            break;
    }
    return std::max (1, len);
}

void AudioEngine::modulateSubBlock (int offset, int len, const juce::AudioBuffer<float>& input, int nch) noexcept
{
    const auto& m = playing.modulation;
    follower.setTimes (m.attackMs, m.releaseMs);
    if (m.envelopeSource == 0)
    {
        const float* channels[2] = { input.getReadPointer (0, offset), nch > 1 ? input.getReadPointer (1, offset) : nullptr };
        follower.process (channels, nch, len);
    }
    // The sources where this step ends; the controls move there in a straight line.
    const double at = (double) (offset + len) / rate;
    const modulation::SourceValues values { lfos[0].valueAt (m.lfos[0], transport, at), lfos[1].valueAt (m.lfos[1], transport, at),
                                            follower.value (m.gainDb) };
    lastSources = values;

    const auto base = baseSettings();
    lastShares = slots.advance (len, values);
    heard = modulation::withShares (base, lastShares);
}

void AudioEngine::moveBaseGlides (int len) noexcept
{
    for (int t = 0; t < modulation::kNumTargets; ++t)
    {
        const float value = modulation::valueOf (playing, (modulation::Target) t);
        auto& glide = baseGlides[(size_t) t];
        glide.setTarget (modulation::targets[t].octaves ? std::log2 (std::max (value, 1.0f)) : value);
        for (int left = len; left > 0 && glide.isMoving();)
        {
            const int step = std::min (left, glide.samplesLeft());
            glide.advance (step);
            left -= step;
        }
    }
}
} // namespace vuruvidad
