#include "OnEveryTarget.h"
#include "plugin/dsp/Oversampler.h"
#include "reference/ReferenceEngine.h"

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

// JUCE's own maximum-quality stages at 4x; at 8x and 16x, the stages added to them.
std::unique_ptr<juce::dsp::Oversampling<float>> makeReference (int channels, int factor)
{
    using OS = juce::dsp::Oversampling<float>;
    if (factor == 4)
        return std::make_unique<OS> ((size_t) channels, 2, OS::filterHalfBandFIREquiripple, true, true);
    return vuruvidad::reference::makeJuceOversampling (channels, factor);
}
} // namespace

// The block-wise polyphase oversampler against juce::dsp::Oversampling with the same filters,
// at every factor and on every instruction set: same latency, and the same up-sampled and
// round-trip signals. (The filters work in fractions of the sample rate; the whole-processor
// comparison runs at several rates.)
TEST (Oversampler, MatchesJucesOversamplingOnEveryTarget)
{
    testing_support::onEveryTarget ([]
    {
        for (int factor : vuruvidad::kOversamplingFactors)
        for (const char* kind : { "noise", "sine 0.45 fs", "impulse", "silence" })
            for (int block : { 1, 7, 64, 511, 512 })
            {
                SCOPED_TRACE (std::string (kind) + ", block " + std::to_string (block) + ", " + std::to_string (factor) + "x");
                const int maxBlock = 512, length = 3000;
                auto referenceOwner = makeReference (2, factor);
                auto& reference = *referenceOwner;
                reference.initProcessing ((size_t) maxBlock);
                vuruvidad::HalfBandOversampler fast (factor);
                EXPECT_EQ (fast.factor(), factor);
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
                            for (int j = 0; j < factor * n; ++j)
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

// The stages 8x and 16x add: flat within 0.001 dB below 20 kHz at 44.1 kHz (at their own
// rates), and rejecting their whole stopband (images going up, what would fold going down) by
// more than any of the two 4x stages does.
TEST (Oversampler, AddedStagesAreFlatAndRejectAtLeastAsWell)
{
    auto stopbandAndRipple = [] (float transition, float stopbandDb, int stage)
    {
        auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transition, stopbandDb);
        const float* taps = designed->getRawCoefficients();
        const int length = (int) designed->getFilterOrder() + 1;
        auto gainDb = [&] (double f)
        {
            std::complex<double> sum = 0;
            for (int k = 0; k < length; ++k)
                sum += (double) taps[k] * std::polar (1.0, -2.0 * 3.14159265358979 * f * k);
            return 20.0 * std::log10 (std::abs (sum) + 1e-300);
        };
        const double passbandEdge = 20000.0 / (44100.0 * (2 << stage)); // in fractions of the stage's higher rate
        double ripple = 0.0, stopband = -300.0;
        for (double f = 0.0; f <= passbandEdge; f += 0.0001)
            ripple = std::max (ripple, std::abs (gainDb (f)));
        for (double f = 0.25 + transition / 2; f <= 0.5; f += 0.0001)
            stopband = std::max (stopband, gainDb (f));
        return std::make_pair (stopband, ripple);
    };

    double bestOf4x = 0.0;
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& d = vuruvidad::kStageDesigns[stage];
        bestOf4x = std::min ({ bestOf4x, stopbandAndRipple (d.transitionUp, d.stopbandDbUp, stage).first,
                               stopbandAndRipple (d.transitionDown, d.stopbandDbDown, stage).first });
    }
    for (int stage = 2; stage < 4; ++stage)
    {
        SCOPED_TRACE (stage);
        const auto& d = vuruvidad::kStageDesigns[stage];
        for (auto [stopband, ripple] : { stopbandAndRipple (d.transitionUp, d.stopbandDbUp, stage),
                                         stopbandAndRipple (d.transitionDown, d.stopbandDbDown, stage) })
        {
            EXPECT_LT (ripple, 0.001);
            EXPECT_LE (stopband, bestOf4x);
            std::cout << "stage " << stage + 1 << ": stopband " << stopband << " dB (the best of the 4x stages: " << bestOf4x << " dB)\n";
        }
    }
}
