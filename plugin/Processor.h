#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "plugin/dsp/Band.h"
#include "plugin/dsp/EditorTaps.h"
#include "plugin/dsp/HostBypass.h"
#include "plugin/dsp/OversamplingSwitch.h"
#include "plugin/state/Parameters.h"
#include "plugin/state/HostPrograms.h"
#include "plugin/state/MessageThreadWork.h"
#include "plugin/state/SessionState.h"
#include "plugin/state/TypeLink.h"

#include <array>
#include <atomic>
#include <memory>

// VX Vuruvidad's audio engine: a three-band Linkwitz-Riley split, oversampled (4, 8 or 16 times)
// harmonic generators per band, and the taps the editor reads. It wires the stages together and
// reads the parameters; the stages live in Band, plugin/dsp/, EditorTaps, SessionState and
// TypeLink.
// Which thread may call what: plugin/state/README.md.
class HarmonicsProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kNumBands = vuruvidad::ids::numBands;
    static_assert (kNumBands == vuruvidad::EditorTaps::kNumBands);
    static_assert (std::size (vuruvidad::choices::oversamplingNames) == vuruvidad::kNumOversamplingChoices);
    static constexpr int kRingSize = vuruvidad::EditorTaps::kRingSize;
    static constexpr int kRingMask = vuruvidad::EditorTaps::kRingMask;
    static constexpr int kMinBlockSize = 16;
    // Longer host blocks run in sub-blocks of this many samples, so that the match gain moves
    // in the same steps whatever the host's block size.
    static constexpr int kMaxSubBlock = 512;
    using TapRing = vuruvidad::EditorTaps::TapRing;

    HarmonicsProcessor();
    ~HarmonicsProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout() { return vuruvidad::createParameterLayout(); }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // "bypass" is the host's bypass too: the output crossfades to the dry signal, delayed by the
    // reported latency, and the engine stops until it is switched back (see HostBypass).
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // The 100 ms tick on the message thread: the type link (see TypeLink), the preset's modified
    // mark, and the latency of the oversampling chosen.
    void tick();
    // The latency of the oversampling the parameter asks for (the audio follows across a short
    // silent switch), in samples: what prepareToPlay reports, and the tick once it changes.
    int latencyOfChosenOversampling() const;
    // The factor the bands run at now.
    int activeOversamplingFactor() const noexcept { return vuruvidad::kOversamplingFactors[oversamplingSwitch.active()]; }
    void setBandMode (int band, int mode) { typeLink.setBandType (band, mode); }
    vuruvidad::TypeLink& getTypeLink() noexcept { return typeLink; }
    bool modesAreCaptured() const noexcept { return typeLink.hasCaptured(); }

    // Applies a saved session; returns false (and changes nothing) when the block is rejected.
    bool loadState (const void* data, int sizeInBytes);

    juce::AudioProcessorValueTreeState parameters;
    // Presets (the factory bank is the host's program list), A/B and the editor's undo history.
    vuruvidad::PresetManager presets;
    vuruvidad::Comparison comparison;
    vuruvidad::UndoHistory history;
    vuruvidad::HostPrograms programs;
    // The tick, and host notifications posted to run after the host's call has returned.
    vuruvidad::MessageThreadWork messageThreadWork;

    // Taps for the editor: written by the audio thread, read lock-free on the message thread.
    vuruvidad::EditorTaps taps;
    TapRing& inputRing = taps.inputRing;
    TapRing& outputRing = taps.outputRing;
    TapRing& harmonicsRing = taps.harmonicsRing;
    std::atomic<int>& ringWritePos = taps.ringWritePos;
    std::atomic<int>& graphReaders = taps.graphReaders;
    std::array<std::atomic<float>, kNumBands>& bandLevelDb = taps.bandLevelDb;
    std::atomic<double>& currentSampleRate = taps.currentSampleRate;

    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    // The forms of the DSP stages (the vectorised engine unless told otherwise); takes effect at
    // the next prepareToPlay.
    void useEngine (const vuruvidad::EngineForms& forms) noexcept { engine = &forms; }
    float getMatchGain (int band) const noexcept { return bands[(size_t) band].matchGain(); }

    // Where the parameters put the splits at the current sample rate (the audio glides there).
    vuruvidad::SplitFrequencies effectiveSplits() const noexcept;

private:
    // Reads the parameters for the next sub-block; returns how long it may last (a glide's end
    // starts a new one).
    int beginSubBlock() noexcept;
    void processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    vuruvidad::BandSettings bandSettings (int band) const noexcept;
    vuruvidad::BandOversampler& harmonicsOversampler() noexcept { return *harmonicsOversamplers[(size_t) oversamplingSwitch.active()]; }
    void recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    void useOversampling (int choice) noexcept;

    vuruvidad::ParameterReadings readings;
    vuruvidad::SessionState session;
    vuruvidad::TypeLink typeLink;

    int maxBlockSize = 512;
    int subBlockLimit = 512;
    const vuruvidad::EngineForms* engine = &vuruvidad::vectorEngine();

    // Built in prepareToPlay.
    std::unique_ptr<vuruvidad::ThreeBandSplitter> splitter;
    std::array<vuruvidad::Band, kNumBands> bands;
    std::array<std::unique_ptr<vuruvidad::BandOversampler>, vuruvidad::kNumOversamplingChoices> harmonicsOversamplers; // down-sampling only
    vuruvidad::OversamplingSwitch oversamplingSwitch;
    juce::AudioBuffer<float> harmonicsBuffer;
    vuruvidad::Glide mix, keep; // the mix, and how much of the unshaped bands is kept (see keepTarget)
    vuruvidad::HostBypass hostBypass;
    vuruvidad::HostBypass::Engine engineState = vuruvidad::HostBypass::Engine::runs;

    float keepTarget() const noexcept;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsProcessor)
};
