#include "TestHelpers.h"
#include "plugin/dsp/Oversampler.h"
#include "reference/ReferenceEngine.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace testing_support;

namespace
{
const char* const kFactorNames[] = { "4x", "8x", "16x" };

std::vector<float> bandsOffImpulseResponse (int choice, double rate, int length)
{
    auto p = makeProcessor ({ { "lowbyp", 1 }, { "midbyp", 1 }, { "highbyp", 1 }, { "oversampling", (float) choice } }, rate, 512);
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) length, 0.0f));
    input[0][0] = input[1][0] = 1.0f;
    return process (*p, input, 512)[0];
}

// Magnitude spectrum (amplitude per bin) of 2^order samples, rectangular window: the tones are
// placed on bins.
std::vector<double> spectrum (const float* x, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    std::copy_n (x, n, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());
    return { data.begin(), data.begin() + n / 2 };
}

// The strongest of harmonics 2 to 40 of a sine of amplitude `amplitude` through a generator at
// this drive, in dB re the fundamental: one period sampled finely enough that no harmonic
// that matters folds.
double strongestHarmonicDbc (vuruvidad::GeneratorType type, float driveDb, float amplitude)
{
    constexpr int n = 512;
    const float g = vuruvidad::bandDriveGain (driveDb, 100.0f);
    std::vector<double> y (n);
    vuruvidad::BandSums sums;
    for (int i = 0; i < n; ++i)
    {
        const float x = amplitude * (float) std::sin (2.0 * kPi * i / n);
        y[(size_t) i] = vuruvidad::shapeSample ((int) type, g, x, false, 1.0f, sums).wet;
    }
    auto harmonic = [&] (int k)
    {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += y[(size_t) i] * std::polar (1.0, -2.0 * kPi * k * i / n);
        return std::abs (sum);
    };
    double strongest = 0.0;
    for (int k = 2; k <= 40; ++k)
        strongest = std::max (strongest, harmonic (k));
    return 20.0 * std::log10 (strongest / harmonic (1));
}

// The drive that puts the strongest harmonic at -20 dBc.
float matchedDrive (vuruvidad::GeneratorType type, float amplitude)
{
    float low = 0.0f, high = 24.0f;
    for (int i = 0; i < 30; ++i)
    {
        const float mid = 0.5f * (low + high);
        (strongestHarmonicDbc (type, mid, amplitude) < -20.0 ? low : high) = mid;
    }
    return 0.5f * (low + high);
}
} // namespace

// Every factor: the oversampling's impulse peaks exactly at the latency the host is told, the
// same at every rate (the first release's 4x path: 61 samples). With the bands off the plug-in
// is that and the crossover's all-pass, which spreads the peak by at most a sample; it is flat
// within 0.01 dB from 20 Hz to 20 kHz at 48 and 96 kHz, and at 44.1 kHz to 19 kHz, above which
// the first stage's own roll-off (shared by every factor, 0.07 dB at 20 kHz) takes over: the
// added stages change the response by less than 0.001 dB anywhere up to 20 kHz.
TEST (Oversampling, EachFactorPeaksAtItsLatencyAndIsFlat)
{
    int previous = 0;
    std::vector<std::vector<float>> at44 (3);
    for (int choice = 0; choice < 3; ++choice)
    {
        const int factor = vuruvidad::kOversamplingFactors[choice];
        const int latency = (int) std::lround (vuruvidad::oversamplingLatency (choice));
        EXPECT_GT (latency, previous); // each factor adds a stage
        previous = latency;
        if (choice == 0)
        {
            EXPECT_EQ (latency, 61);
        }
        std::cout << kFactorNames[choice] << ": latency " << latency << " samples\n";

        vuruvidad::HalfBandOversampler alone (factor);
        EXPECT_EQ ((int) alone.getLatencyInSamples(), latency);
        alone.prepare ({ 48000.0, 512, 1 });
        std::vector<float> h (1024, 0.0f);
        h[0] = 1.0f;
        for (int start = 0; start < 1024; start += 512)
        {
            float* channel[] = { h.data() + start };
            alone.processUp (channel, 1, 512);
            alone.processDown (channel, 1, 512);
        }
        const auto peakOf = [] (const std::vector<float>& x)
        { return std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin(); };
        EXPECT_EQ (peakOf (h), latency) << kFactorNames[choice];

        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (kFactorNames[choice]) + " at " + juce::String (rate));
            auto p = makeProcessor ({ { "oversampling", (float) choice } }, rate, 512);
            EXPECT_EQ (p->getLatencySamples(), latency);
            EXPECT_EQ (ProcessorInternals::engine (*p).activeOversamplingFactor(), factor);

            const auto response = bandsOffImpulseResponse (choice, rate, 16384);
            EXPECT_LE (std::abs (peakOf (response) - latency), 1);
            double worst = 0.0;
            for (double f = 20.0; f <= (rate < 48000.0 ? 19000.0 : 20000.0); f *= 1.01)
                worst = std::max (worst, std::abs (magnitudeDb (response, f, rate)));
            EXPECT_LT (worst, 0.01);
            if (rate == 44100.0)
                at44[(size_t) choice] = response;
        }
    }
    for (int choice = 1; choice < 3; ++choice)
        for (double f = 20.0; f <= 20000.0; f *= 1.01)
            EXPECT_NEAR (magnitudeDb (at44[(size_t) choice], f, 44100.0), magnitudeDb (at44[0], f, 44100.0), 0.001) << f << " Hz";
}

