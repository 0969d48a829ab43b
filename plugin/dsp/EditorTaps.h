#pragma once

#include "plugin/EngineSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace vuruvidad
{
// What the editor reads of the audio: the mono input, output and added harmonics of the last
// 8192 samples, the band levels and the sample rate. Written by the audio thread, read lock-free
// on the message thread: ring elements are relaxed atomics, and the write position is published
// with release ordering once a block's samples are in.
class EditorTaps
{
public:
    static constexpr int kNumBands = 3; // Low, Mid, High, as the crossover splits them
    static constexpr int kRingSize = 8192;
    static constexpr int kRingMask = kRingSize - 1;
    using TapRing = std::array<std::atomic<float>, kRingSize>;

    EditorTaps();

    TapRing inputRing;
    TapRing outputRing;
    TapRing harmonicsRing;
    std::atomic<int> ringWritePos { 0 };
    // Open graphs: the audio thread computes the added harmonics only while there is one.
    std::atomic<int> graphReaders { 0 };
    std::array<std::atomic<float>, kNumBands> bandLevelDb;
    std::atomic<double> currentSampleRate { 48000.0 };

    // Modulation as it plays, once a block: whether it runs, the sources (LFO 1 and 2 in
    // [-1, 1], the follower in [0, 1]) and each target's value as modulated.
    std::atomic<bool> modulationRunning { false };
    std::array<std::atomic<float>, 3> modulationSources {};
    std::array<std::atomic<float>, 2> lfoPhases {}; // where each LFO stands in its cycle, 0 to 1
    std::array<std::atomic<float>, modulation::kNumTargets> modulatedValues {};

    bool graphIsOpen() const noexcept { return graphReaders.load (std::memory_order_relaxed) > 0; }

    // The audio thread, once per host block: the input before processing, the output after it,
    // and the block's added harmonics (sample offset within the block) in between.
    void writeInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void writeHarmonics (int offset, const float* added, int numSamples) noexcept;
    void writeOutputAndPublish (const juce::AudioBuffer<float>& buffer) noexcept;

    void setBandLevel (int band, float levelDb) noexcept { bandLevelDb[(size_t) band].store (levelDb, std::memory_order_relaxed); }

private:
    void writeMono (TapRing& ring, const juce::AudioBuffer<float>& buffer) noexcept;

    int blockStartPos = 0;
    // The mono mix on its way into a ring: 1 KiB, so a block goes in a few runs from L1.
    std::array<float, 256> monoScratch {};
};
} // namespace vuruvidad
