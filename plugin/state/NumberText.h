#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace vuruvidad
{
// Strict number parse for session values and command lines: the whole text (blanks around it
// aside) must be one finite decimal number with a "." as decimal point. Sessions are written
// that way whatever the locale, and hosts often run under the user's locale (a decimal comma),
// so nothing here may depend on LC_NUMERIC: std::from_chars never does.
inline std::optional<double> parseFiniteNumber (const juce::String& text)
{
    auto trimmed = text.trim().toStdString();
    // from_chars takes no leading "+"; accept one before a digit or a point, as strtod did.
    if (trimmed.size() > 1 && trimmed[0] == '+' && trimmed[1] != '-' && trimmed[1] != '+')
        trimmed.erase (0, 1);
    if (trimmed.empty())
        return std::nullopt;

    double value = 0.0;
    const auto* first = trimmed.data();
    const auto* last = first + trimmed.size();
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// A value as presets and sessions write it, with a "." whatever the locale: the fewest decimals that
// read back within two float steps of the value, so that a value on its parameter's grid reads
// as the grid has it (Drive's 0.1 dB steps give 0.1f * 114 = 11.400001, written "11.4"). Values
// off any grid (a split moved in octaves) keep every digit they need.
inline juce::String numberText (float value)
{
    char text[64];
    const float tolerance = 2.0f * (std::nextafter (std::abs (value), INFINITY) - std::abs (value));
    for (int decimals = 0; decimals <= 6; ++decimals)
    {
        const auto written = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
        float back = 0.0f;
        if (written.ec == std::errc() && std::from_chars (text, written.ptr, back).ec == std::errc()
            && std::abs (back - value) <= tolerance)
            return juce::String (text, (size_t) (written.ptr - text));
    }
    const auto shortest = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (shortest.ptr - text));
}
} // namespace vuruvidad
