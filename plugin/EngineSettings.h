#pragma once

#include <array>

// What moves the controls over time, as the settings name it: two LFOs and an envelope
// follower, and eight slots, each a source, a target and an amount (a share of the target's
// whole range, either way). The sources run in plugin/dsp/ModulationSources.h, the slots in
// plugin/dsp/ModulationRouting.h.
namespace vuruvidad::modulation
{
enum class Shape
{
    sine,
    triangle,
    sawUp,
    sawDown,
    square,
    random // a new value each cycle
};
inline constexpr const char* shapeNames[] = { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random" };

// The LFOs' sync choices: "Off" (the rate in hertz), then note lengths from 1/64 to 8 bars,
// each straight, dotted and triplet up to the whole note. Lengths in quarter notes; a bar is
// the host's bar (its time signature), counted in quarter notes as the signature says.
struct NoteLength
{
    const char* name;
    double quarters; // for a note; for a bar, how many bars
    bool bars;
};
inline constexpr NoteLength noteLengths[] = {
    { "Off", 0.0, false },
    { "1/64T", 1.0 / 24.0, false }, { "1/64", 1.0 / 16.0, false }, { "1/64D", 3.0 / 32.0, false },
    { "1/32T", 1.0 / 12.0, false }, { "1/32", 1.0 / 8.0, false },  { "1/32D", 3.0 / 16.0, false },
    { "1/16T", 1.0 / 6.0, false },  { "1/16", 0.25, false },       { "1/16D", 0.375, false },
    { "1/8T", 1.0 / 3.0, false },   { "1/8", 0.5, false },         { "1/8D", 0.75, false },
    { "1/4T", 2.0 / 3.0, false },   { "1/4", 1.0, false },         { "1/4D", 1.5, false },
    { "1/2T", 4.0 / 3.0, false },   { "1/2", 2.0, false },         { "1/2D", 3.0, false },
    { "1/1T", 8.0 / 3.0, false },   { "1/1", 4.0, false },         { "1/1D", 6.0, false },
    { "2 bars", 2.0, true },        { "4 bars", 4.0, true },       { "8 bars", 8.0, true },
};
inline constexpr int kNumNoteLengths = (int) (sizeof (noteLengths) / sizeof (noteLengths[0]));

// One LFO's settings.
struct LfoSettings
{
    Shape shape = Shape::sine;
    float rateHz = 1.0f;
    int sync = 0; // an index of noteLengths; 0: off
    float phaseDegrees = 0.0f;
};

enum class Source
{
    off,
    lfo1,
    lfo2,
    envelope
};
inline constexpr const char* sourceNames[] = { "Off", "LFO 1", "LFO 2", "Envelope" };

enum class Target
{
    drive,
    lowAmount,
    midAmount,
    highAmount,
    lowLevel,
    midLevel,
    highLevel,
    lowMix,
    midMix,
    highMix,
    lowDynamics,
    midDynamics,
    highDynamics,
    lowSplit,
    highSplit,
    mix
};
inline constexpr int kNumTargets = 16;

// Each target's range, as its parameter has it; a split moves in octaves across its range.
struct TargetRange
{
    const char* name;
    float lowest, highest;
    bool octaves;
};
inline constexpr TargetRange targets[kNumTargets] = {
    { "Drive", 0.0f, 24.0f, false },
    { "Low", 0.0f, 200.0f, false },         { "Mid", 0.0f, 200.0f, false },         { "High", 0.0f, 200.0f, false },
    { "Low Level", -18.0f, 18.0f, false },  { "Mid Level", -18.0f, 18.0f, false },  { "High Level", -18.0f, 18.0f, false },
    { "Low Mix", 0.0f, 100.0f, false },     { "Mid Mix", 0.0f, 100.0f, false },     { "High Mix", 0.0f, 100.0f, false },
    { "Low Dynamics", -100.0f, 100.0f, false }, { "Mid Dynamics", -100.0f, 100.0f, false }, { "High Dynamics", -100.0f, 100.0f, false },
    { "Low Split", 40.0f, 1000.0f, true },  { "High Split", 1000.0f, 16000.0f, true },
    { "Mix", 0.0f, 100.0f, false },
};

struct Slot
{
    Source source = Source::off;
    Target target = Target::drive;
    float amountPercent = 0.0f; // -100 .. 100 % of the target's range
};

inline constexpr int kNumSlots = 8;
using Slots = std::array<Slot, kNumSlots>;

// The envelope follower's source: the input, or a band before it is shaped.
inline constexpr const char* envelopeSourceNames[] = { "Input", "Low", "Mid", "High" };

struct Settings
{
    std::array<LfoSettings, 2> lfos {};
    int envelopeSource = 0; // an index of envelopeSourceNames
    float attackMs = 10.0f, releaseMs = 100.0f, gainDb = 0.0f;
    Slots slots {};

    bool anyInUse() const noexcept
    {
        for (const auto& slot : slots)
            if (slot.source != Source::off && slot.amountPercent != 0.0f)
                return true;
        return false;
    }
};
} // namespace vuruvidad::modulation

namespace vuruvidad
{
// What of the stereo image a band shapes: the choice indices of its "Stereo" parameter.
enum StereoMode
{
    leftRight = 0, // left and right, each
    midOnly = 1,   // the mid, (L + R) / 2; the side passes dry
    sideOnly = 2,  // the side, (L - R) / 2; the mid passes dry
    midAndSide = 3 // the mid and the side, each
};
inline constexpr int kNumStereoModes = 4;
// Any number as a stereo mode, held inside the range (a value from outside may be anything).
inline constexpr int stereoModeFrom (int index) noexcept { return index < 0 ? 0 : (index >= kNumStereoModes ? kNumStereoModes - 1 : index); }

// Everything the engine plays by, as plain numbers: one value holds for a control step. The
// processor reads it from the parameters (ParameterReadings::settings()); engine tests and
// benchmarks write it themselves. Values are in the parameters' own units and ranges.
struct EngineSettings
{
    static constexpr int kNumBands = 3;

    struct Band
    {
        float amountPercent = 100.0f;
        int type = 0; // an index of choices::typeNames
        bool on = true;
        bool soloed = false;
        int stereo = leftRight; // a StereoMode
        float levelDb = 0.0f;
        float mixPercent = 100.0f;
        float dynamicsPercent = 0.0f;
    };

    float driveDb = 0.0f;
    float mixPercent = 100.0f;
    float lowSplitHz = 200.0f, highSplitHz = 4000.0f;
    bool bypassed = false;
    bool match = false;
    bool delta = false;
    int oversamplingChoice = 0; // an index of choices::oversamplingNames
    std::array<Band, kNumBands> bands {};
    modulation::Settings modulation {};

    bool anySoloed() const noexcept { return bands[0].soloed || bands[1].soloed || bands[2].soloed; }
};
} // namespace vuruvidad
