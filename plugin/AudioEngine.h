#pragma once

#include "plugin/EngineSettings.h"
#include "plugin/dsp/Band.h"
#include "plugin/dsp/EditorTaps.h"
#include "plugin/dsp/HostBypass.h"
#include "plugin/dsp/ModulationRouting.h"
#include "plugin/dsp/ModulationSources.h"
#include "plugin/dsp/OversamplingSwitch.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace vuruvidad
{
// The sound: a three-band Linkwitz-Riley split, oversampled (4, 8 or 16 times) harmonic
// generators per band, the mix, delta and the host's bypass, playing by plain settings (one value
// a block, from the processor or a test) at a sample rate of its own. Its one output besides the
// audio is the taps the editor reads, when it is given them (none: it runs headless). The stages
// live in Band and plugin/dsp/; this wires them together. prepare() on the host's preparing
// thread, process() on the audio thread; the getters say who writes what they read. Threads:
// plugin/state/README.md.
class AudioEngine
{
public:
    static constexpr int kNumBands = EditorTaps::kNumBands;
    static constexpr int kMinBlockSize = 16;
    // Longer host blocks run in sub-blocks of this many samples, so that the match gain moves
    // in the same steps whatever the host's block size.
    static constexpr int kMaxSubBlock = 512;

    // Until prepared, the engine counts on the default oversampling (its latency is asked for
    // before the first prepare).
    explicit AudioEngine (EditorTaps* editorTaps = nullptr) : taps (editorTaps) { playingLatency.store (latencyOf (0)); }

    // Sizes everything for blocks of up to `samplesPerBlock` (any rate; a bad one counts as
    // 48 kHz) and starts at `settings`, with no glide.
    void prepare (double sampleRate, int samplesPerBlock, const EngineSettings& settings);
    // Plays the block by `settings`, gliding from the last ones, its modulation following the
    // host's transport as it stands at the block's first sample. Nothing allocated, no lock:
    // channels beyond two are cleared. Unprepared, the audio passes.
    void process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings,
                  const modulation::Transport& transport = {}) noexcept;

    // While modulation runs, the controls move in straight lines between control steps: as long
    // as the longest, halved (down to the shortest) until the slots' moves (shares of their
    // targets' ranges) bend from that line by no more than the tolerance. A slow sine takes long
    // steps, a square's edge or a slot fading in short ones. The follower, known only once its
    // samples have passed, moves on steps of at most kFollowerStep.
    static constexpr int kLongestControlStep = 64, kShortestControlStep = 4, kFollowerStep = 32;
    static constexpr float kControlTolerance = 2.0e-4f;

    // The rate prepare() settled on.
    double sampleRate() const noexcept { return rate; }
    // The latency of an oversampling choice, in samples.
    static int latencyOf (int oversamplingChoice);
    // The latency of the factor that plays now (the audio thread writes it): what hosts are told.
    int latencyOfPlayingOversampling() const noexcept { return playingLatency.load (std::memory_order_acquire); }
    // The latency the host has been told, or -1 when nobody tells one (offline renders, tests):
    // after a change of factor the audio stays silent until the host has been told its latency.
    void latencyTold (int samples) noexcept { toldLatency.store (samples, std::memory_order_release); }
    // The factor the bands run at now (the audio thread writes it; any thread reads it).
    int activeOversamplingFactor() const noexcept { return kOversamplingFactors[playingChoice.load (std::memory_order_acquire)]; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    // The forms of the DSP stages (the vectorised engine unless told otherwise); takes effect at
    // the next prepare().
    void useForms (const EngineForms& newForms) noexcept { forms = &newForms; }
    // The audio thread writes it: read it only where no block runs at the same time.
    float getMatchGain (int band) const noexcept { return bands[(size_t) band].matchGain(); }
private:
    // Where the settings put the splits at the engine's rate (the audio glides there).
    SplitFrequencies effectiveSplits() const noexcept;
    // Sets the glides' targets for the next sub-block; returns how long it may last (a glide's
    // end starts a new one).
    int beginSubBlock (int follow) noexcept;
    void processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    BandSettings bandSettings (int band) const noexcept;
    // Modulation: the glides of the host's values, so that a jump of one still glides while
    // modulation moves it; the sources at a point of the block; the settings heard next.
    void startModulation() noexcept;
    EngineSettings baseSettings() const noexcept;
    int controlStepLength (int offset, int longest) const noexcept;
    void modulateSubBlock (int offset, int len, const juce::AudioBuffer<float>& input, int nch) noexcept;
    void moveBaseGlides (int len) noexcept;
    BandOversampler& harmonicsOversampler() noexcept { return *harmonicsOversamplers[(size_t) oversamplingSwitch.active()]; }
    void recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    void useOversampling (int choice) noexcept;
    float keepTarget() const noexcept;

    EditorTaps* const taps;
    EngineSettings playing; // the settings of the block under way
    EngineSettings heard;   // what the glides move to: the settings, modulated while modulation runs
    bool modulating = false;
    modulation::Transport transport;
    std::array<modulation::Lfo, 2> lfos { modulation::Lfo (1), modulation::Lfo (2) };
    modulation::EnvelopeFollower follower;
    std::array<Glide, modulation::kNumTargets> baseGlides;
    modulation::SmoothedSlots slots;
    modulation::Shares lastShares {}; // where the last control step ended
    modulation::SourceValues lastSources {};
    double rate = 48000.0;

    int maxBlockSize = 512;
    int subBlockLimit = 512;
    const EngineForms* forms = &vectorEngine();

    // Built in prepare().
    std::unique_ptr<ThreeBandSplitter> splitter;
    std::array<Band, kNumBands> bands;
    std::array<std::unique_ptr<BandOversampler>, kNumOversamplingChoices> harmonicsOversamplers; // down-sampling only
    OversamplingSwitch oversamplingSwitch;
    juce::AudioBuffer<float> harmonicsBuffer;
    Glide mix, keep; // the mix, and how much of the unshaped bands is kept (see keepTarget)
    HostBypass hostBypass;
    HostBypass::Engine engineState = HostBypass::Engine::runs;
    std::atomic<int> playingChoice { 0 }, playingLatency { 0 }, toldLatency { -1 };
};
} // namespace vuruvidad
