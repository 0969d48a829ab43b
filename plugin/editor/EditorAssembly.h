#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HarmonicsProcessor;

// The window: the generic editor with the band meters, the product's editor around it, in the
// scaled window hosts receive. HarmonicsProcessor::createEditor() (plugin/Entry.cpp) calls it.
namespace vuruvidad::view
{
// The window the host receives; `scaleSettings` is where the window size is remembered
// (vx::uiScaleFile() when none is given).
juce::AudioProcessorEditor* createEditor (HarmonicsProcessor& processor, juce::File scaleSettings = {});
} // namespace vuruvidad::view
