#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"
#include "dsp/Crossover.h"
#include "dsp/GeneratorKernel.h"
#include "dsp/Oversampler.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// VX Vuruvidad's audio engine: a three-band Linkwitz-Riley split, four-times oversampled
// harmonic generators per band, and the taps the editor reads.
class HarmonicsProcessor : public juce::AudioProcessor,
                           public juce::Timer
{
public:
    static constexpr int kNumBands = vuruvidad::ids::numBands;
    static constexpr int kRingSize = 8192;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kMinBlockSize = 16;

    // Ring elements are relaxed atomics so the editor may read while the audio thread writes.
    using TapRing = std::array<std::atomic<float>, kRingSize>;

    HarmonicsProcessor();
    ~HarmonicsProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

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

    // "bypass" is the host's bypass too: a host's bypass button then keeps the crossover,
    // the oversampling and the reported latency in the path, and glides like our own.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // Type link: keeps the three band types equal while "modelink" is "Linked".
    void timerCallback() override;
    void setBandMode (int band, int mode);

    // Applies a saved session; returns false (and changes nothing) when the block is rejected.
    bool loadState (const void* data, int sizeInBytes);

    juce::AudioProcessorValueTreeState parameters;

    // Taps for the editor: written by the audio thread, read lock-free on the message thread.
    TapRing inputRing;
    TapRing outputRing;
    TapRing harmonicsRing;
    std::atomic<int> ringWritePos { 0 };
    std::atomic<int> graphReaders { 0 };
    std::array<std::atomic<float>, kNumBands> bandLevelDb;
    std::atomic<double> currentSampleRate { 48000.0 };

    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    // Runs the bands through the per-sample scalar crossover, juce::dsp::Oversampling and the
    // per-sample scalar generators: the plain form the vectorised engine is checked and measured
    // against. Takes effect at the next prepareToPlay.
    void useReferenceDsp (bool shouldUseReference) noexcept { referenceDsp = shouldUseReference; }
    float getMatchGain (int band) const noexcept { return trackers[(size_t) band].matchGain; }
    bool modesAreCaptured() const noexcept { return modesCaptured.load(); }

private:
    struct RawParameters
    {
        std::atomic<float>* drive;
        std::atomic<float>* mode;
        std::atomic<float>* bypass;
        std::atomic<float>* modelink;
        std::atomic<float>* match;
        std::atomic<float>* mix;
        std::array<std::atomic<float>*, kNumBands> amount, bandOff, type, solo;
    };

    struct SubBlockSettings
    {
        float driveDb;
        float mixTarget;
        bool match;
        bool bypass;
        bool anySolo;
        bool withHarmonics;
        vuruvidad::OversampledPhases harmonics; // where the bands add their harmonics, with a graph open
    };

    void processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    bool processBand (int band, juce::AudioBuffer<float>& buffer, int offset, int len, int nch, const SubBlockSettings&);
    void writeHarmonics (int offset, int len);
    void recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch);
    void writeMonoToRing (TapRing& ring, const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    juce::RangedAudioParameter& typeParameter (int band) const;
    int roundedType (int band) const noexcept;
    bool isLinked() const noexcept;

    RawParameters raw {};

    int blockStartPos = 0;
    std::array<float, 256> monoScratch {}; // the taps' mono mix on its way into a ring
    int maxBlockSize = 512;

    // The engine, built in prepareToPlay: vectorised, or the reference form.
    bool referenceDsp = false;
    std::unique_ptr<vuruvidad::ThreeBandSplitter> splitter;
    std::array<std::unique_ptr<vuruvidad::FourTimesOversampler>, kNumBands> bandOversampler;
    std::unique_ptr<vuruvidad::FourTimesOversampler> harmonicsOversampler;
    void (*bandLoop) (const vuruvidad::BandLoop&, vuruvidad::BandSums&) noexcept = nullptr;
    std::array<juce::AudioBuffer<float>, kNumBands> bandBuffer;
    juce::AudioBuffer<float> harmonicsBuffer;

    std::array<float, kNumBands> driveGain { 1.0f, 1.0f, 1.0f };
    std::array<float, kNumBands> bandOnGain { 1.0f, 1.0f, 1.0f };
    std::array<float, kNumBands> soloGain { 1.0f, 1.0f, 1.0f };
    std::array<vuruvidad::BandPowerTracker, kNumBands> trackers;
    float mixGain = 1.0f;

    std::array<int, kNumBands> lastModes { 0, 0, 0 };
    bool wasLinked = true;
    std::atomic<bool> modesCaptured { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsProcessor)
};
