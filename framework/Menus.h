#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx
{
// Shows `menu` beside `target` and calls `onChosen` with the chosen item's ID (0 when dismissed).
// Afterwards the keyboard comes back to the editor's window: the menu was a window of its own,
// and when it closes over an editor embedded in a host, the window system hands the keyboard to
// the host's window, so shortcuts (Ctrl+Z) would do nothing until the next click.
void showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onChosen,
               juce::PopupMenu::Options options = {});

// What a click in the window does for the keyboard: bring the window to the front with the
// keyboard, unless something inside already has it. Asked again a few times, since the closing
// menu's window may take it back once more.
void returnKeyboardToWindow (juce::Component& inside, int attemptsLeft = 6);
} // namespace vx
