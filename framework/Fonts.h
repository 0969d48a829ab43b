#pragma once

#include <juce_graphics/juce_graphics.h>

// One place for the differences between JUCE 7 and JUCE 8 in font and text-measuring APIs.
namespace vx
{
// The smallest text the editors draw, at 100 %: its capitals stay 6 px tall at 75 %.
constexpr float kSmallestText = 13.0f;

// A font of a fixed pixel height; the default typeface unless one is named.
inline juce::Font font (float height, bool bold = false, const juce::String& typefaceName = {})
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (typefaceName.isEmpty() ? juce::FontOptions (height, style) : juce::FontOptions (typefaceName, height, style));
   #else
    return typefaceName.isEmpty() ? juce::Font (height, style) : juce::Font (typefaceName, height, style);
   #endif
}

// Width of one line of text set in a font.
inline float stringWidth (const juce::Font& f, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (f, text);
   #else
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
   #endif
}
} // namespace vx
