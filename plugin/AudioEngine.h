#pragma once

#include "plugin/dsp/Band.h"
#include "plugin/dsp/EditorTaps.h"
#include "plugin/dsp/HostBypass.h"
#include "plugin/dsp/OversamplingSwitch.h"
#include "plugin/state/Parameters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace vuruvidad
{
// The sound: a three-band Linkwitz-Riley split, oversampled (4, 8 or 16 times) harmonic
// generators per band, the mix, delta and the host's bypass, reading the parameters for each
// sub-block and filling the taps the editor reads. The stages live in Band and plugin/dsp/;
// this wires them together. prepare() on the host's preparing thread, process() on the audio
// thread; the getters say who writes what they read. Threads: plugin/state/README.md.
class AudioEngine
{
public:
    static constexpr int kNumBands = EditorTaps::kNumBands;
    static constexpr int kMinBlockSize = 16;
    // Longer host blocks run in sub-blocks of this many samples, so that the match gain moves
    // in the same steps whatever the host's block size.
    static constexpr int kMaxSubBlock = 512;

    AudioEngine (const ParameterReadings& parameterReadings, EditorTaps& editorTaps) : readings (parameterReadings), taps (editorTaps)
    {
        playingChoice.store (readings.oversamplingChoice()); // what prepare() will play
        playingLatency.store (latencyOfChosenOversampling());
    }

    // Sizes everything for blocks of up to `samplesPerBlock` (any rate; a bad one counts as 48 kHz).
    void prepare (double sampleRate, int samplesPerBlock);
    // Nothing allocated, no lock: channels beyond two are cleared. Unprepared, the audio passes.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // The latency of an oversampling choice, and of the one the parameter asks for, in samples.
    static int latencyOf (int oversamplingChoice);
    int latencyOfChosenOversampling() const { return latencyOf (readings.oversamplingChoice()); }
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
    // Where the parameters put the splits at the current sample rate (the audio glides there).
    SplitFrequencies effectiveSplits() const noexcept;

private:
    // Reads the parameters for the next sub-block; returns how long it may last (a glide's end
    // starts a new one).
    int beginSubBlock() noexcept;
    void processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    BandSettings bandSettings (int band) const noexcept;
    BandOversampler& harmonicsOversampler() noexcept { return *harmonicsOversamplers[(size_t) oversamplingSwitch.active()]; }
    void recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    void useOversampling (int choice) noexcept;
    float keepTarget() const noexcept;

    const ParameterReadings& readings;
    EditorTaps& taps;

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
