#include "Comparison.h"

#include <cmath>

namespace vuruvidad
{
Comparison::Comparison (juce::AudioProcessorValueTreeState& tree, PresetManager& presetManager)
    : parameters (tree), presets (presetManager), other (now())
{
}

void Comparison::select (int slot)
{
    if (slot == activeSlot || (slot != A && slot != B))
        return;
    const auto leaving = now();
    setParameters (parameters, other.values, [] (size_t i) { return ! presetLeavesAlone (i); });
    presets.restore (other.preset);
    other = leaving;
    activeSlot = slot;
    if (onChange)
        onChange();
}

void Comparison::copyToOther()
{
    other = now();
    if (onChange)
        onChange();
}

bool Comparison::slotsDiffer() const
{
    const auto values = currentValues (parameters);
    for (size_t i = 0; i < values.size(); ++i)
        if (! presetLeavesAlone (i) && values[i] != other.values[i])
            return true;
    return false;
}

Comparison::Note Comparison::note() const
{
    Note note;
    note.saved = true;
    note.active = activeSlot;
    note.values = other.values;
    note.preset.saved = true;
    note.preset.name = other.preset.preset.name;
    // Whether the waiting slot differs from its preset, as PresetManager measures the live one.
    note.preset.modified = ! other.preset.reference.has_value();
    if (other.preset.reference.has_value())
        for (size_t i = 0; i < other.values.size(); ++i)
        {
            const auto& range = parameters.getParameter (ids::all[i])->getNormalisableRange();
            if (! presetLeavesAlone (i) && std::abs (other.values[i] - (*other.preset.reference)[i]) > 1.0e-5f * (range.end - range.start))
                note.preset.modified = true;
        }
    return note;
}

void Comparison::reconcile (const Note& note)
{
    activeSlot = note.saved && note.active == B ? B : A;
    if (! note.saved)
    {
        other = now();
    }
    else
    {
        other.values = note.values;
        other.preset = presets.loadedFromNote (note.preset);
        if (! note.preset.modified)
            other.preset.reference = note.values; // the slot holds its preset's values
    }
    if (onChange && juce::MessageManager::existsAndIsCurrentThread())
        onChange();
}
} // namespace vuruvidad
