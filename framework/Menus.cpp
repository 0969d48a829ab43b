/*
 * Opens a popup menu without blocking and, after it closes, works to get the keyboard back to the
 * target's window. Both functions continue in later callbacks, so they hold the component through
 * a SafePointer and test it before use.
 */
#include "Menus.h"

namespace vx
{
void showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onChosen,
               juce::PopupMenu::Options options)
{
    menu.showMenuAsync (options.withTargetComponent (&target),
                        [safe = juce::Component::SafePointer<juce::Component> (&target), onChosen = std::move (onChosen)] (int chosen)
                        {
                            if (safe == nullptr)
                                return;
                            // The callback may delete the target, which is why safe is tested
                            // again after it.
                            if (onChosen)
                                onChosen (chosen);
                            // A menu dismissed by a click elsewhere (the host's transport, another
                            // window) leaves the keyboard where the user went.
                            auto* window = safe != nullptr ? safe->getTopLevelComponent() : nullptr;
                            if (window != nullptr && (chosen != 0 || window->getScreenBounds().contains (juce::Desktop::getMousePosition())))
                                returnKeyboardToWindow (*safe);
                        });
}

void returnKeyboardToWindow (juce::Component& inside, int attemptsLeft)
{
    auto* window = inside.getTopLevelComponent();
    if (window == nullptr || attemptsLeft <= 0 || ! window->isShowing() || window->getPeer() == nullptr)
        return;
    if (! window->getPeer()->isFocused())
        window->toFront (true);
    // Runs on even if the window has focus already. Starting from 6, the checks happen at 0, 50,
    // up to 250 ms, and the call at 300 ms returns at once.
    juce::Timer::callAfterDelay (50, [safe = juce::Component::SafePointer<juce::Component> (&inside), attemptsLeft]
    {
        if (safe != nullptr)
            returnKeyboardToWindow (*safe, attemptsLeft - 1);
    });
}
} // namespace vx
