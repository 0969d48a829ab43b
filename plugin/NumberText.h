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
} // namespace vuruvidad
