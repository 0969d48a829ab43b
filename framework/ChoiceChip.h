#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vx
{
// A choice parameter on a small button showing the choice's name (or a short form of it): a
// click moves to the next, a right-click (or Ctrl-click) opens a menu of them all. Each change is
// one gesture. Lit (cyan text) when not the first choice.
class ChoiceChip : public juce::TextButton
{
public:
    ChoiceChip (juce::AudioParameterChoice& parameter, std::function<juce::String (const juce::String&)> shortForm = {});

    int choice() const noexcept { return shown; }
    // For a long list: a click opens the menu too, instead of stepping through the choices.
    void setClickOpensMenu (bool opens);
    // When the chip is lit, in place of "not the first choice" (a choice that matters only while
    // another control is on); asked again by refreshLit().
    void setLitWhen (std::function<bool (int choice)> lit);
    void refreshLit();
    void choose (int index);
    juce::PopupMenu menu() const;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void updateTooltip();

    juce::AudioParameterChoice& parameter;
    const juce::StringArray shortNames;
    juce::ParameterAttachment attachment;
    int shown = 0;
    bool clickOpensMenu = false;
    std::function<bool (int)> litWhen;
};

} // namespace vx
