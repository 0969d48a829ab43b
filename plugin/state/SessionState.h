#pragma once

#include "Presets.h"

namespace vuruvidad
{
// Sessions: the parameter tree as one line of XML in JUCE's binary wrapper ("VC2!", the text
// length, the text, a zero byte), read back without trusting a byte of it. Sessions saved before
// each band had its own type get the legacy "mode" on all three bands.
class SessionState
{
public:
    explicit SessionState (juce::AudioProcessorValueTreeState& tree) : parameters (tree) {}

    // The preset the settings came from, as a session remembers it. Sessions saved before
    // presets existed have none (`saved` false).
    struct PresetNote
    {
        juce::String name { "Default" };
        bool modified = false;
        bool saved = false;
        // The state of a preset file (a VST3 host's preset browser): loading it is loading the
        // preset, so what a preset leaves alone, the A/B slot waiting and the history stay.
        bool presetOnly = false;
    };

    // A preset as a state a host hands over, for VST3 preset files.
    static juce::MemoryBlock presetState (const Preset& preset);

    // The A/B comparison: which slot is active, and what the other one holds. Sessions saved
    // before A/B have none (`saved` false).
    struct ComparisonNote
    {
        bool saved = false;
        int active = 0; // 0 A, 1 B
        PresetValues values {};
        PresetNote preset;
    };

    void save (juce::MemoryBlock& destData, const PresetNote& preset, const ComparisonNote& comparison) const;

    // Applies a saved session; returns false (and changes nothing) when the block is rejected.
    bool load (const void* data, int sizeInBytes, PresetNote& preset, ComparisonNote& comparison);

private:
    juce::AudioProcessorValueTreeState& parameters;
};
} // namespace vuruvidad
