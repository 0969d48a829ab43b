/*
 * Lays out the generic editor with a graph and a modulation panel under it, and places the preset
 * bar, history bar and small mode buttons over it. Clicks write to parameters inside host
 * gestures, and parameter changes come back through attachments to refresh(), which alone sets the
 * buttons' text and state. Modulation is an overlay: controlOf() and targetBounds() find a
 * target's control, paintModulation() draws on it, and targetAt() does the reverse lookup for
 * dragged sources. A timer notices spans that changed without a click. Many children borrow the
 * generic editor's look-and-feel, which the destructor has to take back.
 */
#include "HarmonicsEditor.h"

#include "framework/Fonts.h"
#include "framework/Look.h"
#include "framework/Menus.h"
#include "framework/Palette.h"

#include <algorithm>
#include <cmath>

namespace vuruvidad::view
{
juce::String bandLevelText (float levelDb)
{
    // The negated >= also catches NaN, for which any comparison is false. So NaN and -59.6 both
    // show "-", while -12.4 shows "-12 dB".
    if (! (levelDb >= -59.5f))
        return "-";
    return juce::String (juce::roundToInt (levelDb)) + " dB";
}

//==============================================================================
//==============================================================================
juce::AudioParameterChoice& HarmonicsEditor::choiceParameter (const char* id) const
{
    // The id must name an existing choice parameter: the result of the cast is dereferenced
    // directly, so a wrong id or another parameter type is a programming error, not a case handled
    // here.
    return *dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
}

HarmonicsEditor::HarmonicsEditor (HarmonicsProcessor& p, vx::Editor* genericEditor)
    : juce::AudioProcessorEditor (p), processor (p), editor (genericEditor), graph (p.taps, p.parameters), presetBar (p.presets, p.history), historyBar (p.comparison, p.history), modulationPanel (p), readings (p.parameters)
{
    addAndMakeVisible (*editor);
    addAndMakeVisible (graph);
    presetBar.setLookAndFeel (&editor->getLookAndFeel());
    addAndMakeVisible (presetBar);
    historyBar.setLookAndFeel (&editor->getLookAndFeel());
    addAndMakeVisible (historyBar);
    modulationPanel.setLook (&editor->getLookAndFeel());
    addAndMakeVisible (modulationPanel);
    modulationPanel.onMovement = [this]
    {
        // Only controls with a span have a moving dot, so the others are left alone. The margin of
        // 8 pixels is needed because arcs, bars and dots are drawn outside the control's own
        // bounds.
        for (int t = 0; t < modulation::kNumTargets; ++t)
            if (const auto area = targetBounds ((modulation::Target) t); ! area.isEmpty() && shownSpans[(size_t) t])
                repaint (area.expanded (8));
    };

    // The generic editor's knobs, in layout order.
    size_t found = 0;
    // controlOf() and resized() address these by position: 0 is drive, 1 to 3 are the low, mid and
    // high amounts, 4 is mix. Adding or reordering sliders in the generic editor therefore shifts
    // which knob a modulation target is drawn on.
    for (auto* child : editor->getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && found < knobs.size())
            knobs[found++] = slider;

    for (int b = 0; b < 3; ++b)
    {
        auto& button = modeButtons[(size_t) b];
        modeParams[(size_t) b] = processor.parameters.getParameter (ids::bandType[b]);
        button.setColour (juce::TextButton::buttonColourId, vx::kPanel);
        button.setColour (juce::TextButton::textColourOffId, vx::kCyan);
        button.onClick = [this, b]
        {
            if (auto* param = modeParams[(size_t) b])
            {
                const UndoHistory::ScopedStep oneStep (processor.history); // the linked bands too
                const int type = juce::roundToInt (param->convertFrom0to1 (param->getValue()));
                // With the bands linked, one click can change the other two types as well, so the
                // gesture is opened on all three parameters before the change and closed on all
                // three after it.
                for (auto* typeParam : modeParams)
                    if (typeParam != nullptr)
                        typeParam->beginChangeGesture();
                // Steps through the three types and wraps round: type 1 goes to 2, and type 2 goes
                // to (2 + 1) % 3 = 0.
                processor.setBandMode (b, (type + 1) % 3);
                for (auto* typeParam : modeParams)
                    if (typeParam != nullptr)
                        typeParam->endChangeGesture();
            }
            refresh();
        };
        addAndMakeVisible (button);
    }

    for (auto* small : { &linkButton, &deltaButton })
    {
        small->setColour (juce::TextButton::buttonColourId, vx::kPanel);
        small->setColour (juce::TextButton::buttonOnColourId, vx::kOrange);
        small->setColour (juce::TextButton::textColourOnId, vx::kBg);
        small->setColour (juce::TextButton::textColourOffId, vx::kCream.withAlpha ((juce::uint8) 0x99));
    }
    linkButton.setButtonText ("LINK");
    linkParam = processor.parameters.getParameter (ids::modelink);
    // Flips a two-choice parameter as one host gesture.
    auto flip = [] (juce::RangedAudioParameter& param)
    {
        param.beginChangeGesture();
        // Works on the normalised value, where a two-choice parameter sits at 0 or 1, so 0 becomes
        // 1 and 1 becomes 0.
        param.setValueNotifyingHost (param.getValue() < 0.5f ? 1.0f : 0.0f);
        param.endChangeGesture();
    };
    linkButton.onClick = [this, flip]
    {
        if (linkParam != nullptr)
        {
            const UndoHistory::ScopedStep oneStep (processor.history); // with the bands it aligns
            flip (*linkParam);
            // Switching to "Linked" aligns the bands on Low's type at once, in this step.
            if (auto* low = modeParams[0])
            {
                for (auto* typeParam : modeParams)
                    typeParam->beginChangeGesture();
                // Low is given the type it already has; the call is made for its effect on the
                // linked bands. It has to come after the flip, so that the link parameter already
                // holds its new value.
                processor.setBandMode (0, juce::roundToInt (low->convertFrom0to1 (low->getValue())));
                for (auto* typeParam : modeParams)
                    typeParam->endChangeGesture();
            }
        }
        refresh();
    };
    addAndMakeVisible (linkButton);

    deltaButton.setButtonText ("DELTA");
    deltaButton.setTooltip ("Hear only what the processing adds");
    deltaParam = processor.parameters.getParameter (ids::delta);
    deltaButton.onClick = [this, flip]
    {
        if (deltaParam != nullptr)
            flip (*deltaParam);
        refresh();
    };
    addAndMakeVisible (deltaButton);

    for (int b = 0; b < 3; ++b)
    {
        stereoButtons[(size_t) b] = std::make_unique<StereoModeButton> (choiceParameter (ids::bandStereo[b]));
        stereoButtons[(size_t) b]->setWantsKeyboardFocus (false);
        addAndMakeVisible (*stereoButtons[(size_t) b]);
    }

    oversamplingButton = std::make_unique<vx::ChoiceChip> (choiceParameter (ids::oversampling));
    oversamplingButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*oversamplingButton);

