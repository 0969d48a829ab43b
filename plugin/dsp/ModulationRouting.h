#pragma once

#include "plugin/EngineSettings.h"

#include <algorithm>
#include <array>
#include <cmath>

// Where the sources go (the slots of EngineSettings::modulation): slots on one target add up,
// and the result stays inside the target's range; the host's value (the base) is never written.
namespace vuruvidad::modulation
{
// The sources' values at one point: the LFOs in [-1, 1], the envelope in [0, 1].
struct SourceValues
{
    float lfo1 = 0.0f, lfo2 = 0.0f, envelope = 0.0f;

    float of (Source s) const noexcept
    {
        switch (s)
        {
            case Source::lfo1:     return lfo1;
            case Source::lfo2:     return lfo2;
            case Source::envelope: return envelope;
            case Source::off:      break;
        }
        return 0.0f;
    }
};

// The place of a target's value in its settings.
inline float& valueOf (EngineSettings& s, Target t) noexcept
{
    switch (t)
    {
        case Target::drive:        return s.driveDb;
        case Target::lowAmount:    return s.bands[0].amountPercent;
        case Target::midAmount:    return s.bands[1].amountPercent;
        case Target::highAmount:   return s.bands[2].amountPercent;
        case Target::lowLevel:     return s.bands[0].levelDb;
        case Target::midLevel:     return s.bands[1].levelDb;
        case Target::highLevel:    return s.bands[2].levelDb;
        case Target::lowMix:       return s.bands[0].mixPercent;
        case Target::midMix:       return s.bands[1].mixPercent;
        case Target::highMix:      return s.bands[2].mixPercent;
        case Target::lowDynamics:  return s.bands[0].dynamicsPercent;
        case Target::midDynamics:  return s.bands[1].dynamicsPercent;
        case Target::highDynamics: return s.bands[2].dynamicsPercent;
        case Target::lowSplit:     return s.lowSplitHz;
        case Target::highSplit:    return s.highSplitHz;
        case Target::mix:          return s.mixPercent;
    }
    return s.driveDb;
}

// The settings the slots make of `base` with the sources at `values`: each target moved by the
// sum of its slots' shares of its range, then held inside the range.
inline EngineSettings modulated (const EngineSettings& base, const Slots& slots, const SourceValues& values) noexcept
{
    std::array<float, kNumTargets> share {};
    bool any = false;
    for (const auto& slot : slots)
    {
        const int t = (int) slot.target;
        if (slot.source == Source::off || t < 0 || t >= kNumTargets || ! std::isfinite (slot.amountPercent))
            continue;
        const float source = values.of (slot.source);
        if (! std::isfinite (source))
            continue;
        share[(size_t) t] += std::clamp (slot.amountPercent, -100.0f, 100.0f) / 100.0f * source;
        any = true;
    }
    EngineSettings result = base;
    if (! any)
        return result;
    for (int t = 0; t < kNumTargets; ++t)
    {
        if (share[(size_t) t] == 0.0f)
            continue;
        const auto& range = targets[t];
        float& value = valueOf (result, (Target) t);
        if (range.octaves)
        {
            const float span = std::log2 (range.highest / range.lowest);
            const float at = std::log2 (std::max (value, range.lowest) / range.lowest) + share[(size_t) t] * span;
            value = range.lowest * std::exp2 (std::clamp (at, 0.0f, span));
        }
        else
        {
            value = std::clamp (value + share[(size_t) t] * (range.highest - range.lowest), range.lowest, range.highest);
        }
    }
    return result;
}
} // namespace vuruvidad::modulation
