#include "OnEveryTarget.h"
#include "plugin/dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<float> signal (const char* kind, int length)
{
    std::vector<float> x ((size_t) length, 0.0f);
    juce::Random rng (7);
    for (int i = 0; i < length; ++i)
    {
        const std::string k (kind);
        if (k == "noise")
            x[(size_t) i] = 2.0f * rng.nextFloat() - 1.0f;
        else if (k == "sine 0.45 fs")
            x[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979 * 0.45 * i + 0.3); // full scale near 0.45 fs
        else if (k == "impulse")
            x[(size_t) i] = i == 3 ? 1.0f : 0.0f;
    }
    return x;
}

juce::dsp::Oversampling<float> makeReference (int channels)
{
    return juce::dsp::Oversampling<float> ((size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
}
} // namespace

// The block-wise polyphase oversampler against juce::dsp::Oversampling with the same filters,
// on every instruction set: same latency, and the same up-sampled and round-trip signals. (The
// filters work in fractions of the sample rate; the whole-processor comparison runs at several
// rates.)
TEST (Oversampler, MatchesJucesOversamplingOnEveryTarget)
{
    testing_support::onEveryTarget ([]
    {
        for (const char* kind : { "noise", "sine 0.45 fs", "impulse", "silence" })
            for (int block : { 1, 7, 64, 511, 512 })
            {
                SCOPED_TRACE (std::string (kind) + ", block " + std::to_string (block));
                const int maxBlock = 512, length = 3000;
                auto reference = makeReference (2);
                reference.initProcessing ((size_t) maxBlock);
                vuruvidad::Oversampler4x fast;
                fast.prepare ({ 48000.0, (juce::uint32) maxBlock, 2 });
                EXPECT_EQ (fast.getLatencyInSamples(), reference.getLatencyInSamples());

                const auto x = signal (kind, length);
                float worstUp = 0.0f, worstOut = 0.0f;
                for (int pass = 0; pass < 2; ++pass) // the second pass after reset()
                {
                    if (pass == 1)
                    {
                        reference.reset();
                        fast.reset();
                    }
                    std::vector<float> refL (x), refR (x), fastL (x), fastR (x);
                    for (size_t i = 0; i < x.size(); ++i)
                        refR[i] = fastR[i] = -0.5f * x[i];
                    for (int start = 0; start < length; start += block)
                    {
                        const int n = std::min (block, length - start);
                        float* refChannels[] = { refL.data() + start, refR.data() + start };
                        juce::dsp::AudioBlock<float> refBlock (refChannels, 2, (size_t) n);
                        auto up = reference.processSamplesUp (refBlock);

                        float* fastChannels[] = { fastL.data() + start, fastR.data() + start };
                        fast.processUp (fastChannels, 2, n);
                        for (int c = 0; c < 2; ++c)
                        {
                            const auto phases = fast.getOversampled (c);
                            for (int j = 0; j < 4 * n; ++j)
                                worstUp = std::max (worstUp, std::abs (up.getSample (c, j) - (j % 2 == 0 ? phases.even : phases.odd)[j / 2]));
                        }

                        reference.processSamplesDown (refBlock);
                        fast.processDown (fastChannels, 2, n);
                    }
                    for (size_t i = 0; i < x.size(); ++i)
                        worstOut = std::max ({ worstOut, std::abs (refL[i] - fastL[i]), std::abs (refR[i] - fastR[i]) });
                }
                EXPECT_LT (worstUp, 1e-5f);
                EXPECT_LT (worstOut, 1e-5f);
            }
    });
}
