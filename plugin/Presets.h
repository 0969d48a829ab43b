#pragma once

#include "Parameters.h"

#include <array>
#include <mutex>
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
    juce::String description; // one line; factory presets
    PresetValues values {};
    juce::File file;          // a user preset's file; none for a factory preset

    bool isFactory() const { return file == juce::File(); }
};

// The parameters' defaults, and the values they hold now.
PresetValues defaultValues (const juce::AudioProcessorValueTreeState& tree);
PresetValues currentValues (const juce::AudioProcessorValueTreeState& tree);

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
    // writer) never sees a torn file. `written` receives the file on success.
    juce::Result save (const juce::String& name, const PresetValues& values, juce::File* written = nullptr) const;
    // Gives a user preset a new name (and the file that goes with it).
    juce::Result rename (const Preset& preset, const juce::String& newName, juce::File* written = nullptr) const;
    juce::Result remove (const Preset& preset) const;

    juce::File fileFor (const juce::String& name) const { return folder.getChildFile (safeFileName (name) + extension); }

private:
    juce::File folder;
};

// The factory presets, then the user's: the order of the editor's menu and of previous/next.
std::vector<Preset> allPresets (const juce::AudioProcessorValueTreeState& tree, const PresetLibrary& library);

// The preset the settings came from, and whether they still match it: the editor's preset bar
// and the session read it. Any thread but the audio thread.
class LoadedPreset
{
public:
    // `applied`: the parameters' values right after loading it.
    void set (const Preset& preset, const PresetValues& applied);
    // A preset whose values are not known (a session's preset that no longer exists): it reads
    // as modified until another preset loads.
    void setUnknown (const juce::String& name);

    juce::String name() const;
    juce::String description() const;
    juce::File file() const;
    bool isFactory() const;
    // True when any parameter but the host's bypass differs from the preset.
    bool isModified (const juce::AudioProcessorValueTreeState& tree) const;

private:
    mutable std::mutex mutex;
    juce::String presetName { "Default" };
    juce::String presetDescription;
    juce::File presetFile;
    std::optional<PresetValues> reference; // nothing: modified whatever the values
};

// A factory preset by name, else a user preset by name.
std::optional<Preset> presetNamed (const juce::String& name, const juce::AudioProcessorValueTreeState& tree,
                                   const PresetLibrary& library);

// A preset by name (factory first), a user preset by name, or a preset file by path.
juce::Result findPreset (const juce::String& nameOrFile, const juce::AudioProcessorValueTreeState& tree,
                         const PresetLibrary& library, Preset& out);
} // namespace vuruvidad
