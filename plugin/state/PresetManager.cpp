/*
 * Keeps one record of the preset the settings came from, together with the values they are
 * measured against, and tells listeners when its name or modified mark changes. Loading, saving,
 * renaming, deleting and session restores all end in setLoaded, which swaps the record under a
 * mutex and raises a flag. Parameter changes raise a second flag. On the message thread setLoaded
 * notifies at once; otherwise the flags wait for pollModified, which compares the current values
 * with the record.
 */
#include "PresetManager.h"

#include <cmath>

namespace vuruvidad
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree, PresetLibrary library)
    : parameters (tree), bank (factoryPresets (tree)), userLibrary (std::move (library))
{
    for (auto* id : ids::all)
        parameters.getParameter (id)->addListener (this);
    // Sets no parameter; it needs a factory bank with at least one preset, as deleteLoaded and
    // loadedFromNote do.
    markLoaded (bank.front());
}

// No timer of its own: hosts may destroy the plug-in on a thread other than its message thread,
// where a timer's callback could still be running.
PresetManager::~PresetManager()
{
    for (auto* id : ids::all)
        parameters.getParameter (id)->removeListener (this);
}

//==============================================================================
int PresetManager::indexOfLoaded (const std::vector<Preset>& presets) const
{
    const auto now = loaded();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Factory presets match by name and user presets by file, so a user preset that shares a
        // factory name is not mistaken for it.
        const bool same = now.preset.isFactory() ? presets[i].isFactory() && presets[i].name == now.preset.name
                                                 : presets[i].file == now.preset.file;
        if (same)
            return (int) i;
    }
    return -1;
}

void PresetManager::apply (const Preset& preset, Edit edit)
{
    ChangedParameters changed;
    {
        // Declared first, so it is released last: values, loaded record and callback change as one
        // step against other whole-settings changes.
        const auto oneAtATime = replacingSettings();
        const ScopedWholeSettingsChange wholeSettings;
        changed = setQuietly (parameters, preset.values, [] (size_t i) { return ! presetLeavesAlone (i); });
        // The reference is read back from the parameters after the write, not taken from the
        // preset, so rounding to a parameter's steps does not make a fresh load read as modified.
        setLoaded ({ preset, currentValues (parameters) });
        if (onSettingsReplaced)
            onSettingsReplaced();
    }
    // Comes after the block so that the lock taken there is already released when the changes are
    // announced.
    announce (parameters, changed, edit);
}

void PresetManager::step (int direction)
{
    const auto presets = list();
    const int n = (int) presets.size();
    const int at = indexOfLoaded (presets);
    // The second modulo wraps negative results: with 10 presets, stepping back from 0 gives -1 %
    // 10 = -1, then 9. When the loaded preset is not in the list, forward starts at the first and
    // backward at the last.
    const int next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
    apply (presets[(size_t) next]);
}

int PresetManager::currentProgram() const
{
    const auto now = loaded();
    if (! now.preset.isFactory())
        return 0;
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == now.preset.name)
            return (int) i;
    return 0;
}

juce::String PresetManager::programName (int index) const
{
    return index >= 0 && index < numPrograms() ? bank[(size_t) index].name : juce::String();
}

void PresetManager::selectProgram (int index)
{
    if (index >= 0 && index < numPrograms())
        apply (bank[(size_t) index], Edit::host);
}

//==============================================================================
PresetOutcome PresetManager::saveAs (const juce::String& name)
{
    // Taken once, so the stored file and the reference share the same values; a parameter moved
    // during the save then reads as modified.
    const auto values = currentValues (parameters);
    auto outcome = userLibrary.save (name, values);
    if (outcome.ok())
    {
        Preset stored;
        stored.name = name;
        stored.values = values;
        stored.file = outcome.file;
        markLoaded (stored);
    }
    return outcome;
}

PresetOutcome PresetManager::renameLoaded (const juce::String& newName)
{
    const auto presets = list();
    const int at = indexOfLoaded (presets);
    // A user preset that is no longer in the list gets this same answer.
    if (at < 0 || presets[(size_t) at].isFactory())
        return { PresetProblem::factoryPreset, {} };
    const auto& preset = presets[(size_t) at];
    auto outcome = userLibrary.rename (preset, newName);
    if (outcome.ok())
    {
        // Only name and file are replaced; keeping the old reference is what preserves the
        // modified state.
        auto now = loaded();
        now.preset.name = newName;
        now.preset.file = outcome.file;
        setLoaded (std::move (now));
    }
    return outcome;
}

