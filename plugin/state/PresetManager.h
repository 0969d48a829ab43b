#pragma once

#include "Presets.h"
#include "SessionState.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace vuruvidad
{
// Everything about presets in one place: the factory bank (also the host's program list), the
// user's library, and the preset the settings came from with whether they still match it.
// Loading, storing, renaming and deleting keep every rule here; views only ask and show.
// Which thread may call what: plugin/state/README.md.
class PresetManager : private juce::AudioProcessorParameter::Listener
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& tree, PresetLibrary library = PresetLibrary());
    ~PresetManager() override;

    // Told on the message thread when the loaded preset's name or its modified mark changes: at
    // once for a preset loaded, stored or restored there, and for changes made anywhere else (the
    // host's automation, programs and sessions) at the next pollModified(), which the processor's
    // tick and an open editor's timer call. The audio thread only raises a flag.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void loadedPresetChanged() = 0;
    };
    void addListener (Listener* listener) { listeners.add (listener); }
    void pollModified();
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Called after a preset's values (or earlier ones, for undo and A/B) replaced the settings.
    std::function<void()> onSettingsReplaced;

    // The loaded preset and the values it is measured against (none: reads as modified
    // whatever the values, for a preset that is gone). Copyable, for A/B and undo.
    struct Loaded
    {
        Preset preset;
        std::optional<PresetValues> reference;
    };

    //==============================================================================
    const std::vector<Preset>& factoryBank() const noexcept { return bank; }
    const PresetLibrary& library() const noexcept { return userLibrary; }
    // Tests and the render tool may point the library elsewhere.
    void setLibraryFolder (const juce::File& folder) { userLibrary = PresetLibrary (folder); }

    // The factory presets, then the user's: the menu's order and the arrows'.
    std::vector<Preset> list() const { return allPresets (parameters, userLibrary); }
    // Where the loaded preset stands in such a list, or -1.
    int indexOfLoaded (const std::vector<Preset>& presets) const;

    // Sets every parameter the preset changes (all but presetLeavesAlone).
    void apply (const Preset& preset, Edit edit = Edit::user);

    // Whole-settings changes (a preset or program, an A/B switch, an undo step, a session) run
    // one at a time, whatever their threads: the last one to start wins every value.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> replacingSettings() const { return std::unique_lock (replacing); }
    // The next (1) or previous (-1) preset in the list, wrapping at both ends.
    void step (int direction);

    // The host's programs: the factory bank. The current one is the loaded factory preset
    // ("Default" while a user preset is loaded).
    int numPrograms() const noexcept { return (int) bank.size(); }
    int currentProgram() const;
    juce::String programName (int index) const;
    // A program the host picks, as the host's own change.
    void selectProgram (int index);

    //==============================================================================
    // Stores the current settings as a user preset, which becomes the loaded one.
    PresetOutcome saveAs (const juce::String& name);
    // Renames the loaded user preset; what is modified stays modified.
    PresetOutcome renameLoaded (const juce::String& newName);
    // Deletes the loaded user preset's file; the settings stay, measured against "Default".
    PresetOutcome deleteLoaded();

    //==============================================================================
    // The loaded preset. Any thread but the audio thread.
    Loaded loaded() const;
    juce::String loadedName() const;
    // True when a parameter a preset sets differs from the loaded preset.
    bool isModified() const;
    // Whether these values differ from a loaded preset in a parameter a preset sets.
    static bool differsFromLoaded (const juce::AudioProcessorValueTreeState& tree, const PresetValues& values, const Loaded& preset);
    // Puts back a loaded preset from before (undo, A/B); no parameter changes.
    void restore (const Loaded& earlier);

    // What a session remembers of it, and reconciling that after a session load. A session never
    // makes the plug-in open a file it names: presets are looked up by name. Any thread.
    SessionState::PresetNote note() const;
    void reconcile (const SessionState::PresetNote& note);
    // The preset a note names, measured against its own values when it still exists.
    Loaded loadedFromNote (const SessionState::PresetNote& note) const;

private:
    void parameterValueChanged (int, float) override { valuesChanged.store (true, std::memory_order_relaxed); }
    void parameterGestureChanged (int, bool) override {}

    void setLoaded (Loaded now);
    // The loaded preset is now this one, measured against its values; no parameter changes.
    void markLoaded (const Preset& preset);
    // The values the parameters take for these: snapped to their steps, as loading leaves them.
    PresetValues heldAsParameters (const PresetValues& values) const;
    // Tells the listeners when the name or the modified mark changed since they were last told.
    void notifyIfChanged();

    juce::AudioProcessorValueTreeState& parameters;
    const std::vector<Preset> bank;
    PresetLibrary userLibrary;

    mutable std::mutex mutex; // guards current (sessions are saved and loaded on hosts' threads)
    Loaded current;
    mutable std::recursive_mutex replacing;

    std::atomic<bool> valuesChanged { true }, loadedChanged { true };
    juce::String toldName;
    bool toldModified = false;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace vuruvidad
