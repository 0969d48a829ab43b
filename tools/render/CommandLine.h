#pragma once

#include "SoundFiles.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vuruvidad::render
{
extern const char* const usage;

// Everything the command line asks for, checked for form but not yet against the files.
struct Options
{
    std::vector<juce::File> inputs;
    juce::File output;                  // IN OUT form
    juce::File outputFolder;            // --out-dir form
    std::optional<std::string> format;  // --format: the batch outputs' extension
    std::optional<SampleWidth> bits;    // --bits
    juce::File stateIn, stateOut, snapshot;
    std::optional<juce::String> preset; // --preset: a factory or user preset's name, or a file
    juce::File presetOut;               // --save-preset
    std::vector<std::pair<juce::String, juce::String>> settings;
    int blockSize = 512;
    std::optional<double> bpm;          // --bpm: the transport plays from bar 1 at this tempo
    int jobs = 0;                       // 0: one per core
    bool trim = true;
    bool json = false;
    bool list = false;
    bool listPresets = false;
    bool help = false;

    bool isBatch() const { return outputFolder != juce::File(); }
};

struct UsageError
{
    std::string message;
};

std::variant<Options, UsageError> parseArguments (const std::vector<std::string>& args);

// Paths on the command line are relative to the working folder.
juce::File fileArgument (const std::string& path);
} // namespace vuruvidad::render
