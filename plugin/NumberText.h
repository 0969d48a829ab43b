#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace vuruvidad
{
// Strict number parse for session values and command lines: the whole text (blanks around it
// aside) must be one finite decimal number.
inline std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace vuruvidad
