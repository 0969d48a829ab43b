#include "ScaledEditor.h"

#include "Palette.h"

#include <cstdlib>

namespace vx
{
juce::File uiScaleFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_MAC
    folder = folder.getChildFile ("Application Support"); // ~/Library/Application Support
   #endif
    // Elsewhere the application-data folder is already the right level (~/.config on Linux).
    return folder.getChildFile ("Corvane Audio").getChildFile ("window-size.txt");
}

float scaleFromSettingsText (const juce::String& text)
{
    const int percentage = std::atoi (text.trim().toRawUTF8());
    for (int size : kWindowSizes)
        if (size == percentage)
            return (float) size / 100.0f;
    return 1.0f;
}

ScaledEditor::ScaledEditor (juce::AudioProcessor& owner, juce::AudioProcessorEditor* content, juce::File settingsFile)
    : juce::AudioProcessorEditor (owner), inner (content), settings (std::move (settingsFile))
{
    holder.addAndMakeVisible (*inner);
    holder.onContentResized = [this]
    {
        if (! applying)
            apply();
    };
    addAndMakeVisible (holder);

    sizeButton.setColour (juce::TextButton::buttonColourId, kPanel);
    sizeButton.setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0xB2));
    sizeButton.setTooltip ("Window size");
    sizeButton.onClick = [this]
    {
        // The screen this window is on; without one (no display) every size is offered.
        juce::Rectangle<int> area (1 << 20, 1 << 20);
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            area = display->userArea;
        juce::Component::SafePointer<ScaledEditor> safe (this);
        sizeMenu (area).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton),
                                       [safe] (int chosen)
                                       {
                                           if (safe != nullptr && chosen > 0)
                                               safe->chooseSize (chosen);
                                       });
    };
    addAndMakeVisible (sizeButton);

    scale = scaleFromSettingsText (settings.loadFileAsString());
    apply();
}

ScaledEditor::~ScaledEditor()
{
    holder.removeChildComponent (inner.get());
}

juce::PopupMenu ScaledEditor::sizeMenu (juce::Rectangle<int> usableArea) const
{
    juce::PopupMenu menu;
    for (int size : kWindowSizes)
    {
        const float s = (float) size / 100.0f;
        const bool fits = juce::roundToInt ((float) inner->getWidth() * s) <= usableArea.getWidth()
                       && juce::roundToInt ((float) inner->getHeight() * s) + kTopBar <= usableArea.getHeight();
        if (fits || size == kWindowSizes[0])
            menu.addItem (size, juce::String (size) + "%", true, size == percent());
    }
    return menu;
}

void ScaledEditor::chooseSize (int percentage)
{
    scale = scaleFromSettingsText (juce::String (percentage));
    // A folder or file that cannot be written leaves the new scale in effect for this window.
    if (settings.getParentDirectory().createDirectory())
        settings.replaceWithText (juce::String (percent()));
    apply();
}

void ScaledEditor::apply()
{
    applying = true;
    inner->setBounds (0, 0, inner->getWidth(), inner->getHeight());
    holder.setBounds (inner->getLocalBounds());
    holder.setTransform (juce::AffineTransform::scale (scale).translated (0.0f, (float) kTopBar));
    sizeButton.setButtonText (juce::String (percent()) + "%");
    setBounds (getX(), getY(),
               juce::roundToInt ((float) inner->getWidth() * scale),
               juce::roundToInt ((float) inner->getHeight() * scale) + kTopBar);
    sizeButton.toFront (false);
    applying = false;
}

void ScaledEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBg);
    g.setColour (kCream.withAlpha ((juce::uint8) 0x0F));
    g.fillRect (0, kTopBar - 1, getWidth(), 1);
}

void ScaledEditor::resized()
{
    sizeButton.setBounds (getWidth() - 50, 4, 44, 18);
}
} // namespace vx
