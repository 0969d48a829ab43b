#pragma once

#include <array>

namespace vuruvidad
{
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
        int stereo = 0; // an index of choices::stereoNames (a StereoMode)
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
