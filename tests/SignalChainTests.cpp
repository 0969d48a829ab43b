#include "TestHelpers.h"
#include "plugin/dsp/Oversampler.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr double kRate = 48000.0;

int expectedOversamplerLatency()
{
    juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    os.initProcessing (512);
    return (int) std::lround (os.getLatencyInSamples());
}

std::vector<float> impulseResponse (HarmonicsProcessor& p, int length)
{
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) length, 0.0f));
    input[0][0] = input[1][0] = 1.0f;
    return process (p, input, 512)[0];
}

// Magnitude of a single-section biquad at f.
double sectionGain (const vuruvidad::BiquadCoefficients& k, double f, double fs)
{
    const auto z = std::polar (1.0, -2 * kPi * f / fs);
    const auto h = (k.b0 + k.b1 * z + k.b2 * z * z) / (1.0 + k.a1 * z + k.a2 * z * z);
    return std::abs (h);
}
} // namespace

TEST (Crossover, UpperSplitFollowsTheSampleRate)
{
    EXPECT_DOUBLE_EQ (vuruvidad::upperCrossoverHz (44100.0), 4000.0);
    EXPECT_DOUBLE_EQ (vuruvidad::upperCrossoverHz (96000.0), 4000.0);
    EXPECT_DOUBLE_EQ (vuruvidad::upperCrossoverHz (8000.0), 3600.0);
}

TEST (Crossover, SectionsAreButterworthAtTheirCorner)
{
    using vuruvidad::CrossoverSide;
    for (double fs : { 44100.0, 8000.0 })
        for (double fc : { 200.0, vuruvidad::upperCrossoverHz (fs) })
        {
            SCOPED_TRACE (fs);
            SCOPED_TRACE (fc);
            const auto lp = vuruvidad::designButterworth (CrossoverSide::lowpass, fc, fs);
            const auto hp = vuruvidad::designButterworth (CrossoverSide::highpass, fc, fs);
            // -3.01 dB at the corner per section (so -6.02 dB per Linkwitz-Riley pair).
            EXPECT_NEAR (sectionGain (lp, fc, fs), std::sqrt (0.5), 1e-6);
            EXPECT_NEAR (sectionGain (hp, fc, fs), std::sqrt (0.5), 1e-6);
            EXPECT_NEAR (sectionGain (lp, 0.0, fs), 1.0, 1e-9);
            EXPECT_NEAR (sectionGain (hp, fs / 2, fs), 1.0, 1e-9);
            EXPECT_NEAR (sectionGain (hp, 0.0, fs), 0.0, 1e-9);
            // Both sides share the denominator, as a Linkwitz-Riley pair must.
            EXPECT_DOUBLE_EQ (lp.a1, hp.a1);
            EXPECT_DOUBLE_EQ (lp.a2, hp.a2);
            // Matches the independent cookbook design.
            const auto ref = refBiquad (RefKind::lowpass, fc, fs);
            EXPECT_NEAR (lp.b0, ref.b0, 1e-9);
            EXPECT_NEAR (lp.a1, ref.a1, 1e-9);
            EXPECT_NEAR (lp.a2, ref.a2, 1e-9);
        }
}

TEST (SignalChain, ReportsTheOversamplersLatency)
{
    HarmonicsProcessor p;
    p.prepareToPlay (kRate, 512);
    EXPECT_EQ (p.getLatencySamples(), expectedOversamplerLatency());
    EXPECT_GT (p.getLatencySamples(), 0);

    p.prepareToPlay (44100.0, 64);
    EXPECT_EQ (p.getLatencySamples(), expectedOversamplerLatency());
}

// A host may announce blocks smaller than it then sends (up to sixteen samples): whatever it
// announced, the same audio in blocks of sixteen sounds the same, untouched by the announcement.
TEST (SignalChain, TheAnnouncedBlockSizeChangesNothing)
{
    const auto x = sines ({ 220.0, 3100.0 }, 0.4, kRate, 8000);
    const std::vector<std::vector<float>> input { x, x };
    std::vector<std::vector<float>> expected;
    for (int announced : { 512, 1, 4, 16, 700 })
    {
        SCOPED_TRACE (announced);
        auto p = testing_support::makeProcessor ({ { "drive", 12.0f }, { "match", 1.0f } }, kRate, announced);
        const auto y = process (*p, input, 16);
        if (expected.empty())
            expected = y;
        else
            EXPECT_EQ (y, expected);
    }
}