    // The look-and-feel belongs to the generic editor and is only borrowed here and in the lines
    // below. A component added to these calls needs a matching reset in the destructor.
    for (auto* button : { &modeButtons[0], &modeButtons[1], &modeButtons[2], &linkButton, &deltaButton })
        button->setLookAndFeel (&editor->getLookAndFeel());
    for (auto& button : stereoButtons)
        button->setLookAndFeel (&editor->getLookAndFeel());
    oversamplingButton->setLookAndFeel (&editor->getLookAndFeel());
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
        {
            // The first index is the band and the second the control within it, the same order
            // controlOf() works out from a target's number.
            auto& chip = graph.getBandControl (b, k);
            chip.setLookAndFeel (&editor->getLookAndFeel());
            chip.setPopupDisplayEnabled (true, true, this); // the value bubble stays inside the editor
        }

    // The type, link and delta buttons follow their parameters (a host's automation, a preset)
    // as soon as they change, on the message thread.
    for (auto* param : { modeParams[0], modeParams[1], modeParams[2], linkParam, deltaParam })
        if (param != nullptr)
            buttonAttachments.push_back (std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { refresh(); }));
    // Changing the size calls resized() at once, so this has to follow the creation of the buttons
    // and the search for the knobs. The height is the sum that resized() splits up again, which
    // leaves the graph exactly kGraphHeight.
    setSize (editor->getWidth(), editor->getHeight() + kGraphHeight + ModulationPanel::kHeight);
    // The attachments report changes only, so the buttons need this first call to show the
    // parameters' present values.
    refresh();
    // 66 ms is about 15 checks a second, enough for timerCallback()'s polling; the moving dots are
    // repainted through onMovement instead.
    startTimer (66);
}

