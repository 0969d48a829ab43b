#include "OnEveryTarget.h"
#include "TestHelpers.h"
#include "plugin/dsp/Crossover.h"
#include "plugin/dsp/GeneratorKernel.h"
#include "reference/ReferenceEngine.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace vuruvidad;

namespace
{
// Every magnitude a host might send, from denormal-small to absurd.
std::vector<float> wideRangeInput (int length)
{
    const float special[] = { 0.0f, 1e-30f, -1e-30f, 1e-6f, -1e-6f, 0.5f, -0.5f, 1.0f, -1.0f,
                              3.0f, -3.0f, 1e6f, -1e6f, 1e30f, -1e30f };
    std::vector<float> x ((size_t) length);
    juce::Random rng (99);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = i % 3 == 0 ? special[(size_t) (i / 3) % std::size (special)] : 4.0f * rng.nextFloat() - 2.0f;
    return x;
}

// A few seconds of something like music: a bass line, a chord, hats and a kick.
std::vector<std::vector<float>> musicLike (double rate, int length)
{
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) length));
    juce::Random rng (5);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate, beat = std::fmod (t, 0.5);
        const double bass = 0.35 * std::sin (2 * kPi * (t < 5 ? 55.0 : 73.4) * t);
        const double chord = 0.12 * (std::sin (2 * kPi * 261.6 * t) + std::sin (2 * kPi * 329.6 * t) + std::sin (2 * kPi * 392.0 * t));
        const double kick = 0.6 * std::exp (-beat * 30) * std::sin (2 * kPi * 60 * beat);
        const double hat = std::fmod (t, 0.25) < 0.03 ? 0.15 * (2 * rng.nextDouble() - 1) : 0.0;
        out[0][(size_t) i] = (float) (bass + chord + kick + hat);
        out[1][(size_t) i] = (float) (bass + 0.8 * chord + kick - hat);
    }
    return out;
}
} // namespace

TEST (GeneratorKernel, MatchesTheScalarDefinitionOnEveryTarget)
{
    const auto input = wideRangeInput (1027); // not a multiple of any vector width
    onEveryTarget ([&]
    {
        // Gains gliding (drive from 0 to 48 dB, band switching on, mix falling), and steady; with
        // the band's Level and Mix at unity, or trimming (and gliding with the rest).
        for (bool trimmed : { false, true })
        for (bool gliding : { true, false })
        for (auto type : { triode, pentode, tape })
            for (bool match : { false, true })
            {
                SCOPED_TRACE (std::to_string (type) + (match ? " match" : "") + (gliding ? " gliding" : " steady") + (trimmed ? " trimmed" : ""));
                BandLoop loop;
                loop.numSamples = (int) input.size();
                if (gliding) // the odd phase of a block twice as long
                {
                    loop.rampStart = 2;
                    loop.rampStride = 2;
                }
                loop.type = type;
                loop.g0 = gliding ? 1.0f : 3.98f;
                loop.gStep = gliding ? (251.19f - 1.0f) / (2.0f * (float) input.size()) : 0.0f;
                loop.o0 = gliding ? 0.2f : 1.0f;
                loop.oStep = gliding ? 0.8f / (2.0f * (float) input.size()) : 0.0f;
                loop.m0 = gliding ? 1.0f : 0.37f;
                loop.mStep = gliding ? -0.63f / (2.0f * (float) input.size()) : 0.0f;
                // Trimming and gliding, the drive is a curve of its own (the band's drive following
                // its envelope), from 0 to 30 dB and back.
                std::vector<float> drives (input.size());
                for (size_t i = 0; i < drives.size(); ++i)
                    drives[i] = std::pow (10.0f, 1.5f * (1.0f - std::cos (6.2831853f * (float) i / (float) drives.size())) / 2.0f);
                if (trimmed && gliding)
                    loop.drives = drives.data();
                if (trimmed)
                {
                    loop.l0 = gliding ? 0.5f : 1.8f;
                    loop.lStep = gliding ? 1.5f / (2.0f * (float) input.size()) : 0.0f;
                    loop.b0 = gliding ? 0.0f : 0.3f;
                    loop.bStep = gliding ? 1.0f / (2.0f * (float) input.size()) : 0.0f;
                    loop.k0 = gliding ? 1.0f : 0.0f; // and delta listening
                    loop.kStep = gliding ? -1.0f / (2.0f * (float) input.size()) : 0.0f;
                }
                loop.match = match;
                loop.matchGain = 2.5f;
                loop.harmonicsScale = 0.5f;

                auto vectorSamples = input, scalarSamples = input;
                std::vector<float> vectorHarmonics (input.size(), 0.1f), scalarHarmonics (input.size(), 0.1f);
                BandSums vectorSums, scalarSums;
                loop.samples = vectorSamples.data();
                loop.harmonics = vectorHarmonics.data();
                runBandLoop (loop, vectorSums);
                loop.samples = scalarSamples.data();
                loop.harmonics = scalarHarmonics.data();
                runBandLoopPerSample (loop, scalarSums);

                int mismatches = 0;
                for (size_t i = 0; i < input.size(); ++i)
                {
                    // A few float roundings of the largest value involved.
                    const float scale = std::max ({ 1.0f, std::abs (input[i]), std::abs (scalarSamples[i]) });
                    if (! (std::abs (vectorSamples[i] - scalarSamples[i]) <= 2e-6f * scale)
                        || ! (std::abs (vectorHarmonics[i] - scalarHarmonics[i]) <= 2e-6f * scale))
                        ++mismatches;
                }
                EXPECT_EQ (mismatches, 0);
                EXPECT_NEAR (vectorSums.dry, scalarSums.dry, 1e-6 * scalarSums.dry);
                EXPECT_NEAR (vectorSums.shaped, scalarSums.shaped, 1e-6 * scalarSums.shaped);
                EXPECT_NEAR (vectorSums.added, scalarSums.added, 1e-6 * scalarSums.added);
            }
    });
}

