#pragma once

#include "Glide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vuruvidad
{
// The host's bypass: the output crossfades to the input delayed by the engine's latency, and
// once there the engine stops (only this delay runs). Switched back, the engine starts again
// from silent filters while the dry signal still plays, fills them for a while, and then the
// output crossfades back to it.
//
// The audio thread, at each sub-block: begin() says whether the engine runs (and whether it
// must restart first), the sub-block stays no longer than samplesToNextStep(), the input goes
// in through writeInput() before the engine overwrites it, and the output through mixOutput().
class HostBypass
{
public:
    enum class Engine
    {
        runs,
        restarts, // runs, from silent filters (it was stopped)
        stopped
    };

    void prepare (double sampleRate, int maxSubBlock, int maxLatency, int latency, bool bypassed)
    {
        fade.prepare (glideLength (glideTimes::bypass, sampleRate), glideLength (glideTimes::segment, sampleRate));
        primeLength = glideLength (glideTimes::refillAfterBypass, sampleRate);
        int size = 1;
        while (size < maxSubBlock + maxLatency + 1)
            size *= 2;
        ring.setSize (2, size);
        ring.clear();
        mask = size - 1;
        writePos = 0;
        setLatency (latency);
        fade.moveTo (bypassed ? fade.getLength() : 0);
        stopped = bypassed;
        priming = 0;
    }

    // Whole samples the dry signal is delayed by (the engine's latency).
    void setLatency (int samples) noexcept { delay = std::clamp (samples, 0, mask); }

    Engine begin (bool bypassed) noexcept
    {
        towardsDry = bypassed;
        if (stopped && ! bypassed)
        {
            stopped = false;
            priming = primeLength;
            return Engine::restarts;
        }
        if (! stopped && bypassed && fade.position() == fade.getLength() && priming == 0)
            stopped = true;
        if (priming > 0 && bypassed) // asked again before it was heard: stop again
        {
            priming = 0;
            stopped = true;
        }
        return stopped ? Engine::stopped : Engine::runs;
    }

    int samplesToNextStep() const noexcept { return priming > 0 ? priming : 1 << 30; }

    void writeInput (const float* const* input, int numChannels, int len) noexcept
    {
        const int first = std::min (len, mask + 1 - writePos); // up to the ring's end, then from its start
        for (int c = 0; c < numChannels; ++c)
        {
            float* r = ring.getWritePointer (c);
            std::copy_n (input[c], first, r + writePos);
            std::copy_n (input[c] + first, len - first, r);
        }
    }

    // The output of the sub-block just written: as the engine left it, the dry signal, or a
    // crossfade between them. Moves the fade on.
    void mixOutput (float* const* output, int numChannels, int len) noexcept
    {
        const int dry = fade.position();
        const bool wholeDry = dry == fade.getLength() && (towardsDry || priming > 0);
        const bool wholeWet = dry == 0 && ! towardsDry;
        const int from = (writePos - delay) & mask;
        if (wholeDry)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0, read = from; i < len; ++i, read = (read + 1) & mask)
                    output[c][i] = ring.getReadPointer (c)[read];
        }
        else if (! wholeWet)
        {
            // Towards the dry signal or back, along the fade's straight segments.
            const auto mixRun = [this, output, numChannels, from] (int begin, int end, float weight, float growth)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    const float* r = ring.getReadPointer (c);
                    float* out = output[c];
                    for (int i = begin, read = (from + begin) & mask; i < end; ++i, read = (read + 1) & mask)
                    {
                        const float w = weight + growth * (float) (i - begin);
                        out[i] = w >= 1.0f ? r[read] : out[i] + (r[read] - out[i]) * w;
                    }
                }
            };
            // (While the restarted engine fills its filters the output is wholly dry: the fade
            // only ever moves once it is heard.)
            fade.stepThrough (towardsDry ? 1 : -1, len, mixRun);
        }
        writePos = (writePos + len) & mask;
        if (priming > 0)
            priming = std::max (priming - len, 0);
    }

    // After a non-finite value: the dry signal holds it too.
    void clear() noexcept { ring.clear(); }

private:
    juce::AudioBuffer<float> ring;
    int mask = 0, writePos = 0, delay = 0;
    int primeLength = 1;
    Ramp fade;        // how far the output is towards the dry signal
    int priming = 0;  // samples left before the restarted engine is heard
    bool towardsDry = false, stopped = false;
};
} // namespace vuruvidad
