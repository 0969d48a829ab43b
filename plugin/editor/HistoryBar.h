#pragma once

#include "plugin/state/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vuruvidad::view
{
// The header's comparison and history controls: the A and B slots (the lit one is playing),
// a copy of the settings into the other slot, and undo and redo. Beside BYPASS, in the
// header's free end.
class HistoryBar : public juce::Component
{
public:
    static constexpr int kWidth = 148; // at 100 %
    static constexpr int kHeight = 24;

    HistoryBar (Comparison& comparison, UndoHistory& history);
    ~HistoryBar() override;

    void resized() override;
    // Shows the active slot, the copy's direction and what can be undone or redone.
    void refresh();

    juce::TextButton& getSlotButton (int slot) noexcept { return slotButtons[(size_t) slot]; }
    juce::TextButton& getCopyButton() noexcept { return copyButton; }
    juce::Button& getUndoButton() noexcept { return undoButton; }
    juce::Button& getRedoButton() noexcept { return redoButton; }

    // What the buttons and the editor's keys do (each one step of the history, or its undoing).
    void selectSlot (int slot);
    void copyToOther();
    void undo();
    void redo();

private:
    // A curved arrow, pointing back (undo) or forward (redo).
    struct ArrowButton : juce::Button
    {
        ArrowButton (const juce::String& name, bool back) : juce::Button (name), pointsBack (back) {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool pointsBack;
    };

    Comparison& comparison;
    UndoHistory& history;
    std::array<juce::TextButton, 2> slotButtons;
    juce::TextButton copyButton;
    ArrowButton undoButton { "Undo", true }, redoButton { "Redo", false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryBar)
};
} // namespace vuruvidad::view
