// Sessions saved by earlier releases sound as they did: renders made with the engine of release
// 1.0 (fixed 200 Hz and 4 kHz splits, no delta) are kept in tests/golden with the sessions that
// made them. VX_WRITE_GOLDEN=1 writes them anew from the current engine (only ever wanted for a
// deliberate change of sound).
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 12000; // 0.25 s

juce::File goldenFile (const juce::String& name)
{
    return juce::File (VX_GOLDEN_DIR).getChildFile (name);
}

// A bass, a chord, a kick and hats: every band busy.
std::vector<std::vector<float>> goldenInput()
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) kLength));
    juce::Random rng (1234);
    for (int i = 0; i < kLength; ++i)
    {
        const double t = i / kRate, beat = std::fmod (t, 0.125);
        const double bass = 0.3 * std::sin (2 * kPi * 55.0 * t);
        const double chord = 0.1 * (std::sin (2 * kPi * 440.0 * t) + std::sin (2 * kPi * 554.4 * t) + std::sin (2 * kPi * 659.3 * t));
        const double kick = 0.5 * std::exp (-beat * 40) * std::sin (2 * kPi * 70 * beat);
        const double hat = 0.08 * (2 * rng.nextDouble() - 1) * std::exp (-beat * 80);
        x[0][(size_t) i] = (float) (bass + chord + kick + hat);
        x[1][(size_t) i] = (float) (bass + 0.7 * chord + kick - hat);
    }
    return x;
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
        p.getTypeLink().apply();
        p.prepareToPlay (kRate, 512);
        const auto output = interleaved (process (p, goldenInput(), 512));

        if (write)
        {
            ASSERT_TRUE (renderFile.replaceWithData (output.data(), output.size() * sizeof (float)));
            continue;
        }

        juce::MemoryBlock golden;
        ASSERT_TRUE (renderFile.loadFileAsData (golden));
        ASSERT_EQ (golden.getSize(), output.size() * sizeof (float));
        const auto* expected = static_cast<const float*> (golden.getData());
        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < output.size(); ++i)
        {
            peak = std::max (peak, std::abs (expected[i]));
            worst = std::max (worst, std::abs (output[i] - expected[i]));
        }
        EXPECT_GT (peak, 0.1f);
        EXPECT_LE (worst, 1e-5f * peak) << "peak " << peak;
    }
}
