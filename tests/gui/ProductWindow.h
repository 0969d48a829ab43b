#pragma once

// Product windows for the editor tests: a window over a processor, remembering its size in a
// test's own file, music to play through it, and pixel counting.
#include "GuiTestSupport.h"

#include "../TestHelpers.h"
#include "plugin/editor/EditorAssembly.h"
#include "plugin/editor/HarmonicsEditor.h"

#include <functional>
#include <vector>

namespace product_testing
{
using vuruvidad::view::HarmonicsEditor;
using vuruvidad::view::HarmonicsGraph;

class TempFolder
{
public:
    TempFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("vx-view-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// A product window over its own processor, remembering its size in a file of the test's.
struct Window
{
    explicit Window (HarmonicsProcessor& p, juce::File settings) : processor (p)
    {
        outer.reset (vuruvidad::view::createEditor (processor, std::move (settings)));
    }
    ~Window() { processor.editorBeingDeleted (outer.get()); }

    vx::ScaledEditor& scaled() { return *static_cast<vx::ScaledEditor*> (outer.get()); }
    HarmonicsEditor& product() { return *static_cast<HarmonicsEditor*> (scaled().getContent()); }

    HarmonicsProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> outer;
};

// A product window at a remembered size ("75", "100", ...), over a processor of its own
// (prepared at 48 kHz before the window opens, if asked).
struct SizedWindow
{
    explicit SizedWindow (const char* size, bool prepared = false)
    {
        if (prepared)
            processor.prepareToPlay (48000.0, 512);
        temp.file ("size.txt").replaceWithText (size);
        window = std::make_unique<Window> (processor, temp.file ("size.txt"));
    }
    HarmonicsGraph& graph() { return window->product().getGraph(); }

    HarmonicsProcessor processor;
    TempFolder temp;
    std::unique_ptr<Window> window;
};

inline void fillRing (HarmonicsProcessor::TapRing& ring, std::function<float (int)> f)
{
    for (int i = 0; i < HarmonicsProcessor::kRingSize; ++i)
        ring[(size_t) i].store (f (i));
}

// Drums and a chord: decaying noise bursts and tones under a sustained triad.
inline std::vector<float> music (double rate, int length)
{
    std::vector<float> x ((size_t) length);
    juce::Random rng (5);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate, beat = std::fmod (t, 0.25);
        const double kick = std::sin (2 * testing_support::kPi * 55.0 * t) * std::exp (-beat * 18.0) * (std::fmod (t, 0.5) < 0.25 ? 1.0 : 0.0);
        const double hat = (rng.nextFloat() * 2.0 - 1.0) * std::exp (-beat * 60.0) * 0.3;
        double chord = 0;
        for (double f : { 220.0, 277.18, 329.63, 440.0 })
            for (int k = 1; k <= 6; ++k)
                chord += std::sin (2 * testing_support::kPi * f * k * t) / (k * 14.0);
        x[(size_t) i] = (float) (0.45 * kick + hat + chord);
    }
    return x;
}

// Music through the processor in 512-sample blocks for `seconds`, the editor's timers running
// as in a host.
inline void playMusic (HarmonicsProcessor& p, int seconds)
{
    const auto x = music (48000.0, 48000 * seconds);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + 512 <= x.size(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, x.data() + start, 512);
        p.processBlock (buffer, midi);
        if ((start / 512) % 8 == 0)
            gui_testing::pump (5);
    }
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

inline bool isOrange (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 200 && c.getBlue() < 110; }
inline bool isCream (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 190 && c.getBlue() > 150; }
} // namespace product_testing
