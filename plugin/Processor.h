#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <clap-juce-extensions/clap-juce-extensions.h>

#include "plugin/AudioEngine.h"
#include "plugin/state/Parameters.h"
#include "plugin/state/HostPrograms.h"
#include "plugin/state/MessageThreadWork.h"
#include "plugin/state/SessionState.h"
#include "plugin/state/TypeLink.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

// VX Vuruvidad as hosts see it: the parameters, programs, state and latency, around the
// AudioEngine that makes the sound; presets, A/B, undo, sessions and the type link live in
// plugin/state/, the window in plugin/editor/ (made in Entry.cpp).
// Which thread may call what: plugin/state/README.md.
namespace vuruvidad
{
// Held while a plug-in destroyed off the message thread goes down: the message manager's lock,
// so that no timer or async callback of its parts (the parameter tree's own timer among them)
// runs meanwhile. A base of the processor, so that it outlives every member. Taken only where a
// message loop dispatches (a plug-in wrapper always runs one); where none does, no callback can
// be under way either, and waiting for the lock would wait for ever.
class TeardownGuard
{
protected:
    void lockForTeardown (bool messageLoopRuns);

private:
    std::optional<juce::MessageManagerLock> lock;
};
} // namespace vuruvidad

class HarmonicsProcessor : private vuruvidad::TeardownGuard,
                           public juce::AudioProcessor,
                           public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    static constexpr int kNumBands = vuruvidad::ids::numBands;
    static_assert (kNumBands == vuruvidad::EditorTaps::kNumBands);
    static_assert (std::size (vuruvidad::choices::oversamplingNames) == vuruvidad::kNumOversamplingChoices);
    static constexpr int kRingSize = vuruvidad::EditorTaps::kRingSize;
    static constexpr int kRingMask = vuruvidad::EditorTaps::kRingMask;
    static constexpr int kMinBlockSize = vuruvidad::AudioEngine::kMinBlockSize;
    static constexpr int kMaxSubBlock = vuruvidad::AudioEngine::kMaxSubBlock;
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

    // The 100 ms tick on the message thread: the preset's modified mark, the types the link set,
    // and the latency.
    void tick();
    void setBandMode (int band, int mode) { typeLink.setBandType (band, mode); }

    // Applies a saved session; returns false (and changes nothing) when the block is rejected.
    bool loadState (const void* data, int sizeInBytes);
   #if ! VX_CLAP_UNPATCHED
    // CLAP hosts hear of a state refused (the other formats cannot say so).
    bool supportsCheckedStateLoad() const noexcept override { return true; }
    bool checkedStateLoad (const void* data, int sizeInBytes) override { return loadState (data, sizeInBytes); }
   #endif
    // A CLAP host's preset browser picks a factory preset by its program number (the load key
    // of plugin/ClapPresetDiscovery.cpp's listing), as a host's program menu does.
    bool supportsPresetLoad() const noexcept override { return true; }
    bool presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept override;

    juce::AudioProcessorValueTreeState parameters;
    // Presets (the factory bank is the host's program list), A/B and the editor's undo history.
    vuruvidad::PresetManager presets;
    vuruvidad::Comparison comparison;
    vuruvidad::UndoHistory history;
    vuruvidad::HostPrograms programs;

    // Taps for the editor: written by the audio thread, read lock-free on the message thread.
    vuruvidad::EditorTaps taps;

private:
    // The tests look inside (the engine, the message-thread work) through this.
    friend struct ProcessorInternals;

    void reportLatency();
    vuruvidad::modulation::Transport transport() const;

    // The tick, and host notifications posted to run after the host's call has returned.
    vuruvidad::MessageThreadWork messageThreadWork;

    vuruvidad::ParameterReadings readings;
    vuruvidad::SessionState session;
    vuruvidad::TypeLink typeLink;

    vuruvidad::AudioEngine engine { &taps };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsProcessor)
};
