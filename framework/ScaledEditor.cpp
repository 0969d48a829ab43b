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
    switch (std::atoi (text.trim().toRawUTF8()))
    {
        case 85: return 0.85f;
        case 75: return 0.75f;
        default: return 1.0f;
    }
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
        scale = scale > 0.9f ? 0.85f : (scale > 0.8f ? 0.75f : 1.0f);
        // A folder or file that cannot be written leaves the new scale in effect for this window.
        if (settings.getParentDirectory().createDirectory())
            settings.replaceWithText (juce::String (percent()));
        apply();
    };
    addAndMakeVisible (sizeButton);

    scale = scaleFromSettingsText (settings.loadFileAsString());
    apply();
}

ScaledEditor::~ScaledEditor()
{
    holder.removeChildComponent (inner.get());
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
