#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <utility>

namespace vx
{
// How far a wheel event turns, up positive: the larger of its two axes (sideways counts as
// up for leftwards), as the user set the direction.
inline float wheelAmount (const juce::MouseWheelDetails& details) noexcept
{
    const float amount = std::abs (details.deltaX) > std::abs (details.deltaY) ? -details.deltaX : details.deltaY;
    return details.isReversed ? -amount : amount;
}

// A run of wheel notches on one parameter as one gesture (so one undo step): it begins with the
// first notch and ends when the wheel has rested for kRestMs, or when something else begins.
class WheelGesture : private juce::Timer
{
public:
    static constexpr int kRestMs = 400;

    explicit WheelGesture (juce::RangedAudioParameter& p) : parameter (p) {}
    ~WheelGesture() override { end(); }

    // Sets the value (in the parameter's units) inside the run's gesture.
    void set (float value)
    {
        if (! running)
        {
            running = true;
            parameter.beginChangeGesture();
        }
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        startTimer (kRestMs);
    }

    void end()
    {
        stopTimer();
        if (std::exchange (running, false))
            parameter.endChangeGesture();
    }
    bool isRunning() const noexcept { return running; }

private:
    void timerCallback() override { end(); }

    juce::RangedAudioParameter& parameter;
    bool running = false;
};


// A knob whose wheel turns as JUCE's sliders do, a run of notches as one gesture.
class Knob : public juce::Slider
{
public:
    Knob (juce::RangedAudioParameter& p, SliderStyle style, TextEntryBoxPosition textBox)
        : juce::Slider (style, textBox), wheel (p)
    {
    }
    ~Knob() override { wheel.end(); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        wheel.end(); // a drag is a gesture of its own
        juce::Slider::mouseDown (e);
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details) override
    {
        if (! isEnabled() || ! isScrollWheelEnabled() || details.isInertial)
            return juce::Slider::mouseWheelMove (e, details);
        const float amount = wheelAmount (details);
        if (amount == 0.0f)
            return;
        // JUCE's own step: 15 % of the travel per unit of wheel, at least one interval.
        const double value = getValue();
        const double position = juce::jlimit (0.0, 1.0, valueToProportionOfLength (value) + (double) amount * 0.15);
        const double delta = proportionOfLengthToValue (position) - value;
        if (delta == 0.0)
            return;
        const double to = value + juce::jmax (getInterval(), std::abs (delta)) * (delta < 0.0 ? -1.0 : 1.0);
        wheel.set ((float) juce::jlimit (getMinimum(), getMaximum(), to));
    }

private:
    WheelGesture wheel;
};
} // namespace vx
