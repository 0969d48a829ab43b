/*
 * Paints the plug-in's buttons, drop-down boxes and rotary knobs, and sets the default colours
 * they start from. The constructor fills the colour table; the draw methods look most of their
 * colours up through the component being painted, so a colour set on one widget wins over the
 * table. Sizes for the knob and the power icon are worked out first by two pure geometry
 * functions, and the painting code then only places shapes from them. The draw methods store
 * nothing between calls: everything comes from their arguments, the widget's state and properties,
 * and fixed constants.
 */
#include "Look.h"

#include "Fonts.h"
#include "Palette.h"

namespace vx
{
// Marks looked up in a button's properties. Only their presence is tested, so a mark set to false
// still counts; remove the property to get the ordinary button back.
const juce::Identifier Look::flatProperty { "vxFlat" };
const juce::Identifier Look::powerProperty { "vxPower" };

// Derives every radius from the shorter side, so the knob stays round and centred in an oblong
// cell. A 104 x 104 cell gives size 92, outer 46, body 35, shadow and arc 43, rim 3.85 and cap
// 31.15.
KnobGeometry KnobGeometry::forBounds (float x, float y, float width, float height)
{
    KnobGeometry k {};
    k.area = juce::Rectangle<float> (x, y, width, height).reduced (6.0f);
    k.size = juce::jmin (k.area.getWidth(), k.area.getHeight());
    k.cx = k.area.getCentreX();
    k.cy = k.area.getCentreY();
    k.outer = k.size * 0.5f;
    // Cells smaller than 34 pixels would give a negative body: clamp so nothing turns inside out.
    k.body = juce::jmax (0.0f, (k.size - 22.0f) * 0.5f);
    k.shadow = k.body + 8.0f;
    // The arc is stroked 5 wide, so 2.5 of it lies outside this radius; taking off 3 keeps the
    // stroke within the outer radius.
    k.arc = juce::jmax (0.0f, k.outer - 3.0f);
    // The rim is 11 % of the body but at least 2, a floor that applies to bodies under about 18.
    // The cap is what remains inside it, held at zero when the rim would use up the whole body.
    k.rim = juce::jmax (k.body * 0.11f, 2.0f);
    k.cap = juce::jmax (2.0f * k.body - 2.0f * k.rim, 0.0f) * 0.5f;
    return k;
}

// Places the icon at the left and gives the text the rest, less 5 pixels at the right. At 100 x 28
// the diameter is 13, the centre is at x 15.5, and the text runs from 25 to 95. The nested clamps
// keep the text width from going negative on a narrow button.
PowerButtonGeometry PowerButtonGeometry::forSize (float width, float height)
{
    PowerButtonGeometry p {};
    p.diameter = juce::jmin (height - 10.0f, 13.0f);
    p.radius = p.diameter * 0.5f;
    p.cx = 9.0f + p.radius;
    p.cy = height * 0.5f + 0.5f;
    const float left = 9.0f + p.diameter + 3.0f;
    p.textArea = { left, 0.0f, juce::jmax (juce::jmax (width - (12.0f + p.diameter), 0.0f) - 5.0f, 0.0f), height };
    return p;
}

Look::Look()
{
    setColour (juce::Slider::textBoxTextColourId, kCream);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
    setColour (juce::Label::textColourId, kCream);
    setColour (juce::ComboBox::backgroundColourId, kPanel);
    setColour (juce::ComboBox::textColourId, kCream);
    // The cast selects the overload taking alpha as 0 to 255; a plain int would be ambiguous with
    // the float one, which takes 0 to 1.
    setColour (juce::ComboBox::outlineColourId, kCyan.withAlpha ((juce::uint8) 0x80));
    setColour (juce::ComboBox::arrowColourId, kCyan);
    setColour (juce::PopupMenu::backgroundColourId, kPanel);
    setColour (juce::PopupMenu::textColourId, kCream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kCyan.withAlpha ((juce::uint8) 0x4C));
    setColour (juce::TextButton::buttonColourId, kPanel);
    setColour (juce::TextButton::buttonOnColourId, kCyan);
    setColour (juce::TextButton::textColourOffId, kCream);
    setColour (juce::TextButton::textColourOnId, kBg);
    setColour (juce::ComboBox::buttonColourId, kPanel);
}

Look::~Look() = default;

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    const float alphaScale = button.isEnabled() ? 1.0f : 0.5f;

