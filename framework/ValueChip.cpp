#include "ValueChip.h"

#include "Fonts.h"
#include "Palette.h"

namespace vx
{
ValueChip::ValueChip (juce::RangedAudioParameter& p, juce::String name, juce::String unit)
    : parameter (p),
      shortName (std::move (name)),
      defaultValue (p.convertFrom0to1 (p.getDefaultValue())),
      twoWays (p.getNormalisableRange().start < 0.0f && p.getNormalisableRange().end > 0.0f),
      attachment (p, *this)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setTextValueSuffix (unit.isEmpty() ? juce::String() : " " + unit);
    setMouseDragSensitivity (200);
    setVelocityBasedMode (false);
    setDoubleClickReturnValue (true, defaultValue);
    setPopupDisplayEnabled (true, true, nullptr);
    setScrollWheelEnabled (true);
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    valueChanged();
}

bool ValueChip::isAtDefault() const
{
    return std::abs ((float) getValue() - defaultValue) < 1.0e-4f * (float) (getMaximum() - getMinimum());
}

void ValueChip::valueChanged()
{
    setTooltip (parameter.getName (100) + ": " + getTextFromValue (getValue()) + " (drag to change, double-click for "
                + getTextFromValue (defaultValue) + ")");
    repaint();
}

void ValueChip::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    const bool lit = ! isAtDefault();
    const bool hot = isMouseOverOrDragging();
    g.setColour (kBg.withAlpha ((juce::uint8) 0xF2)); // the curves stay behind the text
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (lit ? kCyan.withAlpha ((juce::uint8) 0xB3) : kCream.withAlpha ((juce::uint8) (hot ? 0x66 : 0x33)));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // The bar: from the resting point to the value.
    const double lo = getMinimum(), hi = getMaximum();
    const auto proportion = [lo, hi] (double v) { return (float) ((v - lo) / (hi - lo)); };
    const auto track = box.reduced (4.0f, 0.0f).removeFromBottom (3.0f).translated (0.0f, -1.5f);
    const float from = track.getX() + track.getWidth() * proportion (twoWays ? 0.0 : lo);
    const float to = track.getX() + track.getWidth() * proportion (getValue());
    g.setColour (kCream.withAlpha ((juce::uint8) 0x1A));
    g.fillRect (track.withHeight (1.5f).translated (0.0f, 0.75f));
    if (std::abs (to - from) > 0.5f)
    {
        g.setColour (lit ? kCyan : kCream.withAlpha ((juce::uint8) 0x59));
        g.fillRect (juce::Rectangle<float> (juce::jmin (from, to), track.getY(), std::abs (to - from), 2.5f));
    }

    const auto text = box.withTrimmedBottom (3.0f);
    const float height = juce::jlimit (8.0f, 12.0f, text.getHeight() * 0.72f);
    g.setFont (font (height, true));
    g.setColour (kCream.withAlpha ((juce::uint8) (lit ? 0xB3 : 0x73)));
    g.drawText (shortName, text.reduced (5.0f, 0.0f), juce::Justification::centredLeft, false);
    g.setColour (lit ? kCyan : kCream.withAlpha ((juce::uint8) 0x99));
    g.drawText (valueText(), text.reduced (5.0f, 0.0f), juce::Justification::centredRight, false);
}
} // namespace vx
