#pragma once

#include <array>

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

    bool anySoloed() const noexcept { return bands[0].soloed || bands[1].soloed || bands[2].soloed; }
};
} // namespace vuruvidad
