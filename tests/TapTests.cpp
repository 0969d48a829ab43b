#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
std::vector<float> ringSnapshot (const HarmonicsProcessor::TapRing& ring)
{
    std::vector<float> v;
    for (const auto& e : ring)
        v.push_back (e.load());
    return v;
}

// The 'count' most recent samples of a ring, oldest first.
std::vector<float> latest (const HarmonicsProcessor& p, const HarmonicsProcessor::TapRing& ring, int count)
{
    const int pos = p.taps.ringWritePos.load (std::memory_order_acquire);
    std::vector<float> v;
    for (int i = 0; i < count; ++i)
        v.push_back (ring[(size_t) ((pos - count + i) & HarmonicsProcessor::kRingMask)].load());
    return v;
}
} // namespace

TEST (Taps, FreshInstance)
{
    HarmonicsProcessor p;
    EXPECT_EQ (p.taps.ringWritePos.load(), 0);
    EXPECT_EQ (p.taps.graphReaders.load(), 0);
    EXPECT_EQ (p.taps.currentSampleRate.load(), 48000.0);
    for (auto& level : p.taps.bandLevelDb)
        EXPECT_EQ (level.load(), -100.0f);
    for (auto* ring : { &p.taps.inputRing, &p.taps.outputRing, &p.taps.harmonicsRing })
        for (auto& e : *ring)
            ASSERT_EQ (e.load(), 0.0f);
}

TEST (Taps, HarmonicsRingIsOnlyWrittenWhileAGraphIsOpen)
{
    HarmonicsProcessor p;
    setParam (p, "drive", 18.0f);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.taps.currentSampleRate.load(), 44100.0);
    const auto x = sines ({ 200.0, 3000.0 }, 0.5, 44100.0, 3000);

    process (p, { x, x }, 512);
    EXPECT_EQ (p.taps.ringWritePos.load(), 3000);
    EXPECT_EQ (ringSnapshot (p.taps.harmonicsRing), std::vector<float> (8192, 0.0f));
    EXPECT_NE (ringSnapshot (p.taps.inputRing), std::vector<float> (8192, 0.0f));
    EXPECT_NE (ringSnapshot (p.taps.outputRing), std::vector<float> (8192, 0.0f));

    p.taps.graphReaders.fetch_add (1);
    process (p, { x, x }, 512);
    EXPECT_EQ (p.taps.ringWritePos.load(), 6000);
    const auto withGraph = ringSnapshot (p.taps.harmonicsRing);
    EXPECT_GT (rmsDb (withGraph, 3500, 6000), -60.0);

    // Closed again: the ring keeps its last contents while the others move on.
    p.taps.graphReaders.fetch_sub (1);
    process (p, { x, x }, 512);
    EXPECT_EQ (ringSnapshot (p.taps.harmonicsRing), withGraph);
    EXPECT_EQ (p.taps.ringWritePos.load(), (9000 & 8191));
}

TEST (Taps, AddedHarmonicsAreTheOutputMinusTheDryChain)
{
    // With one band and mix 100 % the harmonics ring is (output - dry) at the band's level,
    // aligned with the output ring: check it lines up with the output, not the input.
    HarmonicsProcessor p;
    setParam (p, "drive", 12.0f);
    setParam (p, "match", 1.0f);
    p.taps.graphReaders.fetch_add (1);
    p.prepareToPlay (48000.0, 256);
    const auto x = sines ({ 1000.0 }, 0.5, 48000.0, 8192);
    const auto y = process (p, { x, x }, 256)[0];
    const auto dry = referenceChain (x, twoAllpasses (48000.0), p.getLatencySamples());
    const auto added = latest (p, p.taps.harmonicsRing, 4096);
    std::vector<double> expected;
    for (size_t i = 8192 - 4096; i < 8192; ++i)
        expected.push_back ((double) y[i] - dry[i]);
    EXPECT_LT (nullDepthDb (added, expected, 0, 4096), -30.0);
}

TEST (Taps, RingIndicesAfterLongBlocks)
{
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::vector<float> ramp (10000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 10000.0f;

    juce::AudioBuffer<float> buffer (1, 10000);
    buffer.copyFrom (0, 0, ramp.data(), 10000);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.taps.ringWritePos.load(), 10000 & 8191);
    // Each index holds the latest sample that landed there; mono goes in unscaled.
    for (int i = 0; i < 8192; ++i)
    {
        const int n = i < (10000 & 8191) ? i + 8192 : i;
        ASSERT_EQ (p.taps.inputRing[(size_t) i].load(), ramp[(size_t) n]) << i;
    }

    buffer.setSize (1, 8192 * 2 + 5, false, false, true);
    buffer.clear();
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.taps.ringWritePos.load(), (10000 + 8192 * 2 + 5) & 8191);
}

TEST (Taps, StereoRingsHoldTheChannelAverage)
{
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto left = sines ({ 440.0 }, 0.6, 48000.0, 1000);
    const auto right = sines ({ 1300.0 }, 0.3, 48000.0, 1000);
    const auto y = process (p, { left, right, left }, 512);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_FLOAT_EQ (p.taps.inputRing[(size_t) i].load(), 0.5f * left[(size_t) i] + 0.5f * right[(size_t) i]);
        ASSERT_FLOAT_EQ (p.taps.outputRing[(size_t) i].load(), 0.5f * y[0][(size_t) i] + 0.5f * y[1][(size_t) i]);
    }
}

TEST (Taps, BandLevels)
{
    const auto x = sines ({ 1000.0 }, 0.5, 48000.0, 24000);
    struct Case { const char* what; const char* id; float value; bool midSilent; };
    const std::vector<Case> cases {
        { "active", nullptr, 0, false },
        { "mid off", "midbyp", 1, true },
        { "bypass", "bypass", 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmonicsProcessor p;
        setParam (p, "drive", 12.0f);
        if (c.id != nullptr)
            setParam (p, c.id, c.value);
        p.prepareToPlay (48000.0, 512);
        process (p, { x, x }, 512);
        const float mid = p.taps.bandLevelDb[1].load();
        if (c.midSilent)
            EXPECT_EQ (mid, -100.0f);
        else
            EXPECT_TRUE (mid > -40.0f && mid < 0.0f) << mid;
    }

    // Digital silence reads -100 in every band.
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    process (p, { std::vector<float> (4096, 0.0f) }, 512);
    for (auto& level : p.taps.bandLevelDb)
        EXPECT_EQ (level.load(), -100.0f);
}
