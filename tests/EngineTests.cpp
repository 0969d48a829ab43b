// The engine on its own: no parameter tree, no editor, plain settings in.
#include "TestHelpers.h"

#include "plugin/AudioEngine.h"

#include <gtest/gtest.h>

namespace
{
using vuruvidad::AudioEngine;
using vuruvidad::EngineSettings;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void fillMusic (juce::AudioBuffer<float>& buffer, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        const double t = phase / kRate;
        const auto v = (float) (0.4 * std::sin (6.283185307 * 90.0 * t) + 0.2 * std::sin (6.283185307 * 1210.0 * t)
                                + 0.1 * std::sin (6.283185307 * 7300.0 * t));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, 0.8f * v);
    }
}

// The same settings twice: as the engine takes them, and as a host sets the parameters.
struct Case
{
    const char* name;
    EngineSettings settings;
    testing_support::Settings parameters;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    EngineSettings shaped;
    shaped.driveDb = 12.0f;
    shaped.match = true;
    shaped.oversamplingChoice = 1;
    shaped.lowSplitHz = 150.0f;
    shaped.bands[0].type = 1;
    shaped.bands[1].stereo = 3;
    shaped.bands[1].dynamicsPercent = 40.0f;
    shaped.bands[2].levelDb = 2.0f;
    shaped.bands[2].mixPercent = 60.0f;
    all.push_back ({ "shaped", shaped,
                     { { "drive", 12.0f }, { "match", 1.0f }, { "oversampling", 1.0f }, { "lowsplit", 150.0f }, { "modelink", 1.0f },
                       { "lowmode", 1.0f }, { "midstereo", 3.0f }, { "middynamics", 40.0f }, { "highlevel", 2.0f }, { "highmix", 60.0f } } });
    EngineSettings soloDelta;
    soloDelta.driveDb = 18.0f;
    soloDelta.delta = true;
    soloDelta.mixPercent = 70.0f;
    soloDelta.bands[1].soloed = true;
    soloDelta.bands[2].on = false;
    all.push_back ({ "solo and delta", soloDelta,
                     { { "drive", 18.0f }, { "delta", 1.0f }, { "mix", 70.0f }, { "midsolo", 1.0f }, { "highbyp", 1.0f } } });
    return all;
}
} // namespace

// Headless, with settings, the engine plays exactly what the plug-in plays with the same values
// in its parameters, including across a change of settings between blocks.
TEST (Engine, HeadlessPlaysAsThePlugIn)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        AudioEngine engine;
        const EngineSettings start;
        auto settings = c.settings;
        engine.prepare (kRate, kBlock, start);
        auto processor = testing_support::makeProcessor ({}, kRate, kBlock);

        juce::AudioBuffer<float> a (2, kBlock), b (2, kBlock);
        juce::MidiBuffer midi;
        int phaseA = 0, phaseB = 0;
        float worst = 0.0f, peak = 0.0f;
        for (int block = 0; block < 60; ++block)
        {
            if (block == 10) // the settings change between blocks, as automation would
            {
                for (const auto& [id, value] : c.parameters)
                    testing_support::setParam (*processor, id, value);
                // A split is stored as its place on the host's 0..1, which rounds the hertz.
                settings.lowSplitHz = processor->parameters.getRawParameterValue ("lowsplit")->load();
            }
            fillMusic (a, phaseA);
            fillMusic (b, phaseB);
            engine.process (a, block < 10 ? start : settings);
            processor->processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                    peak = std::max (peak, std::abs (a.getSample (ch, i)));
                }
        }
        EXPECT_EQ (worst, 0.0f);
        EXPECT_GT (peak, 0.05f) << "it played";
        EXPECT_EQ (engine.activeOversamplingFactor(), ProcessorInternals::engine (*processor).activeOversamplingFactor());
    }
}

// Settings from anywhere (a modulation, a test) may be out of every range: the engine plays on,
// finite, and comes back to normal settings.
TEST (Engine, SettingsOutOfEveryRangeStayFinite)
{
    AudioEngine engine;
    engine.prepare (kRate, kBlock, {});
    EngineSettings wild;
    wild.driveDb = std::numeric_limits<float>::quiet_NaN();
    wild.mixPercent = 1.0e9f;
    wild.lowSplitHz = -5.0f;
    wild.highSplitHz = std::numeric_limits<float>::infinity();
    wild.oversamplingChoice = 7;
    for (auto& band : wild.bands)
    {
        band.type = -3;
        band.stereo = 9;
        band.amountPercent = -1.0e6f;
        band.levelDb = 400.0f;
        band.dynamicsPercent = std::numeric_limits<float>::quiet_NaN();
    }
    juce::AudioBuffer<float> buffer (2, kBlock);
    int phase = 0;
    for (int block = 0; block < 40; ++block)
    {
        fillMusic (buffer, phase);
        engine.process (buffer, block < 20 ? wild : EngineSettings {});
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << block << " " << i;
    }
    float peak = 0.0f;
    for (int i = 0; i < kBlock; ++i)
        peak = std::max (peak, std::abs (buffer.getSample (0, i)));
    EXPECT_GT (peak, 0.05f) << "back to playing once the settings are sane";
}