// The three-band split in vectors gives the plain per-channel filters' results bit for bit,
// for stereo and mono, in blocks of any length, with the splits standing and gliding.
TEST (Crossover, VectorSplitEqualsThePlainFiltersOnEveryTarget)
{
    const auto music = musicLike (44100.0, 3000);
    onEveryTarget ([&]
    {
        for (int numChannels : { 2, 1 })
        {
            SCOPED_TRACE (numChannels);
            reference::Splitter plain;
            VectorThreeBandSplitter vector;
            plain.prepare ({ 44100.0, 256, 2 });
            vector.prepare ({ 44100.0, 256, 2 });
            // The release's splits, then gliding away, standing elsewhere, and gliding back.
            const std::pair<size_t, SplitFrequencies> moves[] = { { 600, { 90.0, 7000.0 } }, { 1700, { 500.0, 1200.0 } },
                                                                  { 2300, { 200.0, 4000.0 } } };
            std::vector<float> out[2][3][2];
            for (auto& splitter : out)
                for (auto& band : splitter)
                    for (auto& channel : band)
                        channel.assign (music[0].size(), 0.0f);
            int block = 1;
            for (size_t at = 0; at < music[0].size(); at += (size_t) block, block = block * 3 % 257) // 1, 3, 9, ... 254 samples
            {
                for (const auto& [when, splits] : moves)
                    if (at <= when && when < at + (size_t) block)
                    {
                        plain.setTarget (splits);
                        vector.setTarget (splits);
                    }
                const int n = std::min (block, (int) (music[0].size() - at));
                const float* input[2] = { music[0].data() + at, music[1].data() + at };
                for (int s = 0; s < 2; ++s)
                {
                    ThreeBandBlock bands;
                    for (size_t b = 0; b < 3; ++b)
                        bands.channels[b] = { out[s][b][0].data() + at, out[s][b][1].data() + at };
                    (s == 0 ? static_cast<ThreeBandSplitter&> (plain) : vector).process (input, numChannels, n, bands);
                }
            }
            for (int b = 0; b < 3; ++b)
                for (int c = 0; c < numChannels; ++c)
                    ASSERT_EQ (out[0][b][c], out[1][b][c]) << "band " << b << " channel " << c;
        }
    });
}

// The whole processor, vectorised engine against the reference engine (juce::dsp::Oversampling
// and the scalar generators), on ten seconds of music (three or four at 8x and 16x) at settings
// that cover every path.
TEST (EngineEquivalence, SameOutputAsTheReferenceEngine)
{
    struct Case { const char* name; double rate; int block; Settings settings; bool graph; double seconds = 10.0; };
    const std::vector<Case> cases {
        { "defaults", 48000.0, 512, {}, false },
        { "drive 12, Pentode, graph", 48000.0, 512, { { "drive", 12.0f }, { "lowmode", 1.0f } }, true },
        { "drive 24, free types, match", 44100.0, 480, { { "modelink", 1.0f }, { "drive", 24.0f }, { "lowmode", 2.0f }, { "midmode", 0.0f }, { "highmode", 1.0f }, { "match", 1.0f } }, false },
        { "drive 24 Tape, mix 37, graph", 96000.0, 1024, { { "drive", 24.0f }, { "lowmode", 2.0f }, { "mix", 37.0f } }, true },
        { "solo mid, band amounts", 48000.0, 100, { { "drive", 18.0f }, { "midsolo", 1.0f }, { "low", 200.0f }, { "high", 30.0f } }, false },
        { "bypass", 48000.0, 512, { { "drive", 12.0f }, { "bypass", 1.0f } }, true },
        { "moved splits, delta", 48000.0, 512, { { "drive", 15.0f }, { "lowsplit", 90.0f }, { "highsplit", 7000.0f }, { "delta", 1.0f } }, false },
        { "8x, drive 18 Triode, graph", 44100.0, 480, { { "drive", 18.0f }, { "oversampling", 1.0f } }, true, 4.0 },
        { "16x, M/S Tape, match", 96000.0, 256, { { "drive", 24.0f }, { "lowmode", 2.0f }, { "match", 1.0f }, { "midstereo", 3.0f }, { "oversampling", 2.0f } }, false, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = musicLike (c.rate, (int) (c.seconds * c.rate));
        auto render = [&] (const EngineForms& engine)
        {
            auto p = makeProcessor (c.settings, c.rate, c.block, c.graph, engine);
            auto out = process (*p, input, c.block);
            std::vector<float> harmonics;
            for (auto& v : p->taps.harmonicsRing)
                harmonics.push_back (v.load());
            return std::make_pair (out, harmonics);
        };
        const auto fast = render (vectorEngine()), slow = render (reference::engine());

        float peak = 0.0f, worst = 0.0f, worstHarmonics = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
            {
                peak = std::max (peak, std::abs (slow.first[(size_t) ch][i]));
                worst = std::max (worst, std::abs (fast.first[(size_t) ch][i] - slow.first[(size_t) ch][i]));
            }
        for (size_t i = 0; i < fast.second.size(); ++i)
            worstHarmonics = std::max (worstHarmonics, std::abs (fast.second[i] - slow.second[i]));
        EXPECT_GT (peak, 0.1f);
        EXPECT_LE (worst, 1e-5f * peak);
        EXPECT_LE (worstHarmonics, 1e-5f * peak);
    }
}
