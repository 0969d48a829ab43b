#pragma once

#include "Parameters.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Presets: a named set of every parameter's value. The factory bank is built in; the user's own
// presets are small XML files (".vxpreset") in the user's preset folder.
namespace vuruvidad
{
// Every parameter's value in its own units (a choice by its index), in host order (ids::all).
using PresetValues = std::array<float, ids::numParameters>;

struct Preset
{
    juce::String name;        // as the user typed it
    juce::String description; // one line, for a factory preset
    PresetValues values {};
    juce::File file;          // a user preset's file; none for a factory preset

    bool isFactory() const { return file == juce::File(); }
};

// How a change of many values reaches the host: as the user's edits (each inside a gesture), or
// as the host's own change (a program it picked, a session it restored), which it reads back
// when told afterwards.
enum class Edit
{
    user,
    host
};

// Sets each parameter that `which` picks (by its index in ids::all) to its value here, where it
// differs. Any thread but the audio thread.
void setParameters (juce::AudioProcessorValueTreeState& tree, const PresetValues& values, const std::function<bool (size_t)>& which,
                    Edit edit = Edit::user);

// The same in two steps, for a whole-settings change: setQuietly() under the settings lock
// (PresetManager::replacingSettings), the audio hearing the new values at once and nobody told;
// announce() once the lock is released, telling the host and every listener the value each
// changed parameter holds by then (a restore that came in between wins). No lock is ever held
// while the host is called.
using ChangedParameters = std::vector<size_t>;
[[nodiscard]] ChangedParameters setQuietly (juce::AudioProcessorValueTreeState& tree, const PresetValues& values,
                                            const std::function<bool (size_t)>& which);
void announce (juce::AudioProcessorValueTreeState& tree, const ChangedParameters& changed, Edit edit);

// True while any thread applies or announces a whole-settings change (a preset, an A/B switch,
// an undo step, a session): what follows from a single edit (the type link) stays out.
bool inWholeSettingsChange() noexcept;
class ScopedWholeSettingsChange
{
public:
    ScopedWholeSettingsChange();
    ~ScopedWholeSettingsChange();
    JUCE_DECLARE_NON_COPYABLE (ScopedWholeSettingsChange)
};

// The parameters' defaults, and the values they hold now.
PresetValues defaultValues (const juce::AudioProcessorValueTreeState& tree);
PresetValues currentValues (const juce::AudioProcessorValueTreeState& tree);

// Whether two sets of values differ in a parameter `which` picks: by more than a hundred-
// thousandth of its range, so a value that went out through a host's normalised float and came
// back is the same value. Presets (modified or not), A/B (slots alike) and the undo history (a
// step or none) all measure with this.
bool valuesDiffer (const juce::AudioProcessorValueTreeState& tree, const PresetValues& a, const PresetValues& b,
                   const std::function<bool (size_t)>& which);
// The parameters a preset sets: all but presetLeavesAlone().
bool presetSets (size_t index);

// Where a parameter sits in PresetValues, or -1.
int parameterIndex (const juce::String& id);

// The built-in bank in menu order; the first is "Default", every parameter at its default.
std::vector<Preset> factoryPresets (const juce::AudioProcessorValueTreeState& tree);

// The preset file's text: the name, the product's version and every parameter by ID.
juce::String presetFileText (const juce::String& name, const PresetValues& values);

// Reads a preset file's text. Unknown IDs are ignored, a missing or unreadable value takes the
// parameter's default and every value is held inside its range. Anything that is not a preset
// fails with a one-line reason and leaves `out` untouched.
juce::Result readPresetText (const juce::String& text, const juce::AudioProcessorValueTreeState& tree, Preset& out);
juce::Result readPresetFile (const juce::File& file, const juce::AudioProcessorValueTreeState& tree, Preset& out);

// Writes a preset file at `target` (whose folder must exist) through a temporary file renamed
// over it; false when it cannot.
bool writePresetFile (const juce::File& target, const juce::String& name, const PresetValues& values);

// A display name as a file name of its own: no path separators, no "..", no control
// characters, at most kMaxFileNameLength characters, never empty.
juce::String safeFileName (const juce::String& displayName);

// Why a preset could not be stored, renamed or deleted. The editor words it (message()).
enum class PresetProblem
{
    none,
    noName,             // a preset needs a name
    factoryName,        // the factory bank has a preset of that name
    factoryPreset,      // factory presets are neither renamed nor deleted
    notInFolder,        // the file is not in the user's preset folder
    cannotCreateFolder,
    cannotWrite,        // nothing can be written to the folder
    cannotReplace,      // a preset of that name exists and cannot be replaced
    oldFileRemains,     // renamed, but the old file could not be removed
    cannotDelete
};

struct PresetOutcome
{
    PresetProblem problem = PresetProblem::none;
    juce::File file; // the file written, or the file or folder the problem concerns

    bool ok() const noexcept { return problem == PresetProblem::none; }
    // One line for the user: the reason, then ": " and the path where one applies.
    juce::String message() const;
};

// The factory bank's names and descriptions, in program order, with no parameter tree (a CLAP
// host's preset browser asks before any instance exists).
struct FactoryListing
{
    juce::String name, description;
};
std::vector<FactoryListing> factoryListing();

// True when a factory preset has this name, whatever its case: sessions and the render tool
// find presets by name, the factory bank first, so a user preset never takes one.
bool isFactoryName (const juce::String& name);

// The parameters a preset (and an A/B slot) leaves as they are, and that never make the loaded
// preset read as modified: the host's bypass, the single type of old sessions, which is
// never heard, and the oversampling (a session's choice of quality and CPU: a change of it makes
// the host re-compensate the latency, which stepping through presets must not do).
bool presetLeavesAlone (size_t parameterIndex);

// The user's presets: one ".vxpreset" file each in one folder.
class PresetLibrary
{
public:
    static constexpr int kMaxFileNameLength = 64;
    static constexpr const char* extension = ".vxpreset";

    // Linux: $XDG_DATA_HOME (or ~/.local/share)/Corvane Audio/VX Vuruvidad/Presets;
    // macOS: ~/Library/Audio/Presets/Corvane Audio/VX Vuruvidad.
    static juce::File defaultFolder();

    explicit PresetLibrary (juce::File presetFolder = defaultFolder()) : folder (std::move (presetFolder)) {}

    const juce::File& getFolder() const noexcept { return folder; }

    // The presets in the folder, by name; files that do not read are left out.
    std::vector<Preset> userPresets (const juce::AudioProcessorValueTreeState& tree) const;

    // Writes a preset through a temporary file renamed into place, so a reader (or a second
    // writer) never sees a torn file. Refuses a factory preset's name.
    PresetOutcome save (const juce::String& name, const PresetValues& values) const;
    // Gives a user preset a new name (and the file that goes with it).
    PresetOutcome rename (const Preset& preset, const juce::String& newName) const;
    PresetOutcome remove (const Preset& preset) const;

    juce::File fileFor (const juce::String& name) const { return folder.getChildFile (safeFileName (name) + extension); }

private:
    juce::File folder;
};

// The factory presets, then the user's: the order of the editor's menu and of previous/next.
std::vector<Preset> allPresets (const juce::AudioProcessorValueTreeState& tree, const PresetLibrary& library);

// A factory preset by name, else a user preset by name.
std::optional<Preset> presetNamed (const juce::String& name, const juce::AudioProcessorValueTreeState& tree,
                                   const PresetLibrary& library);

} // namespace vuruvidad
