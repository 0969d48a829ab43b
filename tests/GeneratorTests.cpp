#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace vuruvidad;

TEST (Generators, NormalisedOutputTable)
{
    struct Row { float driveDb, x, triode, pentode, tape; };
    const std::vector<Row> table {
        { 0, 0.5f, 0.498728f, 0.499950f, 0.493719f },
        { 0, 1.0f, 0.989915f, 0.999038f, 0.952884f },
        { 0, -1.0f, -0.955620f, -0.999038f, -0.952884f },
        { 24, 1.0f, 0.357747f, 0.252383f, 0.226786f },
        { 24, -1.0f, -0.168253f, -0.252383f, -0.226786f },
    };
    for (const auto& r : table)
    {
        SCOPED_TRACE (r.driveDb);
        SCOPED_TRACE (r.x);
        const float g = bandDriveGain (r.driveDb, 100.0f);
        BandSums sums;
        EXPECT_NEAR (shapeSample (0, g, r.x, false, 1.0f, sums).w, r.triode, 2e-6f);
        EXPECT_NEAR (shapeSample (1, g, r.x, false, 1.0f, sums).w, r.pentode, 2e-6f);
        EXPECT_NEAR (shapeSample (2, g, r.x, false, 1.0f, sums).w, r.tape, 2e-6f);
    }
}

TEST (Generators, DriveMappingAndUnknownTypes)
{
    EXPECT_FLOAT_EQ (bandDriveGain (24.0f, 200.0f), std::pow (10.0f, 48.0f / 20.0f));
    EXPECT_NEAR (bandDriveGain (24.0f, 200.0f), 251.19f, 0.01f);
    EXPECT_FLOAT_EQ (bandDriveGain (24.0f, 0.0f), 1.0f);
    EXPECT_NEAR (bandDriveGain (12.0f, 100.0f), 3.981f, 0.001f);

    BandSums sums;
    for (int weird : { -1, 3, 99 })
        EXPECT_EQ (shapeSample (weird, 4.0f, 0.8f, false, 1.0f, sums).w, shapeSample (0, 4.0f, 0.8f, false, 1.0f, sums).w);
}

TEST (Generators, WetAddedAndSums)
{
    const float g = bandDriveGain (12.0f, 100.0f);
    BandSums sums;
    // A small signal leaves amplified by the drive with match off, at the match gain with it on.
    const auto off = shapeSample (2, g, 0.001f, false, 1.0f, sums);
    EXPECT_NEAR (off.wet / 0.001f, 3.981f, 0.01f);
    EXPECT_NEAR (off.d, off.w - 0.001f, 1e-9f);
    const auto on = shapeSample (2, g, 0.001f, true, 1.5f, sums);
    EXPECT_NEAR (on.wet, 1.5f * on.w, 1e-9f);
    EXPECT_NEAR (on.d, 1.5f * on.w - 0.001f, 1e-9f);
    EXPECT_NEAR (sums.dry, 2e-6, 1e-12);
    EXPECT_NEAR (sums.shaped, (double) off.w * off.w + (double) on.w * on.w, 1e-15);
    EXPECT_NEAR (sums.added, (double) off.d * off.d + (double) on.d * on.d, 1e-15);

    // Slope 1 at the origin for every type.
    for (int type : { 0, 1, 2 })
        EXPECT_NEAR (shapeSample (type, 1.0f, 1e-4f, false, 1.0f, sums).w, 1e-4f, 1e-9f);
}

TEST (Generators, PinnedAt48Decibels)
{
    const float g = bandDriveGain (24.0f, 200.0f);
    BandSums sums;
    EXPECT_NEAR (shapeSample (0, g, 1.0f, false, 1, sums).wet, 4.0f / 0.7f, 1e-3f);
    EXPECT_NEAR (shapeSample (0, g, -1.0f, false, 1, sums).wet, -4.0f / 1.5f, 1e-3f);
    EXPECT_NEAR (shapeSample (1, g, 1.0f, false, 1, sums).wet, 4.0f, 1e-3f);
    EXPECT_NEAR (shapeSample (1, g, -1.0f, false, 1, sums).wet, -4.0f, 1e-3f);
    // Tape has the softest knee: it is still creeping towards 4.
    EXPECT_NEAR (shapeSample (2, g, 1.0f, false, 1, sums).wet, 3.974f, 1e-3f);
}

