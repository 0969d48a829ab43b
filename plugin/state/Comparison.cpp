/*
 * Holds the waiting half of an A/B pair while the live parameters act as the active half. select()
 * trades the two, copyToOther() overwrites the waiting one, and note() and reconcile() carry the
 * pair through a session. Once constructed, `other` is read and written under the mutex, which is
 * held only for the copy or move itself.
 */
#include "Comparison.h"

#include <cmath>

namespace vuruvidad
{
Comparison::Comparison (juce::AudioProcessorValueTreeState& tree, PresetManager& presetManager)
    : parameters (tree), presets (presetManager)
{
    other = now();
}

void Comparison::select (int slot)
{
    // Declared outside the block so that the guards are released before announce() and onChange
    // run.
    ChangedParameters changed;
    {
        const auto oneAtATime = presets.replacingSettings();
        if (slot == activeSlot.load() || (slot != A && slot != B))
            return;
        const ScopedWholeSettingsChange wholeSettings;
        // Both sides are copied before setQuietly() overwrites the parameters, or the settings
        // being left would be lost.
        const auto leaving = now();
        const auto coming = waiting();
        changed = setQuietly (parameters, coming.values, [] (size_t i) { return ! presetLeavesAlone (i); });
        presets.restore (coming.preset);
        {
            std::lock_guard lock (mutex);
            other = leaving;
        }
        activeSlot.store (slot);
    }
    announce (parameters, changed, Edit::user);
    if (onChange)
        onChange();
}

void Comparison::copyToOther()
{
    auto copy = now();
    {
        std::lock_guard lock (mutex);
        other = std::move (copy);
    }
    if (onChange)
        onChange();
}

Comparison::Contents Comparison::waiting() const
{
    std::lock_guard lock (mutex);
    return other;
}

bool Comparison::slotsDiffer() const
{
    return valuesDiffer (parameters, currentValues (parameters), waiting().values, presetSets);
}

Comparison::Note Comparison::note() const
{
    // One copy serves all the fields below, so the values and the preset belong together.
    const auto slot = waiting();
    Note note;
    note.saved = true;
    note.active = activeSlot.load();
    note.values = slot.values;
    note.preset.saved = true;
    note.preset.name = slot.preset.preset.name;
    note.preset.modified = PresetManager::differsFromLoaded (parameters, slot.values, slot.preset);
    return note;
}

void Comparison::reconcile (const Note& note)
{
    Contents slot;
    if (! note.saved)
    {
        slot = now();
    }
    else
    {
        slot.values = note.values;
        slot.preset = presets.loadedFromNote (note.preset);
        if (! note.preset.modified)
            slot.preset.reference = note.values; // the slot holds its preset's values
    }
    {
        std::lock_guard lock (mutex);
        other = std::move (slot);
    }
    // Anything but a saved B selects A, including an unknown slot number.
    activeSlot.store (note.saved && note.active == B ? B : A);
    // On another thread the slots still change, but onChange is not called.
    if (juce::MessageManager::existsAndIsCurrentThread() && onChange)
        onChange();
}
} // namespace vuruvidad
