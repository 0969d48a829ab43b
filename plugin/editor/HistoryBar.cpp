/*
 * Wires the slot, copy, undo and redo buttons to a Comparison and an UndoHistory and keeps their
 * look in step with both. A click goes to selectSlot(), copyToOther(), undo() or redo(), which
 * change the model first and then call refresh(). Changes made elsewhere arrive through the two
 * onChange callbacks and end in the same refresh(), which reads the state afresh, so it may run
 * more than once for one change.
 */
#include "HistoryBar.h"

#include "framework/Palette.h"

namespace vuruvidad::view
{
namespace
{
// fromUTF8() is needed because a plain char literal handed to juce::String must be ASCII.
const juce::String rightArrow = juce::String::fromUTF8 ("\xe2\x86\x92");
} // namespace

HistoryBar::HistoryBar (Comparison& c, UndoHistory& h) : comparison (c), history (h)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        auto& button = slotButtons[(size_t) slot];
        button.setButtonText (slot == 0 ? "A" : "B");
        button.setTooltip (slot == 0 ? "Settings A" : "Settings B");
        button.setColour (juce::TextButton::buttonColourId, vx::kPanel);
        button.setColour (juce::TextButton::buttonOnColourId, vx::kCyan);
        button.setColour (juce::TextButton::textColourOnId, vx::kBg);
        button.setColour (juce::TextButton::textColourOffId, vx::kCream.withAlpha ((juce::uint8) 0x99));
        button.setConnectedEdges (slot == 0 ? juce::Button::ConnectedOnRight : juce::Button::ConnectedOnLeft);
        button.onClick = [this, slot] { selectSlot (slot); };
        addAndMakeVisible (button);
    }
    copyButton.setColour (juce::TextButton::buttonColourId, vx::kPanel);
    copyButton.setColour (juce::TextButton::textColourOffId, vx::kCream.withAlpha ((juce::uint8) 0x99));
    copyButton.onClick = [this] { copyToOther(); };
    addAndMakeVisible (copyButton);

    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);

    // Each onChange holds one callback, and these capture this bar, so the destructor must clear
    // them before the bar goes.
    history.onChange = [this] { refresh(); };
    comparison.onChange = [this] { refresh(); };
    refresh();
}

HistoryBar::~HistoryBar()
{
    history.onChange = nullptr;
    comparison.onChange = nullptr;
}

void HistoryBar::resized()
{
    auto area = getLocalBounds();
    slotButtons[0].setBounds (area.removeFromLeft (24));
    slotButtons[1].setBounds (area.removeFromLeft (24));
    area.removeFromLeft (4);
    copyButton.setBounds (area.removeFromLeft (42));
    area.removeFromLeft (8);
    undoButton.setBounds (area.removeFromLeft (24));
    area.removeFromLeft (2);
    redoButton.setBounds (area.removeFromLeft (24));
}

void HistoryBar::refresh()
{
    const int active = comparison.active();
    // No notification: one would count as a click and run selectSlot() from within refresh().
    for (int slot = 0; slot < 2; ++slot)
        slotButtons[(size_t) slot].setToggleState (slot == active, juce::dontSendNotification);
    copyButton.setButtonText (active == 0 ? "A" + rightArrow + "B" : "B" + rightArrow + "A");
    copyButton.setTooltip (active == 0 ? "Copy A to B" : "Copy B to A");
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
}

void HistoryBar::selectSlot (int slot)
{
    {
        // The step ends with this block, before refresh() asks the history what can be undone.
        const UndoHistory::ScopedStep oneStep (history);
        comparison.select (slot);
    }
    refresh();
}

void HistoryBar::copyToOther()
{
    comparison.copyToOther();
    refresh();
}

void HistoryBar::undo()
{
    history.undo();
    refresh();
}

void HistoryBar::redo()
{
    history.redo();
    refresh();
}

void HistoryBar::ArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (vx::kPanel.brighter (down ? 0.2f : (highlighted ? 0.1f : 0.0f)));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (vx::kCyan.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    // The usual sign: a head pointing the way, a stem, and a hook turning back under it.
    const auto c = bounds.getCentre();
    // The horizontal offsets are multiplied by d, so the head's tip lies 7 pixels left of the
    // centre for undo and 7 right of it for redo.
    const float d = pointsBack ? 1.0f : -1.0f; // mirrored for redo
    const float y = c.y - 2.5f, r = 3.0f;
    juce::Path stem;
    stem.startNewSubPath (c.x - d * 3.5f, y);
    stem.lineTo (c.x + d * 1.5f, y);
    // Control points 4/3 of r out make the curve bulge by r, close to a half circle: 1.33 * 3 is
    // about 4 pixels out for a bulge of 3.
    stem.cubicTo (c.x + d * (1.5f + 1.33f * r), y, c.x + d * (1.5f + 1.33f * r), y + 2.0f * r, c.x + d * 1.5f, y + 2.0f * r);
    stem.lineTo (c.x - d * 1.0f, y + 2.0f * r);
    g.setColour (vx::kCream.withAlpha (isEnabled() ? 0.85f : 0.25f));
    g.strokePath (stem, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::Path head;
    // The stem starts half a pixel inside the head's base, so no gap shows between them.
    head.addTriangle (c.x - d * 7.0f, y, c.x - d * 3.0f, y - 3.2f, c.x - d * 3.0f, y + 3.2f);
    g.fillPath (head);
}
} // namespace vuruvidad::view
