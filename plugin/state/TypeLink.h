#pragma once

#include "Parameters.h"

#include <array>
#include <atomic>

namespace vuruvidad
{
// Keeps the three band types equal while "modelink" is "Linked". apply() is the link's tick:
// the processor's 100 ms timer calls it, and so does the editor right after switching the link
// on (so the bands align at once), the render tool after applying settings, and the tests.
// Threads: plugin/state/README.md (apply() on the message thread; recapture() from a session load on any).
class TypeLink
{
public:
    explicit TypeLink (juce::AudioProcessorValueTreeState& tree);

    void apply();

    // Sets a band's type; while linked, all three.
    void setBandType (int band, int type);

    // The next apply() takes the band types as they are (after a session load).
    void recapture() noexcept { modesCaptured.store (false); }
    bool hasCaptured() const noexcept { return modesCaptured.load(); }

private:
    int bandType (int band) const noexcept { return choiceIndex (*types[(size_t) band]); }
    bool isLinked() const noexcept { return isChosen (modelink, choices::linked); }

    std::array<juce::RangedAudioParameter*, ids::numBands> typeParameters {};
    std::array<const std::atomic<float>*, ids::numBands> types {};
    const std::atomic<float>& modelink;

    std::array<int, ids::numBands> lastModes { 0, 0, 0 };
    bool wasLinked = true;
    std::atomic<bool> modesCaptured { false };
};
} // namespace vuruvidad
