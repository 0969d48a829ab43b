#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vuruvidad
{
// Steinberg's preset file (".vstpreset"), which VST3 hosts' preset browsers list and load: a
// header naming the plug-in's processor class, the component state a host hands to the
// plug-in, and a list of the chunks.
namespace vst3preset
{
// The processor class of the VST3 (JUCE's: 0xABCDEF01, 0x9182FAEB, then the manufacturer and
// plug-in codes "Crvn" and "Vxvr"), as the file spells it.
inline constexpr const char* kComponentClassId = "ABCDEF019182FAEB4372766E56787672";

// The file for a component state.
juce::MemoryBlock fileFor (const juce::MemoryBlock& componentState);

// The component state in a file, or nothing when the file is not a preset of this plug-in.
std::optional<juce::MemoryBlock> componentStateIn (const juce::MemoryBlock& file);
} // namespace vst3preset
} // namespace vuruvidad
