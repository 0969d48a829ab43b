#include "Band.h"

#include <cmath>

namespace vuruvidad
{
const EngineForms& vectorEngine()
{
    static const EngineForms forms {
        [] () -> std::unique_ptr<ThreeBandSplitter> { return std::make_unique<VectorThreeBandSplitter>(); },
        [] () -> std::unique_ptr<FourTimesOversampler> { return std::make_unique<Oversampler4x>(); },
        &runBandLoop,
    };
    return forms;
}

void Band::prepare (const juce::dsp::ProcessSpec& spec, const EngineForms& engine, bool active)
{
    const juce::dsp::ProcessSpec stereo { spec.sampleRate, spec.maximumBlockSize, 2 };
    oversampler = engine.makeOversampler();
    oversampler->prepare (stereo);
    runBandLoop = engine.runBandLoop;
    signal.setSize (2, (int) spec.maximumBlockSize);
    signal.clear();
    tracker.prepare (spec.sampleRate, (int) spec.maximumBlockSize);
    driveGain = 1.0f;
    soloGain = 1.0f;
    onGain = active ? 1.0f : 0.0f;
    level = kSilentLevelDb;
}

void Band::reset() noexcept
{
    oversampler->reset();
    tracker.reset();
    level = kSilentLevelDb;
}

bool Band::process (const SubBlock& block, const BandSettings& settings, const std::array<float*, 2>& output) noexcept
{
    const int len = block.length;
    const int nch = block.numChannels;
    if (nch == 1)
        signal.clear (1, 0, len); // a stereo band always runs; mono leaves its right channel silent

    const float g1 = bandDriveGain (block.driveDb, settings.amountPercent);
    const float o1 = settings.active ? 1.0f : 0.0f;

    // Up-sample, shape one phase at a time, down-sample.
    float* const* bandChannels = signal.getArrayOfWritePointers();
    oversampler->processUp (bandChannels, 2, len);

    const int numOversampled = FourTimesOversampler::kFactor * len;
    const float scale = 1.0f / (float) numOversampled;
    BandLoop loop;
    loop.numSamples = numOversampled / 2;
    loop.rampStride = 2;
    loop.type = settings.type;
    loop.g0 = driveGain;
    loop.gStep = (g1 - driveGain) * scale;
    loop.o0 = onGain;
    loop.oStep = (o1 - onGain) * scale;
    loop.m0 = block.mixStart;
    loop.mStep = (block.mixTarget - block.mixStart) * scale;
    loop.k0 = block.keepStart;
    loop.kStep = (block.keepTarget - block.keepStart) * scale;
    loop.match = block.match;
    loop.matchGain = tracker.matchGain;
    loop.harmonicsScale = 1.0f / (float) nch;

    BandSums sums;
    for (int c = 0; c < nch; ++c)
    {
        const auto phases = oversampler->getOversampled (c);
        for (int phase = 0; phase < 2; ++phase)
        {
            loop.samples = phase == 0 ? phases.even : phases.odd;
            loop.rampStart = 1 + phase;
            loop.harmonics = block.harmonics.even == nullptr ? nullptr : (phase == 0 ? block.harmonics.even : block.harmonics.odd);
            runBandLoop (loop, sums);
        }
    }
    oversampler->processDown (bandChannels, 2, len);
    driveGain = g1;
    onGain = o1;

    tracker.update (sums, numOversampled * nch, len);
    level = tracker.levelDb (settings.active);

    addToOutput (block, ! block.anySolo || settings.soloed ? 1.0f : 0.0f, output);

    return std::isfinite (sums.dry) && std::isfinite (sums.shaped) && std::isfinite (sums.added) && tracker.isFinite();
}

void Band::addToOutput (const SubBlock& block, float soloTarget, const std::array<float*, 2>& output) noexcept
{
    const int len = block.length;
    const float s0 = soloGain;
    const float soloStep = (soloTarget - s0) / (float) len;
    for (int c = 0; c < block.numChannels; ++c)
    {
        float* out = output[(size_t) c];
        const float* in = signal.getReadPointer (c);
        if (soloStep == 0.0f) // the same values as the ramp, without it
            for (int i = 0; i < len; ++i)
                out[i] += s0 * in[i];
        else
            for (int i = 0; i < len; ++i)
                out[i] += (s0 + soloStep * (float) i) * in[i];
    }
    soloGain = soloTarget;
}
} // namespace vuruvidad
