#pragma once

#include "Glide.h"
#include "Oversampler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vuruvidad
{
// Takes the bands from one oversampling factor to another while audio plays. The factors
// delay the signal by different amounts, and a new factor's filters hold no past, so the output
// fades out, the bands change factor and fill their filters while the output stays silent,
// and the output fades back in (both fades raised cosines): a short silent gap, never a click.
//
// The audio thread calls begin() at the start of each sub-block, keeps the sub-block no longer
// than samplesToNextStep(), and has the output pass through applyGain(). Where a host is to be
// told the new factor's latency, the output stays silent after priming until it has been told
// (begin()'s `latencyTold`), for at most glideTimes::latencyWait: the audio never comes back with a
// latency the host has not been given.
class OversamplingSwitch
{
public:
    enum class Phase
    {
        steady,
        fadingOut,
        priming, // silent while the new factor's filters fill
        fadingIn
    };

    void prepare (double sampleRate, int choice)
    {
        fadeLength = glideLength (glideTimes::oversamplingFade, sampleRate);
        level.prepare (fadeLength, glideLength (glideTimes::segment, sampleRate));
        maxWait = glideLength (glideTimes::latencyWait, sampleRate);
        waited = 0;
        for (int c = 0; c < kNumOversamplingChoices; ++c)
            primeLengths[(size_t) c] = 2 * (int) std::lround (oversamplingLatency (c)) + 8;
        activeChoice = std::clamp (choice, 0, kNumOversamplingChoices - 1);
        phase = Phase::steady;
        level.finish();
        remaining = 0;
    }

    int active() const noexcept { return activeChoice; }

    // Samples the whole switch keeps the output below full level, from the first faded sample
    // to the last (for a change from steady to `choice`).
    int windowLength (int choice) const noexcept { return 2 * fadeLength + primeLength (choice); }

    // Moves towards `wanted` at a sub-block's start; true when the bands must now run at
    // active() (their filters reset).
    bool begin (int wanted, bool latencyTold = true) noexcept
    {
        wanted = std::clamp (wanted, 0, kNumOversamplingChoices - 1);
        switch (phase)
        {
            case Phase::steady:
                if (wanted != activeChoice)
                    fadeOutFromHere();
                return false;
            case Phase::fadingOut:
                if (wanted == activeChoice) // changed back before the switch: fade back in
                    fadeInFromHere();
                else if (remaining == 0)
                {
                    activeChoice = wanted;
                    phase = Phase::priming;
                    remaining = primeLength (wanted);
                    waited = 0;
                    return true;
                }
                return false;
            case Phase::priming:
            case Phase::fadingIn:
                if (wanted != activeChoice)
                    fadeOutFromHere();
                else if (remaining == 0 && phase == Phase::priming && ! latencyTold && waited < maxWait)
                {
                    remaining = kWaitStep; // silent a little longer, until the host has been told
                    waited += kWaitStep;
                }
                else if (remaining == 0)
                    phase == Phase::priming ? fadeInFromHere() : (void) (phase = Phase::steady);
                return false;
        }
        return false;
    }

    // The longest the next sub-block may be: every step of the switch starts on a sub-block.
    int samplesToNextStep() const noexcept { return phase == Phase::steady ? 1 << 30 : std::max (remaining, 1); }

    // Scales the sub-block's output (len samples, at most samplesToNextStep()) as the switch has it.
    void applyGain (float* const* channels, int numChannels, int len) noexcept
    {
        if (phase == Phase::steady)
            return;
        const auto scale = [channels, numChannels] (int begin, int end, float weight, float growth)
        {
            for (int i = begin; i < end; ++i)
            {
                const float g = weight + growth * (float) (i - begin);
                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] *= g;
            }
        };
        if (phase == Phase::priming)
            scale (0, len, 0.0f, 0.0f);
        else
            level.stepThrough (phase == Phase::fadingOut ? -1 : 1, len, scale);
        remaining = std::max (remaining - len, 0);
        if (phase == Phase::fadingIn && remaining == 0)
        {
            level.finish();
            phase = Phase::steady;
        }
    }

private:
    int primeLength (int choice) const noexcept { return primeLengths[(size_t) choice]; }

    void fadeOutFromHere() noexcept
    {
        phase = Phase::fadingOut;
        remaining = level.position();
    }

    void fadeInFromHere() noexcept
    {
        phase = Phase::fadingIn;
        remaining = level.getLength() - level.position();
        if (remaining == 0)
            phase = Phase::steady;
    }

    static constexpr int kWaitStep = 64;
    int fadeLength = 240, maxWait = 12000, waited = 0;
    // Long enough for a new factor's filters to see the signal over their whole response (twice
    // the latency of the linear-phase chain), plus the all-pass's settling.
    std::array<int, kNumOversamplingChoices> primeLengths { 130, 130, 130 };
    int activeChoice = 0;
    Phase phase = Phase::steady;
    Ramp level; // the output's level: full at the ramp's end, silent at its start
    int remaining = 0;
};
} // namespace vuruvidad
