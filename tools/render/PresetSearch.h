#pragma once

#include "plugin/state/Presets.h"

// The render tool's --preset: a preset found by what a user typed on a command line.
namespace vuruvidad
{
// How many single-character edits turn one name into the other, ignoring case.
int editDistance (const juce::String& a, const juce::String& b);

// What findPreset found: the preset, or why not.
struct PresetSearch
{
    enum class Problem
    {
        none,
        noSuchName,    // no preset of that name (nearNames: what was probably meant)
        unreadableFile // a preset file named by path did not read (reason says why)
    };

    Problem problem = Problem::none;
    Preset preset;
    juce::StringArray nearNames;
    juce::String reason;

    bool found() const noexcept { return problem == Problem::none; }
    juce::String message (const juce::String& asked) const;
};

// A preset by name (factory first), a user preset by name, a preset file by path, or a name
// typed in another case.
PresetSearch findPreset (const juce::String& nameOrFile, const juce::AudioProcessorValueTreeState& tree,
                         const PresetLibrary& library);
} // namespace vuruvidad
