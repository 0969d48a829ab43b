#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A parameter as a small chip: a short name and the value, with a thin bar under them that
// fills from the parameter's resting point (its start, or its middle for a trim that goes both
// ways). Dragging up or right raises it, a double-click puts it back to its default, and the
// value shows in a bubble on hover and while dragged. Away from its default the chip is lit
// (cyan text and outline), so a changed setting reads at a glance.
namespace vx
{
class ValueChip : public juce::Slider
{
public:
    ValueChip (juce::RangedAudioParameter& parameter, juce::String shortName, juce::String unit);

    bool isAtDefault() const;
    // The value as the chip shows it: "+2.0", "30", "-40".
    juce::String valueText() const { return parameter.getText (parameter.convertTo0to1 ((float) getValue()), 16); }
    // The value as a short line: "LVL +2.0".
    juce::String chipText() const { return shortName + " " + valueText(); }

    void paint (juce::Graphics&) override;

private:
    void valueChanged() override;

    juce::RangedAudioParameter& parameter;
    const juce::String shortName;
    const float defaultValue;
    const bool twoWays; // the resting point is in the middle of the range
    juce::SliderParameterAttachment attachment;
};
} // namespace vx