// At matched distortion (the strongest harmonic of a 1 kHz tone at -20 dBc), the worst
// component of a 15 kHz tone at 48 kHz that is not the tone itself, from 20 Hz to 20 kHz:
// everything the generators fold back. 8x keeps every type at -85 dBc or below, 16x at -95.
TEST (Oversampling, AliasingAtMatchedDistortion)
{
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.5f;
    constexpr int order = 16, n = 1 << order;
    const double binHz = rate / n;
    const int toneBin = 20480; // 15 kHz exactly
    const double limits[] = { 0.0, -85.0, -95.0 };

    for (auto type : { vuruvidad::triode, vuruvidad::pentode, vuruvidad::tape })
    {
        const float drive = matchedDrive (type, amplitude);
        const Settings common { { "modelink", 1 }, { "lowmode", (float) type }, { "midmode", (float) type }, { "highmode", (float) type },
                                { "drive", drive }, { "match", 0 }, { "mix", 100 } };

        // The calibration holds in the plug-in: a 1 kHz tone (on a bin) at 4x.
        {
            auto p = makeProcessor (common, rate, 512);
            const double toneHz = 1365 * binHz;
            const auto x = sines ({ toneHz }, amplitude, rate, 16384 + n);
            const auto y = process (*p, { x, x }, 512)[0];
            const auto s = spectrum (y.data() + 16384, order);
            double strongest = 0.0;
            for (int k = 2; k * 1365 < n / 2; ++k)
                strongest = std::max (strongest, s[(size_t) (k * 1365)]);
            EXPECT_NEAR (20.0 * std::log10 (strongest / s[1365]), -20.0, 1.0) << "type " << type;
        }

        std::cout << "type " << type << " (drive " << juce::String (drive, 1) << " dB):";
        for (int choice = 0; choice < 3; ++choice)
        {
            auto settings = common;
            settings.push_back ({ "oversampling", (float) choice });
            auto p = makeProcessor (settings, rate, 512);
            const auto x = sines ({ toneBin * binHz }, amplitude, rate, 16384 + n);
            const auto y = process (*p, { x, x }, 512)[0];
            const auto s = spectrum (y.data() + 16384, order);
            double worst = 0.0;
            for (int k = (int) std::ceil (20.0 / binHz); k * binHz <= 20000.0; ++k)
                if (k != toneBin)
                    worst = std::max (worst, s[(size_t) k]);
            const double worstDbc = 20.0 * std::log10 (worst / s[(size_t) toneBin] + 1e-30);
            std::cout << "  " << kFactorNames[choice] << " " << juce::String (worstDbc, 1) << " dBc";
            if (choice > 0)
            {
                EXPECT_LE (worstDbc, limits[choice]) << "type " << type << ", " << kFactorNames[choice];
            }
        }
        std::cout << "\n";
    }
}

