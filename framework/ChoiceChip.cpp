/*
 * Keeps a button in step with a choice parameter through one attachment. Clicks and menu picks go
 * to choose(), which writes the parameter; the attachment's callback then sets the shown index,
 * the text, the lit state and the tooltip, so a change made by the host takes the same path. The
 * menu lists the full names and the button shows the short ones, index for index.
 */
#include "ChoiceChip.h"

#include "Menus.h"
#include "Palette.h"

namespace vx
{
namespace
{
juce::StringArray shortForms (const juce::StringArray& names, const std::function<juce::String (const juce::String&)>& shortForm)
{
    juce::StringArray shown;
    for (const auto& name : names)
        shown.add (shortForm ? shortForm (name) : name);
    return shown;
}
} // namespace

ChoiceChip::ChoiceChip (juce::AudioParameterChoice& p, std::function<juce::String (const juce::String&)> shortForm)
    : parameter (p),
      shortNames (shortForms (p.choices, shortForm)),
      attachment (p, [this] (float value)
                  {
                      // The clamp keeps shown a valid index into shortNames, which the text lookup
                      // and the click handler rely on.
                      shown = juce::jlimit (0, shortNames.size() - 1, juce::roundToInt (value));
                      setButtonText (shortNames[shown]);
                      refreshLit();
                      updateTooltip();
                  })
{
    setColour (juce::TextButton::buttonColourId, kPanel);
    setColour (juce::TextButton::buttonOnColourId, kPanel);
    setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0x99));
    setColour (juce::TextButton::textColourOnId, kCyan);
    // Wraps after the last: with three choices, 2 goes to (2 + 1) % 3 = 0.
    onClick = [this] { choose ((shown + 1) % shortNames.size()); };
    // Without this the chip would have no text or tooltip until the parameter first changed.
    attachment.sendInitialUpdate();
}

void ChoiceChip::setClickOpensMenu (bool opens)
{
    clickOpensMenu = opens;
    updateTooltip();
}

void ChoiceChip::setLitWhen (std::function<bool (int)> lit)
{
    litWhen = std::move (lit);
    refreshLit();
}

void ChoiceChip::refreshLit()
{
    const bool lit = litWhen ? litWhen (shown) : shown != 0;
    if (lit != getToggleState())
        setToggleState (lit, juce::dontSendNotification);
}

void ChoiceChip::updateTooltip()
{
    setTooltip (parameter.getName (100) + ": " + parameter.getCurrentValueAsText()
                + (clickOpensMenu ? " (click for the choices)" : " (click for the next, right-click for all)"));
}

void ChoiceChip::choose (int index)
{
    attachment.setValueAsCompleteGesture ((float) juce::jlimit (0, shortNames.size() - 1, index));
}

juce::PopupMenu ChoiceChip::menu() const
{
    juce::PopupMenu m;
    // Item ids are the index plus 1, because a dismissed menu gives 0: the third choice has id 3
    // and comes back as choose (2).
    for (int i = 0; i < parameter.choices.size(); ++i)
        m.addItem (i + 1, parameter.choices[i], true, i == shown);
    return m;
}

void ChoiceChip::mouseDown (const juce::MouseEvent& e)
{
    // A press that opens the menu never reaches TextButton, so no click follows to step the choice
    // as well.
    if (! (e.mods.isPopupMenu() || e.mods.isCommandDown() || (clickOpensMenu && e.mods.isLeftButtonDown())))
    {
        juce::TextButton::mouseDown (e);
        return;
    }
    showMenu (menu(), *this, [this] (int chosen)
                  {
                      if (chosen > 0)
                          choose (chosen - 1);
                  });
}

} // namespace vx
