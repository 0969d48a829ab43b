#pragma once

#include "framework/Editor.h"
#include "framework/Palette.h"

#include <gtest/gtest.h>

namespace gui_testing
{
// A small processor with a parameter tree of its own, for testing the generic editor apart
// from the product.
class TreeProcessor : public juce::AudioProcessor
{
public:
    TreeProcessor() : tree (*this, nullptr, "TEST", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        for (auto id : { "a", "b", "c", "d", "e", "f", "g", "h" })
            l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, juce::String ("Knob ") + id,
                                                                juce::NormalisableRange<float> (0.0f, 10.0f, 0.1f), 5.0f));
        auto choice = [&l] (const char* id, const char* name, juce::StringArray items)
        {
            l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, 0));
        };
        choice ("onoff", "Switch", { "Off", "On" });
        choice ("abc", "Letters", { "Alpha", "Beta", "Gamma" });
        choice ("drive3", "Drive Mode", { "Off", "Soft", "Hard" });
        choice ("bandon", "Band On", { "Active", "Off" });
        choice ("power", "Power", { "Active", "Bypass" });
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return l;
    }

    const juce::String getName() const override { return "Tree"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void set (const char* id, float rawValue)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }
    float get (const char* id) { return tree.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState tree;
};

// Builds a generic editor over a TreeProcessor; deletes it the way hosts do.
struct EditorFixture
{
    // A meter from 0 to 60 of its source, hanging from the top.
    static vx::Editor::Meter firstMeter (std::function<float()> source)
    {
        vx::Editor::Meter meter;
        meter.label = "Meter";
        meter.source = std::move (source);
        meter.minDb = 0.0f;
        meter.maxDb = 60.0f;
        meter.text = [] { return juce::String ("-"); };
        meter.fillsUp = false;
        return meter;
    }

    explicit EditorFixture (juce::StringArray layout, std::function<float()> source = [] { return 0.0f; })
        : editor (std::make_unique<vx::Editor> (processor, processor.tree, std::move (layout), "Title", firstMeter (std::move (source))))
    {
    }
    ~EditorFixture()
    {
        processor.editorBeingDeleted (editor.get());
    }

    TreeProcessor processor;
    std::unique_ptr<vx::Editor> editor;
};

// Counts gestures and value changes a host would see for one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0, changes = 0;
};

inline bool takesClicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

inline void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A real click: the button handles it through the message loop as it would a mouse click.
inline void click (juce::Button& button)
{
    button.triggerClick();
    pump();
}

// The texts of a menu's items, in order.
inline juce::StringArray menuItemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

// A mouse event at `position`; `clicks` is what getNumberOfClicks() says (2 on a double-click's
// second press and release).
inline juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> position, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto pos = position.toFloat();
    return juce::MouseEvent (source, pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                             pos, juce::Time::getCurrentTime(), clicks, false);
}

// A double-click as JUCE 7 delivers it from a real mouse: press and release, then a press and a
// release that count two clicks, and only then mouseDoubleClick (Component::internalMouseUp).
inline void doubleClickAt (juce::Component& c, juce::Point<int> position)
{
    c.mouseDown (pressAt (c, position, 1));
    c.mouseUp (pressAt (c, position, 1));
    c.mouseDown (pressAt (c, position, 2));
    c.mouseUp (pressAt (c, position, 2));
    c.mouseDoubleClick (pressAt (c, position, 2));
}

inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// A window's backing store for a component without one: it keeps what was painted, collects
// the areas the component asks to repaint, and repaints only those on flush(), as a window
// system does. What the user sees is image(), not a fresh paint of everything.
class BackingStore : public juce::CachedComponentImage
{
public:
    explicit BackingStore (juce::Component& c) : owner (c), shown (paintToImage (c)) {}

    void paint (juce::Graphics& g) override { g.drawImageAt (shown, 0, 0); }
    bool invalidateAll() override { dirty = owner.getLocalBounds(); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { dirty.add (area); return true; }
    void releaseResources() override {}

    // Repaints `area` as if the window system asked for it (another widget's repaint, say).
    void exposeOnly (juce::Rectangle<int> area) { dirty.add (area); flush(); }
    void flush()
    {
        if (dirty.isEmpty())
            return;
        juce::Graphics g (shown);
        g.reduceClipRegion (dirty);
        dirty.clear();
        owner.paintEntireComponent (g, true);
    }
    const juce::Image& image() const noexcept { return shown; }

private:
    juce::Component& owner;
    juce::Image shown;
    juce::RectangleList<int> dirty;
};

inline juce::File screenshotFolder()
{
    const juce::File folder (VX_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder;
}

inline void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace gui_testing
