#pragma once

#include "WheelGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A parameter as a small chip: a short name and the value, with a thin bar under them that
// fills from the parameter's resting point (its start, or its middle for a trim that goes both
// ways). Dragging up or right raises it, a double-click puts it back to its default, and the
// value shows in a bubble on hover and while dragged. The wheel moves it in even steps of its
// unit (finer with Shift or Ctrl held), a run of notches as one gesture; a right-click offers a
// value box and the default. Away from its default the chip is lit (cyan text and outline), so a
// changed setting reads at a glance.
namespace vx
{
class ValueChip : public juce::Slider
{
public:
    // One wheel notch moves the value by `wheelStep` of its unit, `fineWheelStep` with Shift or
    // Ctrl held; values land on multiples of the step.
    struct WheelSteps
    {
        float normal = 1.0f, fine = 0.1f;
    };

    ValueChip (juce::RangedAudioParameter& parameter, juce::String shortName, juce::String unit, WheelSteps steps);
    ~ValueChip() override;

    bool isAtDefault() const;
    // The value as the chip shows it: "+2.0", "30", "-40".
    juce::String valueText() const { return parameter.getText (parameter.convertTo0to1 ((float) getValue()), 16); }
    // The value as a short line: "LVL +2.0".
    juce::String chipText() const { return shortName + " " + valueText(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // What the right-click offers, and what it does; public for the views' tests.
    juce::PopupMenu menu();
    void showValueBox();
    juce::TextEditor* valueBox() const noexcept { return valueField.get(); }
    // Takes typed text in the parameter's units ("+3", "-2.5 dB", "30 %", "2,5"); text without
    // a number leaves the value as it was. Out of range is held at the nearest end.
    void setFromText (const juce::String& text);
    void setToDefault();

    // The value one wheel movement of `notches` (a notch is 1, the wheel's own clicks; a trackpad
    // gives fractions, which add up) leads to from `from`.
    float valueAfterWheel (float from, float notches, bool fine) const;

    static constexpr int kMenuTypeValue = 1, kMenuDefault = 2;
    // What one click of a mouse wheel reports (JUCE's units differ by platform).
   #if JUCE_WINDOWS
    static constexpr float kWheelNotch = 120.0f / 256.0f;
   #elif JUCE_MAC
    static constexpr float kWheelNotch = 10.0f / 256.0f;
   #else
    static constexpr float kWheelNotch = 50.0f / 256.0f;
   #endif

private:
    void valueChanged() override;
    void closeValueBox (bool commit);
    // A change of the chip's own (typed, or the default): one host gesture, ending a wheel run.
    void setAsOneGesture (float normalisedValue);

    juce::RangedAudioParameter& parameter;
    const juce::String shortName;
    const float defaultValue;
    const bool twoWays; // the resting point is in the middle of the range
    const WheelSteps wheelSteps;
    juce::SliderParameterAttachment attachment;
    WheelGesture wheel { parameter };
    float wheelNotches = 0.0f; // a trackpad's fractions of a notch, until they make a step
    bool menuPress = false;    // the press that opened the menu drags nothing
    std::unique_ptr<juce::TextEditor> valueField;
};
} // namespace vx
