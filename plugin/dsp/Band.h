#pragma once

#include "Crossover.h"
#include "GeneratorKernel.h"
#include "Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace vuruvidad
{
// The forms of the DSP stages a processor builds when it prepares: the vectorised engine that
// ships, or the reference engine that the tests and the benchmark measure it against.
struct EngineForms
{
    std::unique_ptr<ThreeBandSplitter> (*makeSplitter)();
    std::unique_ptr<BandOversampler> (*makeOversampler) (int factor);
    void (*runBandLoop) (const BandLoop&, BandSums&) noexcept;
};

const EngineForms& vectorEngine();

// What of the stereo image a band shapes (the choice indices of its "Stereo" parameter).
enum StereoMode
{
    leftRight = 0, // left and right, each
    midOnly = 1,   // the mid, (L + R) / 2; the side passes dry
    sideOnly = 2,  // the side, (L - R) / 2; the mid passes dry
    midAndSide = 3 // the mid and the side, each
};

// What the bands of one sub-block share.
struct SubBlock
{
    int length = 0;      // samples at the host rate
    int numChannels = 1; // of the host's audio: 1 or 2
    float driveDb = 0.0f;
    float mixStart = 1.0f, mixTarget = 1.0f; // the mix glides from one to the other
    float keepStart = 1.0f, keepTarget = 1.0f; // the unshaped band kept: 1, or 0 for delta listening
    bool match = false;
    bool anySolo = false;
    OversampledPhases harmonics; // where the bands add their harmonics; null without a graph
};

// One band's settings for a sub-block.
struct BandSettings
{
    float amountPercent = 100.0f;
    GeneratorType type = triode;
    bool active = true; // neither switched off nor bypassed
    bool soloed = false;
    int stereo = leftRight; // a StereoMode
};

// One band after the split: four times oversampled through its generator with gliding drive,
// on/off and mix gains, its power tracker (match gain and meter level), and its solo gain on
// the way into the sum. Every gain glides linearly across a sub-block from where the last one
// ended.
class Band
{
public:
    // Builds the band's stages in the engine's forms for spec (two channels, whatever the
    // host's count), an oversampler for every factor, and leaves everything clean; the on gain
    // starts where `active` puts it, the stereo mode at `stereoModeNow` and the oversampling at
    // the factor of `oversamplingChoice` (see kOversamplingFactors).
    void prepare (const juce::dsp::ProcessSpec& spec, const EngineForms& engine, bool active, int stereoModeNow = leftRight,
                  int oversamplingChoice = 0);

    // Runs the band at another factor from the next sub-block, its filters starting from
    // silence (the output is silent across the change: see OversamplingSwitch).
    void useOversampling (int choice) noexcept;

    // Clears the filters and the tracker (the gains carry on), after a non-finite value.
    void reset() noexcept;

    // Where the splitter writes the band's two channels for the next sub-block.
    float* const* channels() noexcept { return signal.getArrayOfWritePointers(); }

    // Shapes the band's sub-block and adds it to output (the sub-block's first sample of each
    // host channel). False when a value turned out non-finite.
    bool process (const SubBlock& block, const BandSettings& settings, const std::array<float*, 2>& output) noexcept;

    float getLatencyInSamples() const noexcept { return oversampler->getLatencyInSamples(); }
    int oversamplingFactor() const noexcept { return oversampler->factor(); }
    float levelDb() const noexcept { return level; }
    float matchGain() const noexcept { return tracker.matchGain; }

private:
    void addToOutput (const SubBlock& block, float soloTarget, const std::array<float*, 2>& output) noexcept;
    // Shapes the oversampled channels (their even and odd phases) as a stereo mode says; returns
    // how many channels were shaped (the others pass as the dry path).
    int shape (int mode, const std::array<OversampledPhases, 2>& channels, int numChannels, const OversampledPhases& harmonics,
               BandLoop loop, BandSums& sums) const noexcept;

    std::array<std::unique_ptr<BandOversampler>, kNumOversamplingChoices> oversamplers;
    BandOversampler* oversampler = nullptr; // the one running
    void (*runBandLoop) (const BandLoop&, BandSums&) noexcept = nullptr;
    juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> glide; // a copy of the oversampled band while the stereo mode changes
    int stereoMode = leftRight;     // the mode the last sub-block ended in

    // Each gain as the last sub-block left it.
    float driveGain = 1.0f, onGain = 1.0f, soloGain = 1.0f;
    BandPowerTracker tracker;
    float level = kSilentLevelDb;
};
} // namespace vuruvidad
