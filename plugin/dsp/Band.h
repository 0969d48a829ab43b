#pragma once

#include "plugin/EngineSettings.h"

#include "BandDynamics.h"
#include "Crossover.h"
#include "GeneratorKernel.h"
#include "Glide.h"
#include "Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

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


// What the bands of one sub-block share.
struct SubBlock
{
    int length = 0;      // samples at the host rate
    int numChannels = 1; // of the host's audio: 1 or 2
    float mixStart = 1.0f, mixTarget = 1.0f; // the mix glides from one to the other
    float keepStart = 1.0f, keepTarget = 1.0f; // the unshaped band kept: 1, or 0 for delta listening
    OversampledPhases harmonics; // where the bands add their harmonics; null without a graph
};

// One band's settings, as the parameters give them.
struct BandSettings
{
    float driveDb = 0.0f;
    float amountPercent = 100.0f;
    GeneratorType type = triode;
    bool active = true; // not switched off
    bool audible = true; // soloed, or no band is
    int stereo = leftRight; // a StereoMode
    bool match = false;
    float levelDb = 0.0f;          // the band's output trim
    float mixPercent = 100.0f;     // the band's own dry/wet
    float dynamicsPercent = 0.0f;  // how its drive follows its envelope (see EnvelopeFollower)
};

// One band after the split: oversampled through its generator, with its drive, on/off, solo,
// Level and Mix gains gliding over fixed times (see glideTimes), its drive following its
// envelope as Dynamics says, a crossfade from one shaping path to another when its type, stereo
// mode or Match changes, its power tracker (match gain and meter level), and its solo gain on the
// way into the sum. A band that is off passes its dry band unshaped.
class Band
{
public:
    // Builds the band's stages in the engine's forms for spec (two channels, whatever the
    // host's count), an oversampler for every factor, and leaves everything clean and at
    // `now`, the oversampling at the factor of `oversamplingChoice` (see kOversamplingFactors).
    void prepare (const juce::dsp::ProcessSpec& spec, const EngineForms& engine, const BandSettings& now, int oversamplingChoice = 0);

    // Runs the band at another factor from the next sub-block, its filters starting from
    // silence (the output is silent across the change: see OversamplingSwitch).
    void useOversampling (int choice) noexcept;

    // Clears the filters and the tracker, after a non-finite value.
    void reset() noexcept;
    // Starts again from silent filters at `now`, keeping the tracker (after the host's bypass).
    void restart (const BandSettings& now) noexcept;

    // Where the splitter writes the band's two channels for the next sub-block.
    float* const* channels() noexcept { return signal.getArrayOfWritePointers(); }

    // Takes the settings for the next sub-block; returns how many samples it may last (a
    // glide's end starts a sub-block). With `follow` > 0 the continuous controls (drive, Level,
    // Mix, Dynamics) move to the settings in a straight line over that many samples instead of
    // gliding: modulation's values, already smooth, one control step apart.
    int setTargets (const BandSettings& settings, int follow = 0) noexcept;

    // Shapes the band's sub-block and adds it to output (the sub-block's first sample of each
    // host channel). False when a value turned out non-finite.
    bool process (const SubBlock& block, const std::array<float*, 2>& output) noexcept;

    float levelDb() const noexcept { return level; }
    float matchGain() const noexcept { return tracker.matchGain; }

private:
    // What decides how the band shapes: a change of any crossfades from the old path.
    struct Path
    {
        GeneratorType type = triode;
        int stereo = leftRight;
        bool match = false;
        bool operator== (const Path& o) const noexcept { return type == o.type && stereo == o.stereo && match == o.match; }
        bool operator!= (const Path& o) const noexcept { return ! (*this == o); }
    };
    static Path pathOf (const BandSettings& s) noexcept { return { s.type, stereoModeFrom (s.stereo), s.match }; }

    void jumpTo (const BandSettings& now) noexcept;
    void addToOutput (const SubBlock& block, float s0, float s1, const std::array<float*, 2>& output) noexcept;
    // Shapes the oversampled channels (their even and odd phases) as a path says; returns how
    // many channels were shaped (the others pass as the dry path).
    int shape (const Path& path, const std::array<OversampledPhases, 2>& channels, int numChannels, const OversampledPhases& harmonics,
               BandLoop loop, BandSums& sums, bool followsEnvelope) const noexcept;
    // Follows the band's envelope over the sub-block (the channels `path` shapes) and works out
    // the drive at each point where it follows it; false when Dynamics is at zero throughout.
    bool followEnvelope (int numChannels, int length, float driveStart, float driveEnd) noexcept;
    // Draws the drive of every oversampled sample (each phase's) in straight lines between the
    // points followEnvelope set.
    void drawDriveCurves (int factor) noexcept;

    std::array<std::unique_ptr<BandOversampler>, kNumOversamplingChoices> oversamplers;
    BandOversampler* oversampler = nullptr; // the one running
    void (*runBandLoop) (const BandLoop&, BandSums&) noexcept = nullptr;
    juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> fadeCopy; // the oversampled band, shaped by the old path while a crossfade runs

    Glide drive, on, solo, levelGain, mix, dynamicsAmount;
    EnvelopeFollower follower;
    int sinceLastPoint = 0; // samples since the last point where the drive follows the envelope
    float chunkPeak = 0.0f;  // the loudest detector sample of the chunk under way
    bool followerIdle = true; // Dynamics was at zero: the follower did not run
    std::vector<int> pointAt; // host samples into the sub-block: the points, and its start and end
    std::vector<float> driveAtPoint;
    int numPoints = 0;
    juce::AudioBuffer<float> driveCurves; // the even and the odd phase's
    std::vector<float> detector;          // the rectified signal the follower reads
    bool startingUp = false; // the first sub-block after prepare: see prepare()
    float startingDrive = 1.0f, startingSolo = 1.0f;
    Path path, fadingFrom;
    float fadingFromDrive = 1.0f;
    Crossfade crossfade;
    BandPowerTracker tracker;
    float level = kSilentLevelDb;
};
} // namespace vuruvidad
