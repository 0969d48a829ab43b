// Real-time factor of the engine: seconds of audio processed per second of CPU
// ("realtime_factor" counter), 48 kHz stereo in 512-sample host blocks. Every engine scenario
// runs twice in the same run, with the vectorised engine and with the reference engine
// (juce::dsp::Oversampling and scalar generators), and the speed-up is printed at the end.
#include "plugin/editor/EditorAssembly.h"
#include "plugin/editor/HarmonicsEditor.h"
#include "plugin/Processor.h"
#include "plugin/dsp/Oversampler.h"
#include "tests/TestHelpers.h"
#include "tests/reference/ReferenceEngine.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Scenario
{
    const char* name;
    testing_support::Settings settings;
    bool withGraph;
    bool movingSplit = false; // the low split set to a new frequency every block
    bool crossfading = false; // every band's type changed every 4 blocks: a crossfade always under way
};

const std::vector<Scenario> kScenarios {
    { "defaults", {}, false },
    { "drive12", { { "drive", 12.0f } }, false },
    { "drive12_graph", { { "drive", 12.0f } }, true },
    { "drive24_match", { { "drive", 24.0f }, { "match", 1.0f } }, false },
    { "drive24_match_graph", { { "drive", 24.0f }, { "match", 1.0f } }, true },
    { "drive12_split_moving", { { "drive", 12.0f } }, false, true },
    { "drive12_mid", { { "drive", 12.0f }, { "lowstereo", 1.0f }, { "midstereo", 1.0f }, { "highstereo", 1.0f } }, false },
    { "drive12_ms", { { "drive", 12.0f }, { "lowstereo", 3.0f }, { "midstereo", 3.0f }, { "highstereo", 3.0f } }, false },
    { "drive12_8x", { { "drive", 12.0f }, { "oversampling", 1.0f } }, false },
    { "drive12_16x", { { "drive", 12.0f }, { "oversampling", 2.0f } }, false },
    { "drive24_match_graph_16x", { { "drive", 24.0f }, { "match", 1.0f }, { "oversampling", 2.0f } }, true },
    // Each band's own Level and Mix away from unity, and Dynamics on every band.
    { "drive12_trims", { { "drive", 12.0f }, { "lowlevel", -3.0f }, { "midmix", 50.0f }, { "highlevel", 2.0f } }, false },
    { "drive12_dynamics", { { "drive", 12.0f }, { "lowdynamics", 60.0f }, { "middynamics", 60.0f }, { "highdynamics", -60.0f } }, false },
    // Every block inside a crossfade of the band types (40 ms, a little under 4 blocks), which
    // cycle through Triode, Pentode and Tape: against the steady blocks of each type.
    { "drive12_16x_pentode", { { "drive", 12.0f }, { "oversampling", 2.0f }, { "lowmode", 1.0f } }, false },
    { "drive12_16x_tape", { { "drive", 12.0f }, { "oversampling", 2.0f }, { "lowmode", 2.0f } }, false },
    { "drive12_crossfading", { { "drive", 12.0f } }, false, false, true },
    { "drive12_16x_crossfading", { { "drive", 12.0f }, { "oversampling", 2.0f } }, false, false, true },
    // Modulation, against drive12: one sine LFO on Drive (its control steps as long as they get),
    // then both LFOs and the follower running with all eight slots in use.
    { "drive12_one_lfo", { { "drive", 12.0f }, { "mod1source", 1.0f }, { "mod1target", 0.0f }, { "mod1amount", 30.0f } }, false },
    { "drive12_modulated", { { "drive", 12.0f }, { "lfo1rate", 3.0f }, { "lfo2shape", 5.0f }, { "lfo2rate", 7.0f }, { "envsource", 2.0f },
                             { "mod1source", 1.0f }, { "mod1target", 0.0f }, { "mod1amount", 20.0f },
                             { "mod2source", 2.0f }, { "mod2target", 1.0f }, { "mod2amount", 30.0f },
                             { "mod3source", 3.0f }, { "mod3target", 4.0f }, { "mod3amount", 20.0f },
                             { "mod4source", 1.0f }, { "mod4target", 8.0f }, { "mod4amount", -30.0f },
                             { "mod5source", 2.0f }, { "mod5target", 11.0f }, { "mod5amount", 40.0f },
                             { "mod6source", 3.0f }, { "mod6target", 13.0f }, { "mod6amount", 10.0f },
                             { "mod7source", 1.0f }, { "mod7target", 15.0f }, { "mod7amount", -20.0f },
                             { "mod8source", 2.0f }, { "mod8target", 6.0f }, { "mod8amount", 25.0f } }, false },
    // The host's bypass: only the delay that keeps the latency runs.
    { "drive12_bypassed", { { "drive", 12.0f }, { "bypass", 1.0f } }, false },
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

// Ten seconds of music made beforehand, handed out a host block at a time, so the timed loop
// holds only a block copy besides the processing.
struct MusicBlocks
{
    static constexpr int kBlocks = (int) (10 * kRate) / kBlock;

    MusicBlocks()
    {
        int phase = 0;
        fillMusic (music, phase);
    }
    // The next block into `buffer`, from the start again after the last.
    void nextInto (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, music, c, next * kBlock, kBlock);
        next = (next + 1) % kBlocks;
    }

    juce::AudioBuffer<float> music { 2, kBlocks * kBlock };
    int next = 0;
};

