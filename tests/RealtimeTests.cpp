#include "AllocationGuard.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// Runs one block of every size and channel count through a prepared processor and returns
// the number of heap allocations the audio thread made.
std::size_t allocationsWhileProcessing (HarmonicsProcessor& p)
{
    juce::MidiBuffer midi;
    std::size_t total = 0;
    for (int channels : { 1, 2, 3 })
        for (int size : { 1, 16, 511, 512, 513, 1500, 8192 })
        {
            juce::AudioBuffer<float> buffer (channels, size);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, 0.7f * std::sin (0.05f * (float) i));

            AllocationGuard guard;
            p.processBlock (buffer, midi);
            total += guard.allocations();
        }
    return total;
}
} // namespace

TEST (Realtime, GuardCountsAllocations)
{
    AllocationGuard guard;
    auto* v = new std::vector<float> (100);
    delete v;
    EXPECT_GE (guard.allocations(), 2u);
}

TEST (Realtime, ProcessBlockNeverAllocates)
{
    const std::vector<Settings> settings {
        {},
        { { "drive", 24.0f }, { "match", 1.0f }, { "lowmode", 0.0f }, { "midmode", 1.0f }, { "highmode", 2.0f } },
        { { "drive", 12.0f }, { "mix", 35.0f }, { "midsolo", 1.0f }, { "lowbyp", 1.0f } },
        { { "bypass", 1.0f }, { "modelink", 1.0f } },
        { { "drive", 9.0f }, { "highsplit", 9000.0f }, { "delta", 1.0f } },
        { { "drive", 15.0f }, { "lowstereo", 1.0f }, { "midstereo", 2.0f }, { "highstereo", 3.0f }, { "match", 1.0f } },
        { { "drive", 18.0f }, { "oversampling", 2.0f }, { "lowmode", 2.0f } },
        { { "drive", 10.0f }, { "lowdynamics", 80.0f }, { "middynamics", -60.0f }, { "lowmix", 30.0f }, { "highlevel", 4.0f },
          { "midstereo", 1.0f } },
        // Both LFOs (one synced, one random) and the follower on a band, all eight slots in use.
        { { "drive", 12.0f }, { "lfo1shape", 5.0f }, { "lfo1rate", 7.0f }, { "lfo2sync", 8.0f }, { "lfo2shape", 4.0f },
          { "envsource", 2.0f }, { "envattack", 1.0f },
          { "mod1source", 1.0f }, { "mod1target", 0.0f }, { "mod1amount", 40.0f },
          { "mod2source", 2.0f }, { "mod2target", 13.0f }, { "mod2amount", -30.0f },
          { "mod3source", 3.0f }, { "mod3target", 6.0f }, { "mod3amount", 50.0f },
          { "mod4source", 1.0f }, { "mod4target", 8.0f }, { "mod4amount", -60.0f },
          { "mod5source", 2.0f }, { "mod5target", 11.0f }, { "mod5amount", 70.0f },
          { "mod6source", 3.0f }, { "mod6target", 14.0f }, { "mod6amount", 20.0f },
          { "mod7source", 1.0f }, { "mod7target", 15.0f }, { "mod7amount", -25.0f },
          { "mod8source", 2.0f }, { "mod8target", 2.0f }, { "mod8amount", 100.0f } },
    };

    for (bool withGraph : { false, true })
        for (const auto& s : settings)
        {
            auto p = makeProcessor (s, 48000.0, 512, withGraph);
            setParam (*p, "lowsplit", 500.0f);  // the split glides through the first blocks
            setParam (*p, "midstereo", 3.0f); // and the mid band fades into M/S
            setParam (*p, "oversampling", 1.0f); // and the bands change to 8x
            EXPECT_EQ (allocationsWhileProcessing (*p), 0u) << "graph " << withGraph;
        }
}

TEST (Realtime, NonFiniteRecoveryDoesNotAllocate)
{
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.taps.graphReaders.fetch_add (1);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    juce::MidiBuffer midi;
    AllocationGuard guard;
    p.processBlock (buffer, midi);
    EXPECT_EQ (guard.allocations(), 0u);
}

// Every kind of glide and crossfade, each crossing block boundaries in odd-sized blocks: drive
// and band amounts, mix, a band on/off and solo, delta, a type, a stereo mode, match, a split,
// the oversampling factor, and the host's bypass on and back (the engine stops and restarts).
TEST (Realtime, GlidesAndCrossfadesNeverAllocate)
{
    auto p = makeProcessor ({ { "drive", 12.0f } }, 48000.0, 256, true);
    const Settings changes { { "drive", 20.0f }, { "low", 180.0f }, { "mix", 40.0f }, { "midbyp", 1.0f }, { "highsolo", 1.0f },
                             { "delta", 1.0f }, { "lowmode", 2.0f }, { "midstereo", 3.0f }, { "match", 1.0f },
                             { "lowsplit", 90.0f }, { "oversampling", 1.0f }, { "bypass", 1.0f }, { "bypass", 0.0f } };
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    for (const auto& [id, value] : changes)
    {
        setParam (*p, id, value);
        for (int block = 0; block < 600; ++block) // 7 x 600 samples: past every glide and fade
        {
            juce::AudioBuffer<float> buffer (2, block % 100 == 99 ? 300 : 7);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (block * 7 + i)));
            AllocationGuard guard;
            p->processBlock (buffer, midi);
            allocations += guard.allocations();
        }
    }
    EXPECT_EQ (allocations, 0u);
}