    if (button.getProperties().contains (flatProperty))
    {
        // The inset leaves room for the 0.7 outline, which would otherwise be cut off at the
        // button's edge.
        const auto r = button.getLocalBounds().toFloat().reduced (0.75f);
        auto base = backgroundColour.withMultipliedAlpha (alphaScale);
        if (down)
            base = base.brighter (0.12f);
        else if (highlighted)
            base = base.brighter (0.06f);
        g.setColour (base);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (on ? juce::Colours::white.withAlpha ((juce::uint8) 0x59) : kCream.withAlpha ((juce::uint8) 0x52));
        g.drawRoundedRectangle (r, 6.0f, 0.7f);
        return;
    }

    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    // The face is two pixels shorter than the button, leaving room for it to move. At height 24 it
    // spans 0.5 to 22.5 at rest and 1 to 23 when pressed, while its shadow spans 1.5 to 23.5.
    auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (juce::jmax (h - 1.0f, 0.0f) - 1.0f, 0.0f));
    if (down)
        r = r.withY (1.0f);
    const float corner = juce::jmin (r.getHeight() * 0.5f, 6.0f);

    auto base = backgroundColour.withMultipliedAlpha (alphaScale);
    if (highlighted && ! down)
        base = base.brighter (0.08f);

    // Painted before the face, so that it shows as a dark edge below it. A pressed button has
    // none, which makes it look pushed in.
    if (! down)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x61));
        g.fillRoundedRectangle (r.withY (1.5f), corner);
    }

    auto top = on ? base.brighter (0.14f) : base.brighter (0.13f);
    auto bottom = on ? base.darker (0.14f) : base.darker (0.2f);
    // Swapping the ends puts the dark side on top, so the face reads as sunken.
    if (down)
        std::swap (top, bottom);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);

    if (! down)
    {
        // The clip confines the highlight to the top edge. It must end with this block, or the
        // outline below would be cut to the same strip.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                            juce::roundToInt (r.getWidth()), juce::roundToInt (juce::jmax (corner, 2.0f)));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 0x38 : 0x12)));
        g.drawRoundedRectangle (r.reduced (0.6f), corner, 1.0f);
    }

    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    g.setColour (on ? outline.withAlpha ((juce::uint8) 0) : outline);
    g.drawRoundedRectangle (r, corner, 1.0f);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    juce::ignoreUnused (highlighted, down);
    if (! button.getProperties().contains (powerProperty))
    {
        // Centred on the whole face: small buttons keep text of the smallest size, squeezed
        // sideways a little rather than made shorter.
        g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        g.setFont (getTextButtonFont (button, button.getHeight()));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (2, 0), juce::Justification::centred, 1, 0.8f);
        return;
    }

    const bool on = button.getToggleState();
    const auto geometry = PowerButtonGeometry::forSize ((float) button.getWidth(), (float) button.getHeight());
    const auto iconColour = on ? juce::Colours::white : kCyan;

    juce::Path ring;
    // Angles run clockwise from twelve o'clock. Starting and stopping 0.62 radians from the top
    // leaves a gap of about 71 degrees for the upright stroke.
    ring.addCentredArc (geometry.cx, geometry.cy, geometry.radius, geometry.radius, 0.0f,
                        0.62f, juce::MathConstants<float>::twoPi - 0.62f, true);
    g.setColour (iconColour);
    g.strokePath (ring, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawLine (geometry.cx, geometry.cy - geometry.radius - 1.5f, geometry.cx, geometry.cy - 0.5f, 1.6f);

    g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), geometry.textArea, juce::Justification::centred, true);
}

// Text height is 60 % of the button's, held between 13 and 16: a height of 20 gives 13, 24 gives
// 14.4 and 30 gives 16. Both kinds of button text use it.
juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    const float h = (float) buttonHeight;
    return font (juce::jmax (kSmallestText, juce::jmin (16.0f, h * 0.6f)));
}

