#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vx
{
// Where the user's window scale is remembered: one line, "100", "85" or "75".
juce::File uiScaleFile();

// Reads a window-scale file's text: 85 and 75 select those sizes, anything else 100 %.
float scaleFromSettingsText (const juce::String& text);

// Shows any editor at 100 %, 85 % or 75 % below a small top bar with a percentage button;
// the choice is written to uiScaleFile() and read by every editor built later.
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kTopBar = 26;

    // Takes ownership of `content`. `settingsFile` defaults to uiScaleFile().
    ScaledEditor (juce::AudioProcessor& processor, juce::AudioProcessorEditor* content,
                  juce::File settingsFile = uiScaleFile());
    ~ScaledEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void apply();
    float getScale() const noexcept { return scale; }
    int percent() const noexcept { return juce::roundToInt (scale * 100.0f); }
    juce::AudioProcessorEditor* getContent() const noexcept { return inner.get(); }
    juce::TextButton& getSizeButton() noexcept { return sizeButton; }

private:
    // Carries the scaling transform. JUCE expects an editor's own transform to be the host's,
    // so the content editor sits untransformed inside this plain component.
    struct Holder : juce::Component
    {
        std::function<void()> onContentResized;
        void childBoundsChanged (juce::Component*) override
        {
            if (onContentResized)
                onContentResized();
        }
    };

    Holder holder;
    std::unique_ptr<juce::AudioProcessorEditor> inner;
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;
    juce::File settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace vx
