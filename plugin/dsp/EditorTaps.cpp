/*
 * Records each audio block into rings that share one time axis. writeInput fixes the block's start
 * position, writeHarmonics and writeOutputAndPublish place their samples relative to it, and the
 * latter then advances the shared write position, so the calls must come in that order. Input and
 * output pass through writeMono, while harmonics are stored as given.
 */
#include "EditorTaps.h"

#include "Generators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vuruvidad
{
EditorTaps::EditorTaps()
{
    for (auto* ring : { &inputRing, &outputRing, &harmonicsRing })
        for (auto& v : *ring)
            v.store (0.0f, std::memory_order_relaxed);
    for (auto& level : bandLevelDb)
        level.store (kSilentLevelDb);
}

void EditorTaps::writeInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    blockStartPos = ringWritePos.load (std::memory_order_relaxed);
    writeMono (inputRing, buffer);
}

void EditorTaps::writeHarmonics (int offset, const float* added, int numSamples) noexcept
{
    // The mask wraps the index: with a block start of 8190 and offset 3, the first sample lands at
    // 8193 & 8191 = 1.
    for (int i = 0; i < numSamples; ++i)
        harmonicsRing[(size_t) ((blockStartPos + offset + i) & kRingMask)].store (added[i], std::memory_order_relaxed);
}

void EditorTaps::writeOutputAndPublish (const juce::AudioBuffer<float>& buffer) noexcept
{
    writeMono (outputRing, buffer);
    // Release ordering makes the sample stores above visible to a reader that acquires this
    // position.
    ringWritePos.store ((blockStartPos + std::max (buffer.getNumSamples(), 0)) & kRingMask, std::memory_order_release);
}

void EditorTaps::writeMono (TapRing& ring, const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The mono mix runs in vectors into a scratch; only the copy into the ring is per sample.
    for (int done = 0; done < numSamples; done += (int) monoScratch.size())
    {
        const int n = std::min (numSamples - done, (int) monoScratch.size());
        float* mono = monoScratch.data();
        // A NaN fails the comparison just as an infinity does, so both become 0.
        auto finiteOrSilent = [] (float v) { return std::abs (v) <= std::numeric_limits<float>::max() ? v : 0.0f; };
        if (numChannels > 1)
        {
            const float* left = buffer.getReadPointer (0, done);
            const float* right = buffer.getReadPointer (1, done);
            // Halving before adding keeps two large finite samples from overflowing.
            for (int i = 0; i < n; ++i)
                mono[i] = finiteOrSilent (0.5f * left[i] + 0.5f * right[i]);
        }
        else if (numChannels == 1)
        {
            const float* left = buffer.getReadPointer (0, done);
            for (int i = 0; i < n; ++i)
                mono[i] = finiteOrSilent (left[i]);
        }
        else
        {
            std::fill_n (mono, n, 0.0f);
        }

        const int start = (blockStartPos + done) & kRingMask;
        // With start 8100 and n 256, 92 samples fit before the end and the other 164 go to indices
        // 0 to 163.
        const int beforeWrap = std::min (n, kRingSize - start);
        for (int i = 0; i < beforeWrap; ++i)
            ring[(size_t) (start + i)].store (mono[i], std::memory_order_relaxed);
        for (int i = beforeWrap; i < n; ++i)
            ring[(size_t) (i - beforeWrap)].store (mono[i], std::memory_order_relaxed);
    }
}
} // namespace vuruvidad