void setRealtimeFactor (benchmark::State& state)
{
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                            benchmark::Counter::kIsRate);
}

void processBlock (benchmark::State& state, const Scenario& scenario, bool reference)
{
    auto processor = testing_support::makeProcessor (scenario.settings, kRate, kBlock, scenario.withGraph,
                                                     reference ? vuruvidad::reference::engine() : vuruvidad::vectorEngine());
    auto& p = *processor;

    MusicBlocks music;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    auto* lowSplit = p.parameters.getParameter ("lowsplit");
    for (auto _ : state)
    {
        const int next = music.next; // the block about to play
        if (scenario.crossfading && next % 4 == 0)
            for (auto* id : { "lowmode", "midmode", "highmode" })
                p.parameters.getParameter (id)->setValueNotifyingHost ((float) ((next / 4) % 3) / 2.0f);
        if (scenario.movingSplit) // an octave up and down around 200 Hz, once a second
            lowSplit->setValueNotifyingHost (lowSplit->convertTo0to1 (200.0f * std::exp2 (std::sin (6.2831853f * (float) next * kBlock / (float) kRate))));
        music.nextInto (buffer);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealtimeFactor (state);
}

// The engine alone, headless, with plain settings: what the processor's own work (reading the
// parameters, the type link, the taps) adds to the same scenario is the difference to
// processBlock/.../drive12.
void engineOnly (benchmark::State& state, bool reference)
{
    vuruvidad::AudioEngine engine;
    engine.useForms (reference ? vuruvidad::reference::engine() : vuruvidad::vectorEngine());
    vuruvidad::EngineSettings settings;
    settings.driveDb = 12.0f;
    engine.prepare (kRate, kBlock, settings);
    MusicBlocks music;
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (auto _ : state)
    {
        music.nextInto (buffer);
        engine.process (buffer, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealtimeFactor (state);
}

// The oversamplers alone, up and down: the three stereo band oversamplers that always run,
// plus (with a graph open) the mono one of the added-harmonics path (down only in the
// vectorised engine, whose up-sampled input would be overwritten).
void oversamplersOnly (benchmark::State& state, bool withHarmonicsPath, bool reference)
{
    using OS = juce::dsp::Oversampling<float>;
    std::vector<size_t> channelCounts { 2, 2, 2 };
    if (withHarmonicsPath)
        channelCounts.push_back (1);
    std::vector<std::unique_ptr<OS>> juceOversamplers;
    std::vector<std::unique_ptr<vuruvidad::HalfBandOversampler>> fastOversamplers;
    for (size_t channels : channelCounts)
    {
        juceOversamplers.push_back (std::make_unique<OS> (channels, 2, OS::filterHalfBandFIREquiripple, true, true));
        juceOversamplers.back()->initProcessing (kBlock);
        fastOversamplers.push_back (std::make_unique<vuruvidad::HalfBandOversampler>());
        fastOversamplers.back()->prepare ({ kRate, (juce::uint32) kBlock, (juce::uint32) channels });
    }
    juce::AudioBuffer<float> buffer (2, kBlock);
    int phase = 0;
    fillMusic (buffer, phase);
    for (auto _ : state)
        for (size_t i = 0; i < channelCounts.size(); ++i)
        {
            const auto channels = channelCounts[i];
            if (reference)
            {
                juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), channels, (size_t) kBlock);
                auto up = juceOversamplers[i]->processSamplesUp (block);
                benchmark::DoNotOptimize (up.getChannelPointer (0));
                juceOversamplers[i]->processSamplesDown (block);
            }
            else
            {
                if (channels == 2)
                    fastOversamplers[i]->processUp (buffer.getArrayOfWritePointers(), (int) channels, kBlock);
                benchmark::DoNotOptimize (fastOversamplers[i]->getOversampled (0).even);
                fastOversamplers[i]->processDown (buffer.getArrayOfWritePointers(), (int) channels, kBlock);
            }
        }
    setRealtimeFactor (state);
}

// Console output plus, at the end, the vectorised engine's speed-up over the reference.
class SpeedUpReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            // Single runs, or the median of repeated ones (--benchmark_repetitions).
            auto name = run.benchmark_name();
            const auto factor = run.counters.find ("realtime_factor");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (factor == run.counters.end() || ! (run.run_type == Run::RT_Iteration || median))
                continue;
            if (median)
                name = name.substr (0, name.size() - std::strlen ("_median"));
            for (const char* engine : { "/reference", "/vectorised" })
                if (const auto at = name.find (engine); at != std::string::npos)
                    factors[name.substr (0, at) + name.substr (at + std::strlen (engine))][engine] = factor->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::cout << "\nspeed-up of the vectorised engine (real-time factor, vectorised / reference):\n";
        for (const auto& [name, byEngine] : factors)
            if (byEngine.count ("/reference") != 0 && byEngine.count ("/vectorised") != 0)
                std::printf ("  %-40s %8.1f / %6.1f = %5.2fx\n", name.c_str(), byEngine.at ("/vectorised"),
                             byEngine.at ("/reference"), byEngine.at ("/vectorised") / byEngine.at ("/reference"));
    }