// With every band dry (all off, bypass, or mix 0) the plug-in is two all-passes and the
// oversampling filters: flat in magnitude, and a null below 1 kHz against a reference.
TEST (SignalChain, DrySettingsAreFlatAndNullAgainstTheAllpasses)
{
    struct DryCase { const char* what; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<DryCase> cases {
        { "all bands off", { { "lowbyp", 1 }, { "midbyp", 1 }, { "highbyp", 1 } } },
        { "mix 0", { { "mix", 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmonicsProcessor p;
        setParam (p, "drive", 24.0f);
        setParam (p, "lowmode", 1.0f);
        for (auto [id, value] : c.settings)
            setParam (p, id, value);
        p.prepareToPlay (kRate, 512);
        const int latency = p.getLatencySamples();

        const auto h = impulseResponse (p, 16384);
        for (double f = 20.0; f <= 15000.0; f *= 1.1)
            EXPECT_NEAR (magnitudeDb (h, f, kRate), 0.0, 0.1) << "at " << f << " Hz";

        p.prepareToPlay (kRate, 512);
        const int length = 48000;
        const auto x = sines ({ 60.0, 230.0, 470.0, 910.0 }, 0.2, kRate, length);
        const auto y = process (p, { x, x }, 512);
        const auto reference = referenceChain (x, twoAllpasses (kRate), latency);
        EXPECT_LT (nullDepthDb (y[0], reference, 4800, (size_t) length), -60.0);
        EXPECT_LT (nullDepthDb (y[1], reference, 4800, (size_t) length), -60.0);
    }
}

TEST (SignalChain, SoloKeepsOnlyTheSoloedBands)
{
    const auto hp200 = refBiquad (RefKind::highpass, 200, kRate), lp200 = refBiquad (RefKind::lowpass, 200, kRate);
    const auto hpF2 = refBiquad (RefKind::highpass, 4000, kRate), lpF2 = refBiquad (RefKind::lowpass, 4000, kRate);
    struct Case { const char* what; std::vector<const char*> solos; std::vector<std::vector<RefBiquad>> bands; };
    const std::vector<Case> cases {
        { "mid", { "midsolo" }, { { hp200, hp200, lpF2, lpF2 } } },
        { "low and high", { "lowsolo", "highsolo" }, { { lp200, lp200 }, { hp200, hp200, hpF2, hpF2 } } },
        { "none", {}, { { lp200, lp200 }, { hp200, hp200, lpF2, lpF2 }, { hp200, hp200, hpF2, hpF2 } } },
    };
    const std::vector<double> tones { 50.0, 700.0, 1500.0, 9000.0 };
    const double amplitude = 0.2;
    const int length = 96000;
    const auto x = sines ({ 50.0, 700.0, 1500.0, 9000.0 }, amplitude, kRate, length);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmonicsProcessor p;
        setParam (p, "mix", 0.0f); // dry bands: the expected levels are the crossover's alone
        p.prepareToPlay (kRate, 512);
        for (auto* id : c.solos)
            setParam (p, id, 1.0f); // fades the others out over the first sub-block
        const auto y = process (p, { x, x }, 512);

        for (double f : tones)
        {
            // Sum the soloed bands' complex responses (the Low band also carries the f2 all-pass).
            std::complex<double> h = 0;
            for (const auto& band : c.bands)
            {
                auto chain = band;
                if (band.size() == 2)
                    chain.push_back (refBiquad (RefKind::allpass, 4000, kRate));
                h += chainResponse (chain, f, kRate);
            }
            const double expected = 20.0 * std::log10 (amplitude * std::abs (h));
            EXPECT_NEAR (toneLevelDb (y[0], f, kRate, 48000, 48000), expected, 0.5) << f << " Hz";
        }
    }
}

TEST (SignalChain, BypassIgnoresSolo)
{
    HarmonicsProcessor p;
    setParam (p, "drive", 12.0f);
    setParam (p, "midsolo", 1.0f);
    setParam (p, "bypass", 1.0f);
    p.prepareToPlay (kRate, 512);
    const int length = 48000;
    const auto x = sines ({ 60.0, 400.0, 8000.0 }, 0.3, kRate, length);
    const auto y = process (p, { x, x }, 512);
    for (double f : { 60.0, 400.0, 8000.0 })
        EXPECT_NEAR (toneLevelDb (y[0], f, kRate, 24000, 24000), 20.0 * std::log10 (0.3), 0.05) << f;
}

// Changes glide over fixed times, so how the host slices its blocks changes nothing: one block of
// 1500 (run as announced sub-blocks of 512, 512 and 476), three of 500, or one sample at a time.
TEST (SignalChain, HowTheHostSlicesItsBlocksChangesNothing)
{
    const int length = 4000;
    const auto x = sines ({ 110.0, 2500.0 }, 0.4, kRate, 8000);

    auto run = [&] (std::vector<int> blockSizes)
    {
        HarmonicsProcessor p;
        p.prepareToPlay (kRate, 512);
        process (p, { x, x }, 512); // warm up with the defaults
        setParam (p, "drive", 18.0f);
        setParam (p, "mix", 40.0f);
        setParam (p, "highbyp", 1.0f);
        setParam (p, "lowmode", 2.0f);
        setParam (p, "midsolo", 1.0f);
        std::vector<float> out;
        int start = 0;
        for (int size : blockSizes)
        {
            std::vector<std::vector<float>> block (2, std::vector<float> (x.begin() + start, x.begin() + start + size));
            const auto y = process (p, block, size);
            out.insert (out.end(), y[0].begin(), y[0].end());
            start += size;
        }
        return out;
    };

    const auto oneHostBlock = run ({ 1500, 2500 });
    ASSERT_EQ (oneHostBlock.size(), (size_t) length);
    for (const auto& sliced : { run ({ 500, 500, 500, 2500 }), run (std::vector<int> (length, 1)), run ({ 7, 4093 - 100, 100 }) })
    {
        float worst = 0.0f;
        for (size_t i = 0; i < oneHostBlock.size(); ++i)
            worst = std::max (worst, std::abs (sliced[i] - oneHostBlock[i]));
        EXPECT_LT (worst, 1e-5f);
    }
    const auto unchanged = [&]
    {
        HarmonicsProcessor p;
        p.prepareToPlay (kRate, 512);
        process (p, { x, x }, 512);
        auto y = process (p, { std::vector<float> (x.begin(), x.begin() + length), std::vector<float> (x.begin(), x.begin() + length) }, 512);
        return y[0];
    }();
    EXPECT_NE (oneHostBlock, unchanged); // the changes were heard
}

// Inside each band the output is dry + (wet - dry) x mix, so 50 % is the mean of 0 % and 100 %.
TEST (SignalChain, MixIsALinearBlendOfDryAndWet)
{
    const auto x = sines ({ 90.0, 1200.0, 7000.0 }, 0.5, kRate, 9600);
    auto render = [&] (float mix)
    {
        HarmonicsProcessor p;
        setParam (p, "drive", 20.0f);
        setParam (p, "match", 1.0f);
        setParam (p, "modelink", 1.0f);
        setParam (p, "midmode", 1.0f);
        setParam (p, "highmode", 2.0f);
        setParam (p, "mix", mix);
        p.prepareToPlay (kRate, 512);
        return process (p, { x, x }, 512)[0];
    };
    const auto dry = render (0.0f), wet = render (100.0f), half = render (50.0f);
    float worst = 0.0f, wetFromDry = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        worst = std::max (worst, std::abs (half[i] - 0.5f * (dry[i] + wet[i])));
        wetFromDry = std::max (wetFromDry, std::abs (wet[i] - dry[i]));
    }
    EXPECT_LT (worst, 1e-5f);
    EXPECT_GT (wetFromDry, 0.05f); // the settings do shape the sound
}

// The host's bypass fades to the input delayed by the latency, sample for sample once faded, and
// back to the processed sound, which returns exactly as an engine that never stopped plays it.
TEST (SignalChain, BypassFadesToTheDelayedInputAndBack)
{
    const int block = 64, length = (int) kRate; // one second
    const auto x = sines ({ 300.0, 5100.0 }, 0.4, kRate, length);
    auto driven = makeProcessor ({ { "drive", 24.0f } }, kRate, block);
    const auto wet = process (*driven, { x, x }, block)[0];

    auto p = makeProcessor ({ { "drive", 24.0f } }, kRate, block);
    const int latency = p->getLatencySamples();
    const int on = 9600, off = 28800; // bypass from 0.2 s to 0.6 s
    std::vector<float> y;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        if (start == on || start == off)
            setParam (*p, "bypass", start == on ? 1.0f : 0.0f);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, x.data() + start, block);
        p->processBlock (buffer, midi);
        y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    const int fade = vuruvidad::glideLength (vuruvidad::glideTimes::bypass, kRate);
    const int restart = vuruvidad::glideLength (vuruvidad::glideTimes::refillAfterBypass, kRate);
    for (int i = 0; i < on; ++i) // untouched until the switch
        ASSERT_EQ (y[(size_t) i], wet[(size_t) i]) << i;
    for (int i = on + fade; i < off + restart; ++i) // the input, delayed, while bypassed
        ASSERT_EQ (y[(size_t) i], x[(size_t) (i - latency)]) << i;
    float fadeIn = 0.0f, after = 0.0f;
    for (int i = off + restart; i < off + restart + fade; ++i)
        fadeIn = std::max (fadeIn, std::abs (y[(size_t) i]));
    for (int i = off + restart + fade; i < length; ++i)
        after = std::max (after, std::abs (y[(size_t) i] - wet[(size_t) i]));
    EXPECT_GT (fadeIn, 0.1f);
    EXPECT_LT (after, 1e-4f); // the engine is back as if it had never stopped
}

// Bypassed, the engine stops: the host's bypass costs a delay line (the benchmark measures it),
// and the meters read silence.
TEST (SignalChain, BypassedTheEngineStops)
{
    auto p = makeProcessor ({ { "drive", 12.0f }, { "bypass", 1.0f } }, kRate, 512, true);
    const auto x = sines ({ 200.0 }, 0.5, kRate, 4800);
    process (*p, { x, x }, 512);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (p->taps.bandLevelDb[(size_t) b].load(), vuruvidad::kSilentLevelDb);
}

TEST (SignalChain, UnpreparedProcessorPassesAudioThrough)
{
    HarmonicsProcessor p;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, std::sin (0.01f * (float) (i + c)));
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (SignalChain, ChannelCountsAndEmptyBlocks)
{
    HarmonicsProcessor p;
    setParam (p, "drive", 6.0f);
    p.prepareToPlay (kRate, 512);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);

    // Mono is processed on its own channel, like the left channel of a stereo pair.
    const auto x = sines ({ 440.0 }, 0.5, kRate, 4096);
    const auto mono = process (p, { x }, 512)[0];
    p.prepareToPlay (kRate, 512);
    const auto stereo = process (p, { x, x }, 512);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (mono[i], stereo[0][i], 1e-6f) << i;

    // A third channel is silenced.
    p.prepareToPlay (kRate, 512);
    const auto three = process (p, { x, x, x }, 512);
    for (float v : three[2])
        ASSERT_EQ (v, 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (three[0][i], stereo[0][i], 1e-6f) << i;
}

// Moving a split while audio plays: a 100 Hz sine at -6 dBFS through the dry chain while the
// low split sweeps from 40 Hz to 1 kHz and back in one second (set once per 512-sample host
// block). Whatever the filters do, nothing may appear above 3 kHz: no click, zipper or burst.
TEST (SignalChain, MovingASplitIsSilentAboveTheSignal)
{
    auto p = makeProcessor ({ { "lowbyp", 1 }, { "midbyp", 1 }, { "highbyp", 1 } }, kRate, 512);
    auto* lowSplit = p->parameters.getParameter ("lowsplit");
    const int block = 512, settle = 9600, sweep = 48000, length = (settle + sweep + 9600) / block * block + block;
    const auto x = sines ({ 100.0 }, 0.5, kRate, length);
    std::vector<float> y;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const double t = juce::jlimit (0.0, 1.0, (start - settle) / (double) sweep);
        const double position = 1.0 - std::abs (2.0 * t - 1.0); // 0 -> 1 -> 0
        lowSplit->setValueNotifyingHost (lowSplit->convertTo0to1 ((float) (40.0 * std::pow (25.0, position))));
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, x.data() + start, block);
        p->processBlock (buffer, midi);
        y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    // Above 3 kHz: four high-pass sections (48 dB per octave: the sine itself is below -200 dB).
    std::vector<RefBiquad> highpass (4, refBiquad (RefKind::highpass, 3000.0, kRate));
    const auto above = referenceChain (y, highpass, 0);
    double worst = -300.0;
    for (size_t from = 4800; from + 480 <= above.size(); from += 480) // 10 ms windows
    {
        double energy = 0.0;
        for (size_t i = from; i < from + 480; ++i)
            energy += above[i] * above[i];
        worst = std::max (worst, 10.0 * std::log10 (energy / 480.0 + 1e-30));
    }
    EXPECT_LT (worst, -90.0);
    std::cout << "worst 10 ms above 3 kHz: " << worst << " dBFS\n";
}

