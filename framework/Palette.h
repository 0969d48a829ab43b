#pragma once

#include <juce_graphics/juce_graphics.h>

// The maker's palette, ARGB with the alpha byte first.
namespace vx
{
inline const juce::Colour kBg { 0xFF10131Cu };    // window background
inline const juce::Colour kPanel { 0xFF181D2Au }; // panels, button faces
inline const juce::Colour kCyan { 0xFF19F0D8u };  // accent
inline const juce::Colour kCream { 0xFFF7ECD2u }; // text and grid
inline const juce::Colour kBlue { 0xFF3D8BFFu };  // lit band toggles
inline const juce::Colour kOrange { 0xFFFF9F43u }; // second accent
} // namespace vx
