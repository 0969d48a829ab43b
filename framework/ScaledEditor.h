#pragma once

#include "RepaintFallback.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace vx
{
// Where the user's window scale is remembered: one line, the size in percent ("100").
juce::File uiScaleFile();

// The sizes a window offers, in percent.
inline constexpr int kWindowSizes[] = { 75, 85, 100, 125, 150, 200 };

// Reads a window-scale file's text: one of the sizes selects it, anything else 100 %.
float scaleFromSettingsText (const juce::String& text);

// Shows any editor at one of the sizes below a small top bar with a percentage button, whose
// menu offers the sizes that fit the screen; the choice is written to uiScaleFile() and read by
// every editor built later. A remembered size that does not fit the screen the window opens on
// gives way to the largest that does (the file keeps the user's choice). The content is drawn
// through a transform, so text and vectors stay sharp at every size; above 100 % the top bar
// and its button grow with it. A host that keeps the window at another size than the one asked
// for (an LV2 host whose window does not shrink, a window dragged larger) gets the content
// scaled to fill it, in proportion and centred.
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
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress&) override;

    void apply();
    float getScale() const noexcept { return scale; }
    // The scale the content is drawn at: getScale(), or what fills a window of another size.
    float getShownScale() const noexcept { return shownScale; }
    // Where the content is drawn, in this window.
    juce::Rectangle<int> contentArea() const;
    // The size the user chose (or the file remembers), which a small screen may not show.
    float getChosenScale() const noexcept { return chosenScale; }
    // The top bar's height at the size shown.
    int topBarHeight() const noexcept;
    int percent() const noexcept { return juce::roundToInt (scale * 100.0f); }
    juce::AudioProcessorEditor* getContent() const noexcept { return inner.get(); }
    juce::TextButton& getSizeButton() noexcept { return sizeButton; }

    // The sizes whose window fits inside an area of the screen (the smallest always does), as
    // the button's menu lists them: item ID = percent, the current one ticked.
    juce::PopupMenu sizeMenu (juce::Rectangle<int> usableArea) const;
    // What choosing a size from the menu does: apply it and remember it.
    void chooseSize (int percentage);
    // Shows the chosen size if the window fits in `usableArea` at it, else the largest size
    // that fits (the smallest when none does).
    void fitTo (juce::Rectangle<int> usableArea);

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
    // A text field of the content's that is open for typing (a value box, a name), if any.
    juce::TextEditor* openTextField() const;
    // The window's size at a scale: the content scaled, under the top bar.
    juce::Point<int> windowSizeAt (float scaleToTry) const;
    // The largest scale whose content and top bar fit a window of this size.
    float scaleFilling (int width, int height) const;
    // The usable area of the display the window is on; none without a display.
    std::optional<juce::Rectangle<int>> screenArea() const;

   #if JUCE_WINDOWS
    RepaintFallback repaintFallback { *this }; // a display whose vertical blank never signals
   #endif
    float scale = 1.0f;
    float chosenScale = 1.0f;
    float shownScale = 1.0f;
    bool applying = false;
    juce::File settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace vx
