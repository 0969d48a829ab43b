// Real-time factor of the engine: seconds of audio processed per second of CPU
// ("realtime_factor" counter), 48 kHz stereo in 512-sample host blocks.
#include "plugin/HarmonicsView.h"
#include "plugin/Processor.h"

#include <cstdlib>

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Scenario
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    bool withGraph;
};

const std::vector<Scenario> kScenarios {
    { "defaults", {}, false },
    { "drive12", { { "drive", 12.0f } }, false },
    { "drive12_graph", { { "drive", 12.0f } }, true },
    { "drive24_match", { { "drive", 24.0f }, { "match", 1.0f } }, false },
    { "drive24_match_graph", { { "drive", 24.0f }, { "match", 1.0f } }, true },
};

void fillMusic (juce::AudioBuffer<float>& buffer, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        const float t = (float) phase / (float) kRate;
        const float v = 0.3f * std::sin (6.2831853f * 110.0f * t) + 0.2f * std::sin (6.2831853f * 1375.0f * t)
                      + 0.1f * std::sin (6.2831853f * 6100.0f * t);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, 0.9f * v);
    }
}

void setRealtimeFactor (benchmark::State& state)
{
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                            benchmark::Counter::kIsRate);
}

void processBlock (benchmark::State& state, const Scenario& scenario)
{
    HarmonicsProcessor p;
    for (auto [id, value] : scenario.settings)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    p.prepareToPlay (kRate, kBlock);
    if (scenario.withGraph)
        p.graphReaders.fetch_add (1);

    juce::AudioBuffer<float> music (2, kBlock), buffer (2, kBlock);
    juce::MidiBuffer midi;
    int phase = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillMusic (music, phase);
        buffer.makeCopyOf (music, true);
        state.ResumeTiming();
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealtimeFactor (state);
}

// The oversamplers alone, up and down: the three stereo band oversamplers that always run,
// plus (with a graph open) the mono one of the added-harmonics path.
void oversamplersOnly (benchmark::State& state, bool withHarmonicsPath)
{
    using OS = juce::dsp::Oversampling<float>;
    std::vector<std::pair<std::unique_ptr<OS>, size_t>> oversamplers;
    std::vector<size_t> channelCounts { 2, 2, 2 };
    if (withHarmonicsPath)
        channelCounts.push_back (1);
    for (size_t channels : channelCounts)
    {
        oversamplers.emplace_back (std::make_unique<OS> (channels, 2, OS::filterHalfBandFIREquiripple, true, true), channels);
        oversamplers.back().first->initProcessing (kBlock);
    }
    juce::AudioBuffer<float> buffer (2, kBlock);
    int phase = 0;
    fillMusic (buffer, phase);
    for (auto _ : state)
        for (auto& [os, channels] : oversamplers)
        {
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), channels, (size_t) kBlock);
            auto up = os->processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            os->processSamplesDown (block);
        }
    setRealtimeFactor (state);
}
// One full paint of the product's generic editor (1036 x 220), as its timer does 30 times a
// second, with and without the neon backdrop (whose image is cached after the first paint).
void paintEditor (benchmark::State& state, bool neon)
{
    if (neon)
        setenv ("VX_NEON", "1", 1);
    HarmonicsProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> window (vuruvidad::view::createEditor (
        p, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vx-bench/none.txt")));
    unsetenv ("VX_NEON");
    auto& editor = static_cast<vuruvidad::view::HarmonicsEditor*> (static_cast<vx::ScaledEditor*> (window.get())->getContent())->getGenericEditor();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    state.counters["frames_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    p.editorBeingDeleted (window.get());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    for (const auto& s : kScenarios)
        benchmark::RegisterBenchmark ((std::string ("processBlock/") + s.name).c_str(),
                                      [&s] (benchmark::State& state) { processBlock (state, s); });
    benchmark::RegisterBenchmark ("oversamplers_only/bands", [] (benchmark::State& state) { oversamplersOnly (state, false); });
    benchmark::RegisterBenchmark ("oversamplers_only/bands_and_graph", [] (benchmark::State& state) { oversamplersOnly (state, true); });

    benchmark::RegisterBenchmark ("paint_editor/plain", [] (benchmark::State& state) { paintEditor (state, false); });
    benchmark::RegisterBenchmark ("paint_editor/neon", [] (benchmark::State& state) { paintEditor (state, true); });

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