TEST (Generators, TrackerMatchGoalsAndLimits)
{
    const double rate = 48000.0;
    auto settle = [rate] (double dry, double shaped, double added)
    {
        BandPowerTracker t;
        t.prepare (rate, 256);
        for (int i = 0; i < 2000; ++i)
            t.update ({ dry * 1024, shaped * 1024, added * 1024 }, 1024, 256);
        return t;
    };

    // The match raises the normalised signal to the dry level...
    const auto halfLevel = settle (1.0, 0.25, 0.1);
    EXPECT_NEAR (halfLevel.matchGain, 2.0f, 1e-4f);
    EXPECT_NEAR (halfLevel.levelDb (true), 10.0f * std::log10 (0.1f), 1e-3f);
    // ...never lowers it...
    EXPECT_NEAR (settle (1.0, 4.0, 0.0).matchGain, 1.0f, 1e-6f);
    // ...is limited to 8...
    EXPECT_NEAR (settle (1.0, 1e-4, 0.0).matchGain, kMaxMatchGain, 1e-4f);
    // ...and heads for 1 in silence.
    EXPECT_NEAR (settle (0.0, 0.0, 0.0).matchGain, 1.0f, 1e-6f);
    EXPECT_EQ (settle (0.0, 0.0, 0.0).levelDb (true), kSilentLevelDb);
    EXPECT_EQ (halfLevel.levelDb (false), kSilentLevelDb);

    // 300 ms and 50 ms one-pole ballistics per sub-block.
    BandPowerTracker t;
    t.prepare (rate, 512);
    t.update ({ 256.0, 256.0 / 16, 0 }, 256, 64);
    const float a = std::exp (-64.0f / (0.3f * 48000.0f));
    EXPECT_NEAR (t.dryPower, 1.0f - a, 1e-7f);
    const float goal = std::sqrt (t.dryPower / t.shapedPower);
    EXPECT_NEAR (t.matchGain, 1.0f + (1.0f - std::exp (-64.0f / 2400.0f)) * (goal - 1.0f), 1e-6f);
}

TEST (Generators, MatchBringsASmallSignalBackToItsDryLevel)
{
    for (int type : { 0, 1, 2 })
    {
        SCOPED_TRACE (type);
        HarmonicsProcessor p;
        setParam (p, "drive", 12.0f);
        for (auto* id : ids::bandType)
            setParam (p, id, (float) type);
        const auto x = sines ({ 1000.0 }, 0.01, 48000.0, 48000);

        p.prepareToPlay (48000.0, 512);
        const auto unmatched = process (p, { x, x }, 512)[0];
        EXPECT_NEAR (rmsDb (unmatched, 24000, 48000) - rmsDb (x, 24000, 48000), 12.0, 0.3);

        setParam (p, "match", 1.0f);
        p.prepareToPlay (48000.0, 512);
        const auto matched = process (p, { x, x }, 512)[0];
        EXPECT_NEAR (rmsDb (matched, 24000, 48000) - rmsDb (x, 24000, 48000), 0.0, 0.2);
    }
}

TEST (Generators, HardDriveHitsTheMatchLimit)
{
    // The match gain is tracked whether "match" is on or not, so switching it on finds it settled.
    for (float match : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (match);
        HarmonicsProcessor p;
        setParam (p, "drive", 24.0f);
        setParam (p, "mid", 200.0f);
        setParam (p, "match", match);
        setParam (p, "midmode", 1.0f);
        p.prepareToPlay (48000.0, 512);
        const auto x = sines ({ 1000.0 }, 0.9, 48000.0, 48000);
        process (p, { x, x }, 512);
        EXPECT_NEAR (ProcessorInternals::engine (p).getMatchGain (1), kMaxMatchGain, 1e-3f);
        EXPECT_NEAR (ProcessorInternals::engine (p).getMatchGain (0), 1.0f, 1e-3f); // the low band only sees leakage and stays linear
    }
}

TEST (Generators, NonFiniteInputDoesNotPoisonTheChain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { nan, inf, -inf, 3.0e38f })
    {
        SCOPED_TRACE (bad);
        HarmonicsProcessor p;
        setParam (p, "drive", 12.0f);
        setParam (p, "match", 1.0f);
        p.taps.graphReaders.fetch_add (1);
        p.prepareToPlay (48000.0, 256);

        auto x = sines ({ 300.0, 5000.0 }, 0.5, 48000.0, 4096);
        auto poisoned = x;
        poisoned[700] = bad;
        process (p, { poisoned, x }, 1024);

        // The next host block is finite throughout, and so is everything the editor reads.
        const auto after = process (p, { x, x }, 1024);
        for (const auto& channel : after)
            for (float v : channel)
                ASSERT_TRUE (std::isfinite (v));
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_TRUE (std::isfinite (ProcessorInternals::engine (p).getMatchGain (b)));
            EXPECT_TRUE (std::isfinite (p.taps.bandLevelDb[(size_t) b].load()));
        }
        for (int i = 0; i < HarmonicsProcessor::kRingSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (p.taps.inputRing[(size_t) i].load()));
            ASSERT_TRUE (std::isfinite (p.taps.outputRing[(size_t) i].load()));
            ASSERT_TRUE (std::isfinite (p.taps.harmonicsRing[(size_t) i].load()));
        }
    }
}

TEST (Generators, FiniteInputGivesFiniteOutputAtExtremeSettings)
{
    HarmonicsProcessor p;
    setParam (p, "drive", 24.0f);
    for (auto* id : ids::bandAmount)
        setParam (p, id, 200.0f);
    setParam (p, "match", 1.0f);
    p.prepareToPlay (44100.0, 128);
    std::vector<float> x (8192);
    juce::Random rng (7);
    for (auto& v : x)
        v = (rng.nextFloat() * 2.0f - 1.0f) * 1000.0f;
    x[10] = std::numeric_limits<float>::max();
    x[11] = -std::numeric_limits<float>::max();
    x[12] = std::numeric_limits<float>::denorm_min();
    for (int type : { 0, 1, 2 })
    {
        for (auto* id : ids::bandType)
            setParam (p, id, (float) type);
        for (const auto& channel : process (p, { x, x }, 128))
            for (float v : channel)
                ASSERT_TRUE (std::isfinite (v));
    }
}
