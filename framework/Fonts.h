#pragma once

#include <juce_graphics/juce_graphics.h>

// One place for the differences between JUCE 7 and JUCE 8 in font and text-measuring APIs.
namespace vx
{
inline juce::Font font (float height, bool bold = false)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
   #else
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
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
