#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HarmonicsProcessor;

// Where the plug-in and its window are made: the wrappers call createPluginFilter(), and
// HarmonicsProcessor::createEditor(), defined beside it, calls createEditor().
namespace vuruvidad::view
{
// The window the host receives; `scaleSettings` is where the window size is remembered
// (vx::uiScaleFile() when none is given).
juce::AudioProcessorEditor* createEditor (HarmonicsProcessor& processor, juce::File scaleSettings = {});
} // namespace vuruvidad::view