// Takes the borrowed look-and-feel away from the components before any member is destroyed. JUCE
// requires that no component still uses a look-and-feel when it is deleted, and the order in which
// members go should not matter for that.
HarmonicsEditor::~HarmonicsEditor()
{
    for (auto* button : { &modeButtons[0], &modeButtons[1], &modeButtons[2], &linkButton, &deltaButton })
        button->setLookAndFeel (nullptr);
    presetBar.setLookAndFeel (nullptr);
    historyBar.setLookAndFeel (nullptr);
    modulationPanel.setLook (nullptr);
    for (auto& button : stereoButtons)
        button->setLookAndFeel (nullptr);
    oversamplingButton->setLookAndFeel (nullptr);
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
            graph.getBandControl (b, k).setLookAndFeel (nullptr);
}

void HarmonicsEditor::paint (juce::Graphics& g)
{
    g.fillAll (vx::kBg);
}

// Joins the band's stereo button and its solo button into one frame, 2.5 pixels larger on each
// side. The solo button is found by the parameter of the control it sits on, and is left out when
// hidden. A hidden stereo button gives an empty rectangle, which the caller takes as nothing to
// draw.
juce::Rectangle<float> HarmonicsEditor::getBandHeaderOutline (int band) const
{
    const auto* chip = stereoButtons[(size_t) band].get();
    if (chip == nullptr || ! chip->isVisible())
        return {};
    auto area = chip->getBounds();
    for (const auto& mini : editor->minis)
        if (mini.control != nullptr && mini.control->paramID == ids::bandAmount[band] && mini.button->isVisible())
            area = area.getUnion (mini.button->getBounds());
    return area.toFloat().expanded (2.5f, 2.5f);
}

// Runs after the children have painted. Drawn in paint(), the outlines and modulation marks would
// be covered by the generic editor and the graph.
void HarmonicsEditor::paintOverChildren (juce::Graphics& g)
{
    g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x24));
    for (int b = 0; b < 3; ++b)
        if (const auto outline = getBandHeaderOutline (b); ! outline.isEmpty())
            g.drawRoundedRectangle (outline, outline.getHeight() * 0.5f, 1.0f);
    paintModulation (g);
}

//==============================================================================
juce::Slider* HarmonicsEditor::controlOf (modulation::Target target) const
{
    using modulation::Target;
    switch (target)
    {
        case Target::drive:      return knobs[0];
        case Target::lowAmount:  return knobs[1];
        case Target::midAmount:  return knobs[2];
        case Target::highAmount: return knobs[3];
        case Target::mix:        return knobs[4];
        // The splits are lines in the graph rather than components. Callers have to expect null
        // for them: targetAt() and the drop outline in paintModulation() treat them separately.
        case Target::lowSplit:
        case Target::highSplit:  return nullptr;
        // Each band's Level, Mix and Dynamics, in the graph: the targets run Low, Mid, High for each.
        case Target::lowLevel: case Target::midLevel: case Target::highLevel:
        case Target::lowMix: case Target::midMix: case Target::highMix:
        case Target::lowDynamics: case Target::midDynamics: case Target::highDynamics:
        {
            // Relies on these nine targets being consecutive in the enum. Mid's Mix is 4 places
            // after lowLevel, so 4 % 3 = 1 picks the Mid band and 4 / 3 = 1 its second control.
            const int index = (int) target - (int) Target::lowLevel;
            return &const_cast<HarmonicsGraph&> (graph).getBandControl (index % 3, index / 3);
        }
    }
    return nullptr;
}

// The controls live in different parents (the generic editor or the graph), so their bounds are
// converted to this component's coordinates before use. An empty result means that the target has
// no control or that it is hidden.
juce::Rectangle<int> HarmonicsEditor::targetBounds (modulation::Target target) const
{
    auto* control = controlOf (target);
    if (control == nullptr || ! control->isVisible())
        return {};
    return getLocalArea (control->getParentComponent(), control->getBounds());
}