PresetOutcome PresetManager::deleteLoaded()
{
    const auto presets = list();
    const int at = indexOfLoaded (presets);
    if (at < 0 || presets[(size_t) at].isFactory())
        return { PresetProblem::factoryPreset, {} };
    auto outcome = userLibrary.remove (presets[(size_t) at]);
    if (outcome.ok())
        markLoaded (bank.front());
    return outcome;
}

//==============================================================================
PresetManager::Loaded PresetManager::loaded() const
{
    std::lock_guard lock (mutex);
    return current;
}

juce::String PresetManager::loadedName() const
{
    std::lock_guard lock (mutex);
    return current.preset.name;
}

bool PresetManager::isModified() const
{
    return differsFromLoaded (parameters, currentValues (parameters), loaded());
}

bool PresetManager::differsFromLoaded (const juce::AudioProcessorValueTreeState& tree, const PresetValues& values, const Loaded& preset)
{
    // The missing reference is tested first, since the right side dereferences it.
    return ! preset.reference.has_value() || valuesDiffer (tree, values, *preset.reference, presetSets);
}

void PresetManager::restore (const Loaded& earlier)
{
    setLoaded (earlier);
    if (onSettingsReplaced)
        onSettingsReplaced();
}

SessionState::PresetNote PresetManager::note() const
{
    SessionState::PresetNote note;
    note.name = loadedName();
    note.modified = isModified();
    note.saved = true;
    return note;
}

PresetManager::Loaded PresetManager::loadedFromNote (const SessionState::PresetNote& note) const
{
    if (! note.saved)
        return { bank.front(), heldAsParameters (bank.front().values) }; // from before presets: "Default"

    const auto named = presetNamed (note.name, parameters, userLibrary);
    if (named.has_value())
        return { *named, heldAsParameters (named->values) };
    Preset gone;
    gone.name = note.name;
    return { gone, std::nullopt };
}

void PresetManager::reconcile (const SessionState::PresetNote& note)
{
    // Expects the parameters to hold the session's values already, because they become the
    // reference. A preset edited or deleted since the session was saved therefore still reads as
    // unmodified.
    if (note.saved && ! note.modified)
    {
        // The session holds the preset's values, whatever the preset says today.
        auto known = loadedFromNote (note);
        known.preset.name = note.name;
        known.reference = currentValues (parameters);
        setLoaded (std::move (known));
        return;
    }
    setLoaded (loadedFromNote (note));
}

//==============================================================================
void PresetManager::setLoaded (Loaded now)
{
    {
        // The lock must end before notifyIfChanged, which locks this non-recursive mutex again
        // through loadedName and isModified.
        std::lock_guard lock (mutex);
        current = std::move (now);
    }
    loadedChanged.store (true);
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyIfChanged();
}

void PresetManager::markLoaded (const Preset& preset)
{
    setLoaded ({ preset, heldAsParameters (preset.values) });
}

PresetValues PresetManager::heldAsParameters (const PresetValues& values) const
{
    PresetValues held {};
    for (size_t i = 0; i < held.size(); ++i)
    {
        const auto* p = parameters.getParameter (ids::all[i]);
        // The round trip through the 0 to 1 range applies the parameter's own rounding: with a
        // step of 0.1, a stored 0.34 would be held as 0.3.
        held[i] = p->convertFrom0to1 (p->convertTo0to1 (values[i]));
    }
    return held;
}

void PresetManager::pollModified()
{
    if (valuesChanged.load (std::memory_order_relaxed) || loadedChanged.load())
        notifyIfChanged();
}

void PresetManager::notifyIfChanged()
{
    // Both flags are cleared before the state is read, so a change arriving during the comparison
    // raises its flag again and is caught by the next poll.
    valuesChanged.store (false, std::memory_order_relaxed);
    loadedChanged.store (false);
    const auto name = loadedName();
    const bool modified = isModified();
    // Turning a knob on an unmodified preset notifies once; further turns leave name and mark as
    // last told and stop here.
    if (name == toldName && modified == toldModified)
        return;
    toldName = name;
    toldModified = modified;
    listeners.call ([] (Listener& l) { l.loadedPresetChanged(); });
}
} // namespace vuruvidad
