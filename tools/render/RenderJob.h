#pragma once

#include "SoundFiles.h"
#include "plugin/state/Presets.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HarmonicsProcessor;

namespace vuruvidad::render
{
// The plug-in's settings for a run: a saved session, then a preset, then parameter changes by ID.
struct Settings
{
    std::optional<juce::MemoryBlock> session;
    std::optional<Preset> preset;
    std::vector<std::pair<juce::String, juce::String>> changes;

    // Applies the settings as a host session would; returns a one-line reason when one is bad.
    std::optional<std::string> applyTo (HarmonicsProcessor& processor) const;
};

// Sets one parameter, named by its ID or its name in any case, from text in its own units or a
// choice by name or index; returns a one-line reason when the name or the value is bad.
std::optional<std::string> applySetting (HarmonicsProcessor& processor, const juce::String& id, const juce::String& text);

// One input rendered to one output.
struct FileJob
{
    juce::File input, output;
    FileType type;                       // from the output's extension
    std::optional<SampleWidth> bits;     // asked for; otherwise the input's
    int blockSize = 512;
    std::optional<double> bpm;           // when set, the host's transport plays from bar 1 in 4/4
    bool trim = true;
    juce::File snapshot;                 // when set, the editor is open during the render
};

struct FileResult
{
    juce::File input, output;
    std::string error;                   // empty when the file was written
    int channels = 0, sampleRate = 0;
    int64_t frames = 0;
    int64_t promisedFrames = 0;          // what the input's header promised, where it is exact
    int64_t nonFiniteFrames = 0;         // input frames holding an Inf or a NaN, and the first
    int64_t firstNonFinite = -1;
    std::string format;                  // "24-bit FLAC"
    int latency = 0;
    float peakIn = 0.0f, peakOut = 0.0f;
    int64_t clippedSamples = 0;
    std::array<float, 3> addedHarmonicsDb {};
    double seconds = 0.0;

    bool ok() const { return error.empty(); }
    double realTimeFactor() const { return seconds > 0.0 ? (double) frames / sampleRate / seconds : 0.0; }
};

// Renders one file with a processor of its own. Thread-safe as long as no snapshot is asked for
// (the editor needs the message thread). `advanced` is called with each block's frame count.
FileResult renderFile (const FileJob& job, const Settings& settings, const std::function<void (int64_t)>& advanced);

// The same path for two files, through links and "..".
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace vuruvidad::render
