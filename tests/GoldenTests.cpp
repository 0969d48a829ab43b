// Sessions saved by earlier releases sound as they did: renders made with the engine of release
// 1.0 (fixed 200 Hz and 4 kHz splits, no delta) are kept in tests/golden with the sessions that
// made them. VX_WRITE_GOLDEN=1 writes them anew from the current engine (only ever wanted for a
// deliberate change of sound).
#include "GoldenInput.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace
{

juce::File goldenFile (const juce::String& name)
{
    return juce::File (VX_GOLDEN_DIR).getChildFile (name);
}

std::vector<float> interleaved (const std::vector<std::vector<float>>& audio)
{
    std::vector<float> out;
    for (size_t i = 0; i < audio[0].size(); ++i)
        for (const auto& channel : audio)
            out.push_back (channel[i]);
    return out;
}
} // namespace

TEST (Golden, SessionsOfEarlierReleasesSoundAsBefore)
{
    const bool write = std::getenv ("VX_WRITE_GOLDEN") != nullptr;
    struct Case { const char* name; Settings settings; };
    const std::vector<Case> cases {
        { "defaults", {} },
        { "warm", { { "drive", 9.0f }, { "lowmode", 2.0f }, { "match", 1.0f } } },
        { "hot", { { "modelink", 1.0f }, { "drive", 20.0f }, { "lowmode", 1.0f }, { "midmode", 0.0f }, { "highmode", 2.0f },
                   { "match", 1.0f }, { "mix", 70.0f }, { "highsolo", 1.0f }, { "midsolo", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sessionFile = goldenFile (juce::String (c.name) + "-session.bin");
        const auto renderFile = goldenFile (juce::String (c.name) + "-render.f32");

        HarmonicsProcessor p;
        if (write)
        {
            for (const auto& [id, value] : c.settings)
                setParam (p, id, value);
            juce::MemoryBlock session;
            p.getStateInformation (session);
            ASSERT_TRUE (sessionFile.replaceWithData (session.getData(), session.getSize()));
        }
        else
        {
            juce::MemoryBlock session;
            ASSERT_TRUE (sessionFile.loadFileAsData (session)) << sessionFile.getFullPathName();
            ASSERT_TRUE (p.loadState (session.getData(), (int) session.getSize()));
        }
        p.prepareToPlay (testing_support::kGoldenRate, 512);
        const auto output = interleaved (process (p, testing_support::goldenInput(), 512));

        if (write)
        {
            ASSERT_TRUE (renderFile.replaceWithData (output.data(), output.size() * sizeof (float)));
            continue;
        }

        juce::MemoryBlock golden;
        ASSERT_TRUE (renderFile.loadFileAsData (golden));
        ASSERT_EQ (golden.getSize(), output.size() * sizeof (float));
        const auto [peak, worst] = compareWithGolden (output, golden);
        EXPECT_GT (peak, 0.1f);
        EXPECT_LE (worst, 1e-5f * peak) << "peak " << peak;
    }
}