std::optional<modulation::Target> HarmonicsEditor::targetAt (juce::Point<int> position) const
{
    // Controls are tried before the split lines, with 2 pixels of tolerance around them; where two
    // overlap, the lower target number wins.
    for (int t = 0; t < modulation::kNumTargets; ++t)
        if (targetBounds ((modulation::Target) t).expanded (2).contains (position))
            return (modulation::Target) t;
    // A split can only be hit inside the plot area, and splitNear() works in the graph's own
    // coordinates. A negative index means no line is close enough.
    const auto inGraph = graph.getLocalPoint (this, position);
    if (graph.getLocalBounds().contains (inGraph) && graph.plotArea().contains (inGraph.toFloat()))
        if (const int split = graph.splitNear ((float) inGraph.x); split >= 0)
            return split == 0 ? modulation::Target::lowSplit : modulation::Target::highSplit;
    return std::nullopt;
}

bool HarmonicsEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return sourceOfDrag (details.description).has_value();
}

void HarmonicsEditor::itemDragMove (const SourceDetails& details)
{
    const auto over = targetAt (details.localPosition);
    // Moves arrive continuously during a drag, so a repaint is asked for only when the target
    // changes. It covers the whole component because the old and the new outline can be far apart.
    if (over == dropTarget)
        return;
    dropTarget = over;
    repaint();
}

void HarmonicsEditor::itemDragExit (const SourceDetails&)
{
    dropTarget.reset();
    repaint();
}

void HarmonicsEditor::itemDropped (const SourceDetails& details)
{
    // The outline is cleared first, so it disappears even when the drop lands on nothing.
    dropTarget.reset();
    repaint();
    const auto source = sourceOfDrag (details.description);
    // The target is looked up again from the drop position instead of taken from dropTarget, so
    // the assignment does not depend on the last move event. Without a source or a target the drop
    // changes nothing.
    const auto target = targetAt (details.localPosition);
    if (source && target)
        assignSource (processor, *source, *target);
}