// Raises small label fonts to the minimum and leaves larger ones alone; typeface and style are
// kept.
juce::Font Look::getLabelFont (juce::Label& label)
{
    const auto f = label.getFont();
    return f.getHeight() >= kSmallestText ? f : f.withHeight (kSmallestText);
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.75f);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 5.0f, 0.7f);

    juce::Path arrow;
    const float w = (float) width, mid = (float) height * 0.5f;
    // The arrow is measured from the right edge, so it keeps its size and place however wide the
    // box is.
    arrow.startNewSubPath (w - 19.0f, mid - 2.0f);
    arrow.lineTo (w - 15.0f, mid + 2.0f);
    arrow.lineTo (w - 11.0f, mid - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xE6 : 0x33)));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Paints from back to front: shadow, track, value arc, dome, cap, edge lights, pointer. Each layer
// covers part of the one before, so the order matters.
void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto k = KnobGeometry::forBounds ((float) x, (float) y, (float) width, (float) height);
    const float cx = k.cx, cy = k.cy, R = k.body, Rs = k.shadow, Ra = k.arc, rc = k.cap;
    const juce::PathStrokeType arcStroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Drop shadow under the dome.
    juce::ColourGradient shadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), cx, cy + 3.5f,
                                 juce::Colours::transparentBlack, cx, cy + 3.5f + Rs, true);
    // Keeps the shadow dark until just inside the dome's edge, then lets it fade out. With body 35
    // and shadow 43 the stop lies at about 0.75.
    shadow.addColour (Rs > 0.0f ? (R / Rs) * 0.92 : 0.0, juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.setGradientFill (shadow);
    g.fillEllipse (cx - Rs, cy + 3.5f - Rs, 2.0f * Rs, 2.0f * Rs);

    juce::Path track;
    track.addCentredArc (cx, cy, Ra, Ra, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (kPanel.brighter (0.25f));
    g.strokePath (track, arcStroke);

    // Maps the 0 to 1 position linearly onto the sweep: from 4 to 8 radians, 0.25 gives 5. The
    // value arc and the pointer share this angle, so they agree.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path value;
    value.addCentredArc (cx, cy, Ra, Ra, 0.0f, rotaryStartAngle, angle, true);
    // Only a colour set on the slider itself replaces cyan; one set in the look would not be
    // noticed here.
    g.setColour (slider.isColourSpecified (juce::Slider::rotarySliderFillColourId)
                     ? slider.findColour (juce::Slider::rotarySliderFillColourId) : kCyan);
    g.strokePath (value, arcStroke);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF4A546Cu), cx, cy - R, juce::Colour (0xFF07090Du), cx, cy + R, false));
    g.fillEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);

    juce::ColourGradient capFill (juce::Colour (0xFF353D52u), cx - 0.4f * rc, cy - 0.55f * rc,
                                  juce::Colour (0xFF10131Cu), cx + 0.5f * rc, cy + 1.05f * rc, true);
    capFill.addColour (0.55, juce::Colour (0xFF1C2130u));
    g.setGradientFill (capFill);
    g.fillEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);

    // Inset by 0.8 so that the 1.2 wide strokes stay on the cap. The light arc is centred on the
    // top, the shade on the bottom.
    const float edge = juce::jmax (rc - 0.8f, 0.0f);
    juce::Path light, shade;
    light.addCentredArc (cx, cy, edge, edge, 0.0f, -1.25f, 1.25f, true);
    shade.addCentredArc (cx, cy, edge, edge, 0.0f, juce::MathConstants<float>::pi - 1.1f, juce::MathConstants<float>::pi + 1.1f, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
    g.strokePath (light, juce::PathStrokeType (1.2f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.strokePath (shade, juce::PathStrokeType (1.2f));

    // The pointer is built upright around the origin, so it must be rotated before it is moved to
    // the centre; the other way round it would swing about the component's corner.
    const auto pointerFrame = juce::AffineTransform::rotation (angle).translated (cx, cy);
    juce::Path pointerShadow, pointer;
    pointerShadow.addRoundedRectangle (-2.6f, 2.0f - rc, 5.2f, rc * 0.5f + 2.0f, 2.6f);
    pointer.addRoundedRectangle (-1.5f, 3.0f - rc, 3.0f, rc * 0.5f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillPath (pointerShadow, pointerFrame);
    g.setColour (kCream);
    g.fillPath (pointer, pointerFrame);
}
} // namespace vx
