#pragma once

#include "PresetManager.h"

#include <atomic>
#include <mutex>

namespace vuruvidad
{
// A/B comparison: two complete settings slots. The active slot is what the parameters hold;
// the other waits here with the preset it came from. Which thread may call what:
// plugin/state/README.md.
class Comparison
{
public:
    enum Slot
    {
        A = 0,
        B = 1
    };

    struct Contents
    {
        PresetValues values {};
        PresetManager::Loaded preset;
    };

    Comparison (juce::AudioProcessorValueTreeState& tree, PresetManager& presets);

    int active() const noexcept { return activeSlot.load(); }
    // Makes a slot the active one: the settings go into the slot they leave, and every
    // parameter the other slot sets differently changes inside a gesture. Nothing when it is
    // already active.
    void select (int slot);
    // The settings, copied into the other slot (A→B while A is active, B→A while B is).
    void copyToOther();
    // What the waiting slot holds.
    Contents waiting() const;
    // True when the waiting slot sets any parameter differently from now.
    bool slotsDiffer() const;

    // Sessions: which slot is active and what the other holds. A session from before A/B has
    // none, and both slots then hold its settings.
    using Note = SessionState::ComparisonNote;
    Note note() const;
    void reconcile (const Note& note);

    // The active slot or the waiting one changed. Set and called on the message thread only.
    std::function<void()> onChange;

private:
    Contents now() const { return { currentValues (parameters), presets.loaded() }; }

    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presets;
    std::atomic<int> activeSlot { A };
    mutable std::mutex mutex; // guards other
    Contents other;
};
} // namespace vuruvidad