// Each modulated control: the span its slots move it over, and a dot where it plays now; the
// control a dragged source is over, outlined.
void HarmonicsEditor::paintModulation (juce::Graphics& g)
{
    const bool running = processor.taps.modulationRunning.load (std::memory_order_relaxed);
    // The spans are worked out from the parameters' settings, so they show without audio too; only
    // the dots depend on `running`.
    const auto settings = readings.settings();
    for (int t = 0; t < modulation::kNumTargets; ++t)
    {
        const auto target = (modulation::Target) t;
        auto* control = controlOf (target);
        const auto area = targetBounds (target);
        if (control == nullptr || area.isEmpty())
            continue;
        const auto span = modulatedSpan (settings, target);
        if (! span)
            continue;
        const float now = processor.taps.modulatedValues[(size_t) t].load (std::memory_order_relaxed);
        const auto proportion = [control] (float value)
        {
            // Modulation can push a value past the ends of the control, so it is held to the
            // slider's range first. The slider's own mapping then applies, skew included, which
            // puts the mark where the control itself would show that value.
            return (float) juce::jlimit (0.0, 1.0, control->valueToProportionOfLength (juce::jlimit (control->getMinimum(), control->getMaximum(), (double) value)));
        };
        g.setColour (kModulationColour);
        if (dynamic_cast<vx::ValueChip*> (control) == nullptr) // a knob (the chips drag like knobs too)
        {
            const auto layout = control->getLookAndFeel().getSliderLayout (*control);
            // The layout's bounds are relative to the slider, so they are brought into this
            // component's coordinates before the knob's centre and radius are derived from them.
            const auto inside = getLocalArea (control, layout.sliderBounds).toFloat();
            const auto k = vx::KnobGeometry::forBounds (inside.getX(), inside.getY(), inside.getWidth(), inside.getHeight());
            const auto rotary = control->getRotaryParameters();
            const auto angleOf = [&] (float value) { return rotary.startAngleRadians + proportion (value) * (rotary.endAngleRadians - rotary.startAngleRadians); };
            // 5.5 pixels outside the knob's own arc, so that the two do not overlap.
            const float radius = k.arc + 5.5f;
            juce::Path arc;
            arc.addCentredArc (k.cx, k.cy, radius, radius, 0.0f, angleOf (span->lowest), angleOf (span->highest), true);
            g.strokePath (arc, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            if (running)
            {
                const float a = angleOf (now);
                // JUCE measures rotary angles clockwise from the top, hence sine for x and a
                // subtracted cosine for y: angle 0 lies straight above the centre, and a quarter
                // turn to its right.
                const juce::Point<float> at (k.cx + radius * std::sin (a), k.cy - radius * std::cos (a));
                g.setColour (vx::kCream);
                g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (at));
            }
        }
        else
        {
            // Along the chip's lower edge, under its own bar.
            const auto chip = area.toFloat();
            const float y = chip.getBottom() + 2.0f;
            // Leaves 3 pixels free at both ends. On a chip 60 wide the track is 54, so a span from
            // 0.25 to 0.75 starts 3 + 13.5 = 16.5 from the chip's left edge and is 27 wide. The
            // minimum of 2 keeps a very narrow span visible.
            const float from = chip.getX() + 3.0f, width = chip.getWidth() - 6.0f;
            g.fillRoundedRectangle (juce::Rectangle<float> (from + width * proportion (span->lowest), y,
                                                            std::max (2.0f, width * (proportion (span->highest) - proportion (span->lowest))), 2.5f), 1.2f);
            if (running)
            {
                g.setColour (vx::kCream);
                // 1.25 is half the bar's height of 2.5, which centres the dot on it.
                g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ from + width * proportion (now), y + 1.25f }));
            }
        }
    }
    if (dropTarget)
    {
        auto area = targetBounds (*dropTarget).toFloat();
        if (area.isEmpty()) // a split: its line
        {
            // The line's position comes in the graph's coordinates and is moved into this
            // component's. The area is 10 pixels wide with the line in its middle.
            const float x = graph.splitX (*dropTarget == modulation::Target::lowSplit ? 0 : 1) + (float) graph.getX();
            const auto plot = graph.plotArea().translated ((float) graph.getX(), (float) graph.getY());
            area = { x - 5.0f, plot.getY(), 10.0f, plot.getHeight() };
        }
        g.setColour (kModulationColour);
        g.drawRoundedRectangle (area.expanded (3.0f), 5.0f, 2.0f);
    }
}

void HarmonicsEditor::resized()
{
    // The generic editor keeps the size it already has; only the graph's height takes up a change
    // of this component's height.
    editor->setBounds (0, 0, editor->getWidth(), editor->getHeight());
    graph.setBounds (0, editor->getHeight(), getWidth(), getHeight() - editor->getHeight() - ModulationPanel::kHeight);
    modulationPanel.setBounds (0, graph.getBottom(), getWidth(), ModulationPanel::kHeight);
    // The oversampling right after the latency readout it sets, then the preset bar.
    auto presetArea = editor->headerSpace();
    if (oversamplingButton != nullptr)
    {
        // removeFromLeft() also shrinks presetArea, so the button, the gap of 8 and the preset bar
        // have to be taken in this order. The preset bar gets whatever width is left.
        oversamplingButton->setBounds (presetArea.removeFromLeft (kOversamplingButtonWidth));
        presetArea.removeFromLeft (8);
    }
    presetBar.setBounds (presetArea);

    // After BYPASS, at its height, right-aligned above the meters.
    const auto header = editor->headerSpace();
    const int right = editor->getWidth() - 12;
    historyBar.setBounds (right - HistoryBar::kWidth, header.getY(), HistoryBar::kWidth, HistoryBar::kHeight);

    // Each band's stereo mode hugs its name on the left, as its solo button does on the right,
    // so "[L/R] Mid [S]" reads as one band, well apart from the band before.
    for (int b = 0; b < 3; ++b)
        for (auto* control : editor->controls)
            if (control->paramID == ids::bandAmount[b] && stereoButtons[(size_t) b] != nullptr)
            {
                const auto& label = control->label;
                const int textWidth = juce::roundToInt (vx::stringWidth (label.getFont(), label.getText()));
                // The label can be wider than its text, so the text's left edge is worked out from
                // the label's centre: with the centre at 100 and text 30 wide, it is at 85. The
                // button ends kStereoButtonGap before that.
                const int textLeft = label.getBounds().getCentreX() - textWidth / 2;
                stereoButtons[(size_t) b]->setBounds (textLeft - kStereoButtonGap - kStereoButtonWidth, label.getY() + 2, kStereoButtonWidth, 14);
                // A hidden label hides the button too, and getBandHeaderOutline() then draws no
                // frame for the band.
                stereoButtons[(size_t) b]->setVisible (label.isVisible());
            }

    // The last knob, Mix, is left out of this test because only the DELTA button depends on it,
    // and that is checked separately below.
    if (std::any_of (knobs.begin(), knobs.end() - 1, [] (auto* k) { return k == nullptr; }))
        return;
    for (size_t j = 1; j <= 3; ++j)
    {
        const auto s = knobs[j]->getBounds();
        // Centred under the knob, 38 being half the width of 76. The limit of height - 22 keeps
        // the 20-pixel button at least 2 pixels above the generic editor's lower edge when the
        // knob sits low.
        modeButtons[j - 1].setBounds (s.getX() + s.getWidth() / 2 - 38,
                                      juce::jmin (s.getBottom() + 27, editor->getHeight() - 22), 76, 20);
    }
    const auto high = modeButtons[2].getBounds();
    // Offset by 2 because it is 16 high beside a button of 20, which lines up their middles.
    linkButton.setBounds (high.getRight() + 8, high.getY() + 2, 40, 16);
    // Under Mix's value, level with LINK.
    if (knobs[4] != nullptr)
    {
        const auto mix = knobs[4]->getBounds();
        deltaButton.setBounds (mix.getX() + mix.getWidth() / 2 - 24, linkButton.getY(), 48, 16);
    }
}

