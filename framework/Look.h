#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{
// Radii of a rotary knob drawn in a cell, from the slider's bounds.
struct KnobGeometry
{
    juce::Rectangle<float> area; // the bounds reduced by 6
    float size, cx, cy;
    float outer;  // hs: outer radius
    float body;   // R: knob body, never below 0
    float shadow; // Rs
    float arc;    // Ra: value-arc track
    float rim;
    float cap;    // rc: cap radius

    static KnobGeometry forBounds (float x, float y, float width, float height);
};

// Icon and text placement of the power button.
struct PowerButtonGeometry
{
    float diameter, radius, cx, cy;
    juce::Rectangle<float> textArea;

    static PowerButtonGeometry forSize (float width, float height);
};

// The maker's look: dark panels, cyan accent, cream text, domed knobs and raised buttons.
// A button whose properties hold "vxFlat" is drawn flat; one holding "vxPower" gets a power symbol.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    // At least 10 px on the small chips (7.5 px in a 75 % window; JUCE squeezes a long label
    // across rather than cut it), else 60 % of the height.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    static const juce::Identifier flatProperty;
    static const juce::Identifier powerProperty;
};
} // namespace vx
