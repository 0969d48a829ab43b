#include "ScaledEditor.h"

#include "Menus.h"
#include "Palette.h"

#include <cmath>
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
        // Without a display every size is offered.
        showMenu (sizeMenu (screenArea().value_or (juce::Rectangle<int> (1 << 20, 1 << 20))), sizeButton,
                  [this] (int chosen)
                  {
                      if (chosen > 0)
                          chooseSize (chosen);
                  });
    };
    addAndMakeVisible (sizeButton);

    // The keyboard is for text fields only. A focused button would take keys a host wants (space
    // to play); and when a pop-up menu closes over an embedded editor, JUCE hands the returning
    // focus to the first button that wants it, after which a value box clicked open in an LV2
    // host (jalv) never receives what is typed.
    std::function<void (juce::Component&)> keepKeysFromButtons = [&keepKeysFromButtons] (juce::Component& c)
    {
        if (dynamic_cast<juce::Button*> (&c) != nullptr)
            c.setWantsKeyboardFocus (false);
        for (auto* child : c.getChildren())
            keepKeysFromButtons (*child);
    };
    keepKeysFromButtons (*this);

    chosenScale = scale = scaleFromSettingsText (settings.loadFileAsString());
    apply();
    if (const auto area = screenArea())
        fitTo (*area);
}

ScaledEditor::~ScaledEditor()
{
    holder.removeChildComponent (inner.get());
}

namespace
{
// The bar keeps its size below 100 % and grows with the content above it.
int topBarHeightAt (float scale) { return juce::roundToInt ((float) ScaledEditor::kTopBar * juce::jmax (1.0f, scale)); }
} // namespace

int ScaledEditor::topBarHeight() const noexcept
{
    return topBarHeightAt (shownScale);
}

juce::Point<int> ScaledEditor::windowSizeAt (float s) const
{
    return { juce::roundToInt ((float) inner->getWidth() * s), juce::roundToInt ((float) inner->getHeight() * s) + topBarHeightAt (s) };
}

std::optional<juce::Rectangle<int>> ScaledEditor::screenArea() const
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        return display->userArea;
    return std::nullopt;
}

juce::PopupMenu ScaledEditor::sizeMenu (juce::Rectangle<int> usableArea) const
{
    juce::PopupMenu menu;
    for (int size : kWindowSizes)
    {
        const auto window = windowSizeAt ((float) size / 100.0f);
        const bool fits = window.x <= usableArea.getWidth() && window.y <= usableArea.getHeight();
        if (fits || size == kWindowSizes[0])
            menu.addItem (size, juce::String (size) + "%", true, size == percent());
    }
    return menu;
}

void ScaledEditor::chooseSize (int percentage)
{
    chosenScale = scale = scaleFromSettingsText (juce::String (percentage));
    // A folder or file that cannot be written leaves the new scale in effect for this window.
    if (settings.getParentDirectory().createDirectory())
        settings.replaceWithText (juce::String (percent()));
    apply();
}

void ScaledEditor::fitTo (juce::Rectangle<int> usableArea)
{
    float fitting = (float) kWindowSizes[0] / 100.0f;
    for (int size : kWindowSizes)
    {
        const float s = (float) size / 100.0f;
        const auto window = windowSizeAt (s);
        if (s <= chosenScale && window.x <= usableArea.getWidth() && window.y <= usableArea.getHeight())
            fitting = s;
    }
    if (fitting != scale)
    {
        scale = fitting;
        apply();
    }
}

// The host has put the window on a screen (or moved it to another): show what fits there.
void ScaledEditor::parentHierarchyChanged()
{
    if (getPeer() != nullptr)
        if (const auto area = screenArea())
            fitTo (*area);
}

void ScaledEditor::apply()
{
    applying = true;
    inner->setBounds (0, 0, inner->getWidth(), inner->getHeight());
    holder.setBounds (inner->getLocalBounds());
    sizeButton.setButtonText (juce::String (percent()) + "%");
    const auto window = windowSizeAt (scale);
    setBounds (getX(), getY(), window.x, window.y);
    resized(); // the bar may have grown while the width stayed
    sizeButton.toFront (false);
    applying = false;
}

float ScaledEditor::scaleFilling (int width, int height) const
{
    const float w = (float) juce::jmax (1, inner->getWidth()), h = (float) juce::jmax (1, inner->getHeight());
    const float bar = (float) kTopBar;
    // The bar keeps its height up to 100 % and grows in proportion above it.
    const float byHeight = (float) height >= h + bar ? (float) height / (h + bar) : ((float) height - bar) / h;
    return juce::jlimit (0.25f, 4.0f, juce::jmin ((float) width / w, byHeight));
}

juce::Rectangle<int> ScaledEditor::contentArea() const
{
    return holder.getBoundsInParent();
}

juce::TextEditor* ScaledEditor::openTextField() const
{
    std::function<juce::TextEditor* (juce::Component&)> find = [&find] (juce::Component& c) -> juce::TextEditor*
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (&c); field != nullptr && field->isEnabled() && ! field->isReadOnly())
            return field;
        for (auto* child : c.getChildren())
            if (child->isVisible())
                if (auto* field = find (*child))
                    return field;
        return nullptr;
    };
    return find (*inner);
}

// Keys reach the window itself when no component holds the keyboard: in an embedded editor the
// host's window system can leave JUCE's focus elsewhere after a text field was clicked open.
// What is typed then belongs to the open field.
bool ScaledEditor::keyPressed (const juce::KeyPress& key)
{
    if (auto* field = openTextField(); field != nullptr && ! field->hasKeyboardFocus (false))
    {
        juce::Component::SafePointer<juce::TextEditor> safe (field);
        if (field->isShowing())
            field->grabKeyboardFocus();
        return safe != nullptr && safe->keyPressed (key);
    }
    // With nothing inside focused, the window itself has the keys: the content's shortcuts.
    return inner != nullptr && inner->keyPressed (key);
}

void ScaledEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBg);
    g.setColour (kCream.withAlpha ((juce::uint8) 0x0F));
    g.fillRect (0, topBarHeight() - 1, getWidth(), 1);
}

void ScaledEditor::resized()
{
    // The size asked for, give or take a host's rounding, shows the chosen scale exactly.
    const auto asked = windowSizeAt (scale);
    const bool asAsked = std::abs (getWidth() - asked.x) <= 1 && std::abs (getHeight() - asked.y) <= 1;
    shownScale = asAsked || getWidth() <= 0 || getHeight() <= 0 ? scale : scaleFilling (getWidth(), getHeight());

    const int bar = topBarHeightAt (shownScale);
    const float left = asAsked ? 0.0f : std::floor (((float) getWidth() - (float) inner->getWidth() * shownScale) * 0.5f);
    const float top = asAsked ? 0.0f : std::floor (((float) (getHeight() - bar) - (float) inner->getHeight() * shownScale) * 0.5f);
    holder.setTransform (juce::AffineTransform::scale (shownScale).translated (juce::jmax (0.0f, left), (float) bar + juce::jmax (0.0f, top)));

    // Laid out at 100 % and drawn through the bar's own scale, text and all.
    const float barScale = juce::jmax (1.0f, shownScale);
    sizeButton.setTransform (juce::AffineTransform::scale (barScale));
    sizeButton.setBounds (juce::roundToInt ((float) getWidth() / barScale) - 50, 4, 44, 18);
}
} // namespace vx