private:
    std::map<std::string, std::map<std::string, double>> factors;
};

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
// Stands in for a window's peer: collects what the components ask to have repainted, so the
// scenario below paints only that, as a host's window would.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> region;
    bool everything = false;
};

// A second of the open editor with music playing: the audio in host blocks, the editor's
// timers firing as the message loop runs them, and each 33 ms frame painting what the timers
// asked to be repainted (with the neon backdrop or without). CPU time per second shown.
void editorWithAudio (benchmark::State& state, bool neon)
{
    if (neon)
        setenv ("VX_NEON", "1", 1);
    auto processor = testing_support::makeProcessor ({ { "drive", 12.0f } }, kRate, kBlock, false);
    auto& p = *processor;
    std::unique_ptr<juce::AudioProcessorEditor> window (vuruvidad::view::createEditor (
        p, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vx-bench/none.txt")));
    unsetenv ("VX_NEON");
    window->setVisible (true); // repaints reach the window only when it shows (here without a peer)
    auto* recorder = new RepaintRecorder();
    window->setCachedComponentImage (recorder);
    juce::Image frame (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
    {
        juce::Graphics g (frame);
        window->paintEntireComponent (g, true);
    }

    constexpr int kBlocks = (int) (10 * kRate) / kBlock;
    juce::AudioBuffer<float> music (2, kBlocks * kBlock), buffer (2, kBlock);
    int phase = 0, next = 0;
    fillMusic (music, phase);
    juce::MidiBuffer midi;
    double paintedPixels = 0.0;
    constexpr int kFrames = 30, kBlocksPerFrame = (int) (kRate / kFrames) / kBlock + 1;
    for (auto _ : state)
    {
        for (int f = 0; f < kFrames; ++f)
        {
            for (int b = 0; b < kBlocksPerFrame; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, music, c, next * kBlock, kBlock);
                next = (next + 1) % kBlocks;
                p.processBlock (buffer, midi);
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000 / kFrames);
            auto region = recorder->everything ? juce::RectangleList<int> (window->getLocalBounds()) : recorder->region;
            region.clipTo (window->getLocalBounds());
            if (! region.isEmpty())
            {
                juce::Graphics g (frame);
                g.reduceClipRegion (region);
                window->paintEntireComponent (g, true);
                for (const auto& r : region)
                    paintedPixels += (double) r.getWidth() * r.getHeight();
            }
            recorder->region.clear();
            recorder->everything = false;
        }
    }
    state.counters["painted_share"] = paintedPixels / ((double) state.iterations() * kFrames * window->getWidth() * window->getHeight());
    window->setCachedComponentImage (nullptr);
    p.editorBeingDeleted (window.get());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // VX_BENCH_NO_AVX512 measures the AVX2 code on a CPU that has AVX-512.
    if (const char* noAvx512 = std::getenv ("VX_BENCH_NO_AVX512"); noAvx512 != nullptr && *noAvx512 != 0)
        hwy::DisableTargets (HWY_AVX3 | HWY_AVX3_DL);
    std::cout << "vector code: " << vuruvidad::vectorTarget() << "\n";
    for (bool reference : { false, true })
    {
        const std::string engine = reference ? "/reference" : "/vectorised";
        for (const auto& s : kScenarios)
            benchmark::RegisterBenchmark (("processBlock" + engine + "/" + s.name).c_str(),
                                          [&s, reference] (benchmark::State& state) { processBlock (state, s, reference); });
        benchmark::RegisterBenchmark (("engine_only" + engine + "/drive12").c_str(),
                                      [reference] (benchmark::State& state) { engineOnly (state, reference); });
        benchmark::RegisterBenchmark (("oversamplers_only" + engine + "/bands").c_str(),
                                      [reference] (benchmark::State& state) { oversamplersOnly (state, false, reference); });
        benchmark::RegisterBenchmark (("oversamplers_only" + engine + "/bands_and_graph").c_str(),
                                      [reference] (benchmark::State& state) { oversamplersOnly (state, true, reference); });
    }

    benchmark::RegisterBenchmark ("paint_editor/plain", [] (benchmark::State& state) { paintEditor (state, false); });
    benchmark::RegisterBenchmark ("paint_editor/neon", [] (benchmark::State& state) { paintEditor (state, true); });
    benchmark::RegisterBenchmark ("editor_second_with_audio/plain", [] (benchmark::State& state) { editorWithAudio (state, false); })
        ->Unit (benchmark::kMillisecond)->Iterations (5);
    benchmark::RegisterBenchmark ("editor_second_with_audio/neon", [] (benchmark::State& state) { editorWithAudio (state, true); })
        ->Unit (benchmark::kMillisecond)->Iterations (5);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
