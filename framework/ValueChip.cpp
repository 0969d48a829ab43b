#include "ValueChip.h"

#include "Fonts.h"
#include "Menus.h"
#include "Palette.h"

#include <cmath>

namespace vx
{
//==============================================================================
ValueChip::ValueChip (juce::RangedAudioParameter& p, juce::String name, juce::String unit, WheelSteps steps)
    : parameter (p),
      shortName (std::move (name)),
      defaultValue (p.convertFrom0to1 (p.getDefaultValue())),
      twoWays (p.getNormalisableRange().start < 0.0f && p.getNormalisableRange().end > 0.0f),
      wheelSteps (steps),
      attachment (p, *this)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setTextValueSuffix (unit.isEmpty() ? juce::String() : " " + unit);
    setMouseDragSensitivity (200);
    setVelocityBasedMode (false);
    setDoubleClickReturnValue (true, defaultValue);
    setPopupDisplayEnabled (true, true, nullptr);
    setScrollWheelEnabled (false); // the wheel is handled here, not by the slider
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    valueChanged();
}

bool ValueChip::isAtDefault() const
{
    return std::abs ((float) getValue() - defaultValue) < 1.0e-4f * (float) (getMaximum() - getMinimum());
}

ValueChip::~ValueChip()
{
    wheel.end();
}

void ValueChip::valueChanged()
{
    setTooltip (parameter.getName (100) + ": " + getTextFromValue (getValue())
                + " (drag or scroll to change, Shift for fine steps, right-click to type a value, double-click for "
                + getTextFromValue (defaultValue) + ")");
    repaint();
}

float ValueChip::valueAfterWheel (float from, float notches, bool fine) const
{
    const float step = fine ? wheelSteps.fine : wheelSteps.normal;
    const int steps = (int) std::trunc (notches);
    if (steps == 0 || ! (step > 0.0f))
        return from;
    // Onto the step's grid first, so that a value between steps reaches the next one, not a
    // step beyond it: +0.5 dB steps from +1.3 go +1.5, +2.0.
    const double position = (double) from / step;
    const double onGrid = steps > 0 ? std::floor (position + 1.0e-4) : std::ceil (position - 1.0e-4);
    const double to = (onGrid + (double) steps) * step;
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (range.start, range.end, (float) to);
}

void ValueChip::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || valueField != nullptr)
        return;
    wheelNotches += wheelAmount (details) / kWheelNotch;
    const float whole = std::trunc (wheelNotches);
    if (whole == 0.0f)
        return;
    wheelNotches -= whole;
    const bool fine = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown();
    const float from = parameter.convertFrom0to1 (parameter.getValue());
    const float to = valueAfterWheel (from, whole, fine);
    if (to != from)
        wheel.set (to);
}

void ValueChip::mouseDown (const juce::MouseEvent& e)
{
    wheel.end(); // a drag is a gesture of its own
    menuPress = e.mods.isPopupMenu();
    if (! menuPress)
    {
        juce::Slider::mouseDown (e);
        return;
    }
    juce::Component::SafePointer<ValueChip> safe (this);
    showMenu (menu(), *this, [safe] (int chosen)
              {
                  if (safe == nullptr)
                      return;
                  if (chosen == kMenuTypeValue)
                      safe->showValueBox();
                  else if (chosen == kMenuDefault)
                      safe->setToDefault();
              });
}

void ValueChip::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuPress)
        juce::Slider::mouseDrag (e);
}

void ValueChip::mouseUp (const juce::MouseEvent& e)
{
    if (! std::exchange (menuPress, false))
        juce::Slider::mouseUp (e);
}

juce::PopupMenu ValueChip::menu()
{
    juce::PopupMenu m;
    m.addSectionHeader (parameter.getName (100) + ": " + getTextFromValue (getValue()));
    m.addItem (kMenuTypeValue, "Type a value...");
    m.addItem (kMenuDefault, "Default (" + getTextFromValue (defaultValue) + ")", ! isAtDefault());
    return m;
}

void ValueChip::setToDefault()
{
    setAsOneGesture (parameter.getDefaultValue());
}

void ValueChip::setAsOneGesture (float normalisedValue)
{
    wheel.end();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void ValueChip::setFromText (const juce::String& text)
{
    // The number, whatever unit or sign is around it; a decimal comma reads as a point.
    const auto cleaned = text.trim().replaceCharacter (',', '.');
    const auto number = cleaned.initialSectionContainingOnly ("+-.0123456789");
    if (! number.containsAnyOf ("0123456789"))
        return;
    const auto& range = parameter.getNormalisableRange();
    const float value = juce::jlimit (range.start, range.end, number.getFloatValue());
    setAsOneGesture (parameter.convertTo0to1 (value));
}

void ValueChip::showValueBox()
{
    if (valueField != nullptr)
        return;
    wheel.end();
    valueField = std::make_unique<juce::TextEditor> ("value");
    valueField->setColour (juce::TextEditor::backgroundColourId, kBg);
    valueField->setColour (juce::TextEditor::textColourId, kCream);
    valueField->setColour (juce::TextEditor::outlineColourId, kCyan);
    valueField->setColour (juce::TextEditor::focusedOutlineColourId, kCyan);
    valueField->setColour (juce::TextEditor::highlightColourId, kCyan.withAlpha ((juce::uint8) 0xC0));
    valueField->setColour (juce::TextEditor::highlightedTextColourId, kBg);
    valueField->setJustification (juce::Justification::centred);
    valueField->setIndents (2, 0);
    valueField->setBorder ({});
    valueField->setSelectAllWhenFocused (true);
    valueField->setText (valueText(), false);
    valueField->setTooltip ("Type a value in " + (parameter.getLabel().isEmpty() ? juce::String ("its units") : parameter.getLabel())
                     + ", then Return (Escape leaves it as it was)");
    valueField->onReturnKey = [this] { closeValueBox (true); };
    valueField->onEscapeKey = [this] { closeValueBox (false); };
    valueField->onFocusLost = [this] { closeValueBox (true); };
    addAndMakeVisible (*valueField);
    resized();
    if (valueField->isShowing()) // a chip painted off screen (a test's) has no keyboard to take
        valueField->grabKeyboardFocus();
    valueField->selectAll();
}

void ValueChip::closeValueBox (bool commit)
{
    if (valueField == nullptr || ! valueField->isVisible())
        return;
    const auto typed = valueField->getText();
    valueField->setVisible (false);
    if (commit)
        setFromText (typed);
    // Not deleted inside its own callback: on the next message.
    juce::Component::SafePointer<ValueChip> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr && safe->valueField != nullptr && ! safe->valueField->isVisible())
            safe->valueField.reset();
    });
}

void ValueChip::resized()
{
    juce::Slider::resized();
    if (valueField != nullptr)
    {
        valueField->setBounds (getLocalBounds());
        valueField->setFont (font (kSmallestText, true));
    }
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
    g.setFont (font (kSmallestText, true));
    g.setColour (kCream.withAlpha ((juce::uint8) (lit ? 0xCC : 0xA6)));
    g.drawText (shortName, text.reduced (4.0f, 0.0f), juce::Justification::centredLeft, false);
    g.setColour (lit ? kCyan : kCream.withAlpha ((juce::uint8) 0xCC));
    g.drawText (valueText(), text.reduced (4.0f, 0.0f), juce::Justification::centredRight, false);
}
} // namespace vx
