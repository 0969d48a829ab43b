#pragma once

#include "plugin/EngineSettings.h"
#include "plugin/dsp/Glide.h"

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

inline float valueOf (const EngineSettings& s, Target t) noexcept
{
    return valueOf (const_cast<EngineSettings&> (s), t); // the same place, only read
}

using Shares = std::array<float, kNumTargets>; // each target's move, as a share of its range

// Each target's range is moved by its share, and the result held inside the range (a split
// moves in octaves).
inline EngineSettings withShares (const EngineSettings& base, const Shares& share) noexcept
{
    EngineSettings result = base;
    for (int t = 0; t < kNumTargets; ++t)
    {
        if (share[(size_t) t] == 0.0f || ! std::isfinite (share[(size_t) t]))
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

// The slots' shares with the sources at `values`: slots on one target add up.
inline Shares sharesOf (const Slots& slots, const SourceValues& values) noexcept
{
    Shares share {};
    for (const auto& slot : slots)
    {
        const int t = (int) slot.target;
        if (slot.source == Source::off || t < 0 || t >= kNumTargets || ! std::isfinite (slot.amountPercent))
            continue;
        const float source = values.of (slot.source);
        if (std::isfinite (source))
            share[(size_t) t] += std::clamp (slot.amountPercent, -100.0f, 100.0f) / 100.0f * source;
    }
    return share;
}

// The settings the slots make of `base` with the sources at `values`.
inline EngineSettings modulated (const EngineSettings& base, const Slots& slots, const SourceValues& values) noexcept
{
    return withShares (base, sharesOf (slots, values));
}

// The slots as they sound: an amount that changes glides to its new value, and a slot whose
// source or target changes crossfades from the old to the new, so that no move of a slot steps.
class SmoothedSlots
{
public:
    void prepare (int glideSamples, int segmentSamples) noexcept
    {
        for (auto& s : state)
        {
            s.amount.prepare (glideSamples, segmentSamples, Glide::Scale::linear);
            s.fade.prepare (glideSamples, segmentSamples);
        }
        jumpTo ({});
    }

    // At once (modulation starting, nothing of it heard before).
    void jumpTo (const Slots& slots) noexcept
    {
        for (size_t i = 0; i < state.size(); ++i)
        {
            auto& s = state[i];
            s.now = s.before = effective (slots[i]);
            s.amount.jumpTo (s.now.amountPercent);
            s.fade.finish();
        }
    }

    // Takes the slots for the next step of `samples`.
    void setTargets (const Slots& slots) noexcept
    {
        for (size_t i = 0; i < state.size(); ++i)
        {
            auto& s = state[i];
            const Slot wanted = effective (slots[i]);
            if ((wanted.source != s.now.source || wanted.target != s.now.target) && ! s.fade.isRunning())
            {
                s.before = s.now;
                s.before.amountPercent = s.amount.value();
                s.now.source = wanted.source;
                s.now.target = wanted.target;
                s.fade.restart();
            }
            s.now.amountPercent = wanted.amountPercent;
            s.amount.setTarget (wanted.amountPercent);
        }
    }

    // The shares at the end of a step of `samples`, the sources then at `values`; moves on.
    Shares advance (int samples, const SourceValues& values) noexcept
    {
        Shares share {};
        for (auto& s : state)
        {
            for (int left = samples; left > 0 && s.amount.isMoving();)
            {
                const int step = std::min (left, s.amount.samplesLeft());
                s.amount.advance (step);
                left -= step;
            }
            s.fade.advance (samples);
            const float w = s.fade.isRunning() ? (float) s.fade.shapeAt (s.fade.position()) : 1.0f;
            add (share, s.now.source, s.now.target, s.amount.value() * w, values);
            if (w < 1.0f)
                add (share, s.before.source, s.before.target, s.before.amountPercent * (1.0f - w), values);
        }
        return share;
    }

    // What advance() would give, leaving the slots as they are.
    Shares preview (int samples, const SourceValues& values) const noexcept
    {
        auto copy = *this;
        return copy.advance (samples, values);
    }

    // How far a source moves its targets at most: the sum of the shares of the slots it drives
    // (those on their way out included), per unit of the source.
    float reachOf (Source source) const noexcept
    {
        float reach = 0.0f;
        for (const auto& s : state)
        {
            if (s.now.source == source)
                reach += std::abs (s.amount.value()) / 100.0f;
            if (s.fade.isRunning() && s.before.source == source)
                reach += std::abs (s.before.amountPercent) / 100.0f;
        }
        return reach;
    }

    // Whether anything of the slots is still heard (or on its way out).
    bool anyHeard() const noexcept
    {
        for (const auto& s : state)
            if (s.fade.isRunning() || s.amount.isMoving() || (s.now.source != Source::off && s.amount.value() != 0.0f))
                return true;
        return false;
    }

private:
    struct State
    {
        Slot now, before;
        Glide amount;
        Ramp fade;
    };

    // A slot as it sounds: off, or a source on a target by an amount inside its range.
    static Slot effective (Slot slot) noexcept
    {
        if (! std::isfinite (slot.amountPercent) || (int) slot.target < 0 || (int) slot.target >= kNumTargets)
            return {};
        slot.amountPercent = std::clamp (slot.amountPercent, -100.0f, 100.0f);
        if (slot.source == Source::off)
            slot.amountPercent = 0.0f;
        return slot;
    }

    static void add (Shares& share, Source source, Target target, float amountPercent, const SourceValues& values) noexcept
    {
        if (source == Source::off || amountPercent == 0.0f)
            return;
        const float v = values.of (source);
        if (std::isfinite (v))
            share[(size_t) target] += amountPercent / 100.0f * v;
    }

    std::array<State, kNumSlots> state;
};
} // namespace vuruvidad::modulation