// With every band off the bands sum to an all-pass wherever the splits stand: the processor's
// magnitude equals that of its oversampling filters alone within 0.01 dB from 20 Hz to 20 kHz
// (to 10 kHz at 22.05 kHz, where a 16 kHz high split stands at 9.9 kHz).
TEST (SignalChain, BandsSumFlatAtEverySplitSetting)
{
    struct Case { double rate, low, high; };
    for (const auto& c : { Case { 48000, 40, 1000 }, Case { 48000, 200, 4000 }, Case { 48000, 1000, 16000 },
                           Case { 48000, 800, 1000 }, Case { 22050, 200, 16000 }, Case { 96000, 40, 16000 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz: " + juce::String (c.low) + ", " + juce::String (c.high));
        auto p = makeProcessor ({ { "lowbyp", 1 }, { "midbyp", 1 }, { "highbyp", 1 }, { "drive", 24 },
                                  { "lowsplit", (float) c.low }, { "highsplit", (float) c.high } },
                                c.rate, 512);
        const auto splits = ProcessorInternals::effectiveSplits (*p);
        EXPECT_DOUBLE_EQ (splits.high, std::min (c.high, 0.45 * c.rate));
        EXPECT_LE (splits.low, splits.high / std::pow (2.0, 1.0 / 3.0) + 1e-9);
        const auto h = impulseResponse (*p, 32768);

        // The oversampling filters alone.
        vuruvidad::HalfBandOversampler oversampler;
        oversampler.prepare ({ c.rate, 512, 2 });
        std::vector<float> alone (32768, 0.0f), right (32768, 0.0f);
        alone[0] = 1.0f;
        for (int start = 0; start < 32768; start += 512)
        {
            float* channels[] = { alone.data() + start, right.data() + start };
            oversampler.processUp (channels, 2, 512);
            oversampler.processDown (channels, 2, 512);
        }

        const double top = c.rate < 40000.0 ? 10000.0 : 20000.0;
        double worst = 0.0;
        for (double f = 20.0; f <= top; f *= 1.02)
            worst = std::max (worst, std::abs (magnitudeDb (h, f, c.rate) - magnitudeDb (alone, f, c.rate)));
        EXPECT_LT (worst, 0.01);
    }
}

// Delta listening gives exactly what the processing adds: with it on, the output plus that of
// every band off is the normal output, for every kind of setting. Bypass wins over it.
TEST (SignalChain, DeltaIsTheNormalOutputLessTheDryPath)
{
    const std::vector<Settings> cases {
        { { "drive", 0 } },
        { { "drive", 12 }, { "lowmode", 0 } },
        { { "drive", 24 }, { "modelink", 1 }, { "lowmode", 1 }, { "midmode", 2 }, { "highmode", 0 } },
        { { "drive", 12 }, { "lowmode", 2 }, { "match", 1 } },
        { { "drive", 18 }, { "mix", 37 } },
        { { "drive", 15 }, { "midbyp", 1 } },
        { { "drive", 20 }, { "highsolo", 1 }, { "match", 1 }, { "lowsplit", 90 }, { "highsplit", 2500 } },
        { { "drive", 14 }, { "lowmix", 35 }, { "midlevel", -6 }, { "highlevel", 9 }, { "middynamics", 80 }, { "lowdynamics", -100 },
          { "highmix", 0 }, { "match", 1 } },
    };
    const int length = 24000;
    const auto x = sines ({ 55.0, 440.0, 1250.0, 5100.0 }, 0.2, kRate, length);
    auto render = [&] (Settings settings, std::vector<std::pair<const char*, float>> extra)
    {
        settings.insert (settings.end(), extra.begin(), extra.end());
        auto p = makeProcessor (settings, kRate, 256);
        return process (*p, { x, x }, 256);
    };

    for (const auto& settings : cases)
    {
        SCOPED_TRACE (juce::String (settings.back().first) + " " + juce::String (settings.back().second));
        const auto normal = render (settings, {});
        const auto delta = render (settings, { { "delta", 1 } });
        const auto dry = render (settings, { { "lowbyp", 1 }, { "midbyp", 1 }, { "highbyp", 1 } });
        float peak = 0.0f, worst = 0.0f, deltaPeak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                peak = std::max (peak, std::abs (normal[(size_t) c][(size_t) i]));
                deltaPeak = std::max (deltaPeak, std::abs (delta[(size_t) c][(size_t) i]));
                worst = std::max (worst, std::abs (delta[(size_t) c][(size_t) i] + dry[(size_t) c][(size_t) i] - normal[(size_t) c][(size_t) i]));
            }
        EXPECT_GT (peak, 0.1f);
        EXPECT_LE (worst, 1e-6f * peak);
        if (settings.front().second > 0.0f) // with drive, something is added
        {
            EXPECT_GT (deltaPeak, 1e-3f);
        }
    }

    // Bypassed, delta on still gives the dry signal.
    const auto bypassed = render ({ { "drive", 12 }, { "bypass", 1 } }, {});
    const auto bypassedDelta = render ({ { "drive", 12 }, { "bypass", 1 }, { "delta", 1 } }, {});
    EXPECT_EQ (bypassedDelta, bypassed);
}