bool HarmonicsEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    // The command modifier is Cmd on macOS and Ctrl elsewhere. Returning false leaves the key
    // unhandled, so it can travel on to the parent component.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    if ((code == 'Z' || code == 'z') && ! mods.isShiftDown())
    {
        historyBar.undo();
        return true;
    }
    // Redo answers to both common shortcuts, command-shift-Z and command-Y. Undo has already
    // claimed Z without shift, and command-shift-Y falls through unhandled.
    if (((code == 'Z' || code == 'z') && mods.isShiftDown()) || ((code == 'Y' || code == 'y') && ! mods.isShiftDown()))
    {
        historyBar.redo();
        return true;
    }
    return false;
}

void HarmonicsEditor::timerCallback()
{
    // The spans on the controls follow the slots and the values they move around, whether or
    // not audio runs.
    const auto settings = readings.settings();
    for (int t = 0; t < modulation::kNumTargets; ++t)
        if (auto span = modulatedSpan (settings, (modulation::Target) t); span != shownSpans[(size_t) t])
        {
            // Stored even when the control is hidden or the target is a split, so the same change
            // is not found again on the next tick. onMovement reads this array to decide which
            // controls to repaint. A span that vanished also gets here, and the repaint removes
            // its marks.
            shownSpans[(size_t) t] = span;
            if (const auto area = targetBounds ((modulation::Target) t); ! area.isEmpty())
                repaint (area.expanded (8));
        }
    processor.presets.pollModified(); // the preset bar hears of a host's changes
    historyBar.refresh(); // a session the host restored on another thread
}

// Cheap: a button repaints only when its text or state changes.
void HarmonicsEditor::refresh()
{
    for (size_t b = 0; b < 3; ++b)
        if (auto* param = modeParams[b])
        {
            // The limit keeps the index inside typeNames whatever value the parameter reports.
            const int type = juce::jlimit (0, (int) std::size (choices::typeNames) - 1, juce::roundToInt (param->convertFrom0to1 (param->getValue())));
            modeButtons[b].setButtonText (choices::typeNames[type]);
        }
    // The first choice, at 0, is the linked one, so LINK lights below 0.5, while DELTA lights from
    // 0.5 up. No notification is sent, so following a parameter cannot set off a click and write
    // back to it.
    if (linkParam != nullptr)
        linkButton.setToggleState (linkParam->getValue() < 0.5f, juce::dontSendNotification);
    if (deltaParam != nullptr)
        deltaButton.setToggleState (deltaParam->getValue() >= 0.5f, juce::dontSendNotification);
}
} // namespace vuruvidad::view