// A change of factor while music plays: outside the switch's own short window (fade out, the
// new filters filling in silence, fade in) the output is what a steady render at the old or
// the new factor gives, within -90 dBFS; inside it nothing rises above the music's own peak.
TEST (Oversampling, ChangingFactorWhilePlayingIsCleanOutsideItsWindow)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256, length = 188 * block;
    const Settings common { { "drive", 15 }, { "lowmode", 2 } };
    const auto x = sines ({ 110.0, 440.0, 3100.0, 9300.0 }, 0.2, rate, length);

    auto steady = [&] (int choice)
    {
        auto settings = common;
        settings.push_back ({ "oversampling", (float) choice });
        auto p = makeProcessor (settings, rate, block);
        return process (*p, { x, x }, block)[0];
    };
    const std::vector<std::vector<float>> steadyAt { steady (0), steady (1), steady (2) };

    // 4x, then 16x from sample 12800, then 8x from sample 25600.
    struct Change { int at, choice; };
    const Change changes[] = { { 12800, 2 }, { 25600, 1 } };
    auto p = makeProcessor (common, rate, block);
    std::vector<float> y;
    std::vector<int> latencies;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        for (const auto& c : changes)
            if (c.at == start)
                setParam (*p, "oversampling", (float) c.choice);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, x.data() + start, block);
        p->processBlock (buffer, midi);
        y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        latencies.push_back (ProcessorInternals::latencyOfChosenOversampling (*p));
    }
    EXPECT_EQ (ProcessorInternals::engine (*p).activeOversamplingFactor(), 8);
    EXPECT_EQ (latencies.back(), (int) std::lround (vuruvidad::oversamplingLatency (1)));

    vuruvidad::OversamplingSwitch timing;
    timing.prepare (rate, 0);
    float peak = 0.0f;
    for (const auto& s : steadyAt)
        for (float v : s)
            peak = std::max (peak, std::abs (v));

    int expectedChoice = 0, windowEnd = 0;
    float worstOutside = 0.0f, worstInside = 0.0f;
    size_t change = 0;
    for (int i = 0; i < length; ++i)
    {
        if (change < std::size (changes) && i == changes[change].at)
        {
            expectedChoice = changes[change].choice;
            windowEnd = i + timing.windowLength (expectedChoice);
            ++change;
        }
        const bool inside = change > 0 && i < windowEnd;
        if (inside)
            worstInside = std::max (worstInside, std::abs (y[(size_t) i]));
        else
            worstOutside = std::max (worstOutside, std::abs (y[(size_t) i] - steadyAt[(size_t) expectedChoice][(size_t) i]));
    }
    EXPECT_LT (20.0f * std::log10 (worstOutside + 1e-30f), -90.0f);
    EXPECT_LE (worstInside, peak * 1.001f);
    EXPECT_LT (timing.windowLength (2), (int) (0.035 * rate)); // the whole gap, fades included: under 35 ms
    std::cout << "outside the window: " << 20.0f * std::log10 (worstOutside + 1e-30f) << " dBFS; the window at 16x: "
              << timing.windowLength (2) << " samples\n";
}

// A session keeps its factor; sessions from before it and preset loads leave 4x or the
// session's own choice.
TEST (Oversampling, SessionsKeepTheFactorAndPresetsLeaveIt)
{
    auto saved = makeProcessor ({ { "oversampling", 2 }, { "drive", 7 } });
    juce::MemoryBlock state;
    saved->getStateInformation (state);

    HarmonicsProcessor restored;
    ASSERT_TRUE (restored.loadState (state.getData(), (int) state.getSize()));
    restored.prepareToPlay (48000.0, 512);
    EXPECT_EQ (ProcessorInternals::engine (restored).activeOversamplingFactor(), 16);
    EXPECT_EQ (restored.getLatencySamples(), (int) std::lround (vuruvidad::oversamplingLatency (2)));

    // Picking a factory preset changes the sound, not the factor.
    restored.setCurrentProgram (3);
    EXPECT_EQ (getParam (restored, "oversampling"), 2.0f);

    // A session without the parameter (every one saved before it) runs at 4x.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == "oversampling")
        {
            xml->removeChildElement (param, true);
            break;
        }
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    HarmonicsProcessor fromBefore;
    setParam (fromBefore, "oversampling", 1.0f);
    ASSERT_TRUE (fromBefore.loadState (old.getData(), (int) old.getSize()));
    EXPECT_EQ (getParam (fromBefore, "oversampling"), 0.0f);
    EXPECT_NEAR (getParam (fromBefore, "drive"), 7.0f, 1e-4f);
}

// One latency for each factor: what prepareToPlay reports, what the tick reports once the audio
// has moved to a new factor, and what the engine's own oversampler delays by, with the vectorised
// and the reference engine.
TEST (Oversampling, ReportedLatencyIsTheEnginesForEachFactor)
{
    const vuruvidad::EngineForms* engines[] = { &vuruvidad::vectorEngine(), &vuruvidad::reference::engine() };
    for (const auto* engine : engines)
        for (int choice = 0; choice < vuruvidad::kNumOversamplingChoices; ++choice)
        {
            SCOPED_TRACE ("engine " + std::to_string (engine == engines[0] ? 0 : 1) + ", factor " + std::to_string (vuruvidad::kOversamplingFactors[choice]));
            auto built = engine->makeOversampler (vuruvidad::kOversamplingFactors[choice]);
            built->prepare ({ 48000.0, 512, 2 });
            const int engines_ = (int) std::lround (built->getLatencyInSamples());

            HarmonicsProcessor prepared;
            ProcessorInternals::engine (prepared).useForms (*engine);
            setParam (prepared, "oversampling", (float) choice);
            prepared.prepareToPlay (48000.0, 512);
            EXPECT_EQ (prepared.getLatencySamples(), engines_);

            HarmonicsProcessor changed; // prepared at 4x, then told of the factor by its tick
            ProcessorInternals::engine (changed).useForms (*engine);
            changed.prepareToPlay (48000.0, 512);
            setParam (changed, "oversampling", (float) choice);
            changed.tick();
            EXPECT_EQ (changed.getLatencySamples(), 61) << "told before the audio moved";
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;
            for (int block = 0; block < 8; ++block)
            {
                audio.clear();
                changed.processBlock (audio, midi);
            }
            changed.tick();
            EXPECT_EQ (changed.getLatencySamples(), engines_);
        }
}
