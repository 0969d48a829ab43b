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
// (begin()'s `latencyTold`), for at most kMaxWaitSeconds: the audio never comes back with a
// latency the host has not been given.
class OversamplingSwitch
{
public:
    static constexpr double kFadeSeconds = 0.015;
    static constexpr double kMaxWaitSeconds = 0.25;

    enum class Phase
    {
        steady,
        fadingOut,
        priming, // silent while the new factor's filters fill
        fadingIn
    };

    void prepare (double sampleRate, int choice)
    {
        fadeLength = std::max (1, (int) std::lround (kFadeSeconds * sampleRate));
        maxWait = std::max (1, (int) std::lround (kMaxWaitSeconds * sampleRate));
        waited = 0;
        for (int c = 0; c < kNumOversamplingChoices; ++c)
            primeLengths[(size_t) c] = 2 * (int) std::lround (oversamplingLatency (c)) + 8;
        activeChoice = std::clamp (choice, 0, kNumOversamplingChoices - 1);
        phase = Phase::steady;
        gain = 1.0f;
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
        const float step = phase == Phase::fadingOut ? -1.0f / (float) fadeLength
                         : phase == Phase::fadingIn  ? 1.0f / (float) fadeLength
                                                     : 0.0f;
        for (int i = 0; i < len; ++i)
        {
            const auto g = (float) raisedCosine (gain + step * (float) (i + 1));
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= g;
        }
        gain = std::clamp (gain + step * (float) len, 0.0f, 1.0f);
        remaining = std::max (remaining - len, 0);
        if (phase == Phase::fadingIn && remaining == 0)
        {
            gain = 1.0f;
            phase = Phase::steady;
        }
    }

private:
    int primeLength (int choice) const noexcept { return primeLengths[(size_t) choice]; }

    void fadeOutFromHere() noexcept
    {
        phase = Phase::fadingOut;
        remaining = (int) std::ceil (gain * (float) fadeLength);
    }

    void fadeInFromHere() noexcept
    {
        phase = Phase::fadingIn;
        remaining = (int) std::ceil ((1.0f - gain) * (float) fadeLength);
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
    float gain = 1.0f;
    int remaining = 0;
};
} // namespace vuruvidad
