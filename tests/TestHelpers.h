#pragma once

#include "plugin/Processor.h"

#include <clocale>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the tests look at inside a processor, beyond what hosts and the editor see.
struct ProcessorInternals
{
    static vuruvidad::AudioEngine& engine (HarmonicsProcessor& p) { return p.engine; }
    static vuruvidad::MessageThreadWork& messageThreadWork (HarmonicsProcessor& p) { return p.messageThreadWork; }
    // The latency of the oversampling the parameter asks for (the audio follows across a short
    // silent switch); the host is told that of the factor that plays.
    static int latencyOfChosenOversampling (const HarmonicsProcessor& p)
    {
        return vuruvidad::AudioEngine::latencyOf (p.readings.oversamplingChoice());
    }
    // Where the parameters put the splits at the processor's rate (the audio glides there).
    static vuruvidad::SplitFrequencies effectiveSplits (const HarmonicsProcessor& p)
    {
        return vuruvidad::effectiveSplits (p.readings.lowSplit.get(), p.readings.highSplit.get(), p.taps.currentSampleRate.load());
    }
};

namespace testing_support
{
constexpr double kPi = 3.14159265358979323846;

// Switches the whole process to a locale whose decimal point is a comma, as many Linux hosts
// do (they call setlocale (LC_ALL, "")), and back again. The setup script generates one.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        previous = std::setlocale (LC_ALL, nullptr);
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                if (*std::localeconv()->decimal_point == ',')
                {
                    active = name;
                    return;
                }
                std::setlocale (LC_ALL, previous.c_str());
            }
    }

    ~ScopedCommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    bool isActive() const { return ! active.empty(); }
    static const char* whyNot() { return "no decimal-comma locale on this machine (run scripts/setup.sh, which makes de_DE.UTF-8)"; }

private:
    std::string previous, active;
};

inline void setParam (HarmonicsProcessor& p, const char* id, float rawValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
}

inline float getParam (HarmonicsProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Parameter values by ID, in the parameter's own units (a choice by its index).
using Settings = std::vector<std::pair<const char*, float>>;

// A processor with these settings, prepared as a host would (and with a graph open, if asked),
// in the vectorised engine or another.
inline std::unique_ptr<HarmonicsProcessor> makeProcessor (const Settings& settings = {}, double rate = 48000.0, int block = 512,
                                                          bool graph = false,
                                                          const vuruvidad::EngineForms& engine = vuruvidad::vectorEngine())
{
    auto p = std::make_unique<HarmonicsProcessor>();
    ProcessorInternals::engine (*p).useForms (engine);
    for (const auto& [id, value] : settings)
        setParam (*p, id, value);
    p->prepareToPlay (rate, block);
    if (graph)
        p->taps.graphReaders.fetch_add (1);
    return p;
}

// A session as a host saves it.
inline juce::MemoryBlock sessionOf (HarmonicsProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A session kept beside the golden renders, saved by an earlier release (empty if missing).
inline juce::MemoryBlock goldenSession (const char* fileName)
{
    juce::MemoryBlock block;
   #ifdef VX_GOLDEN_DIR
    juce::File (VX_GOLDEN_DIR).getChildFile (fileName).loadFileAsData (block);
   #else
    juce::ignoreUnused (fileName);
   #endif
    return block;
}

inline bool loadSession (HarmonicsProcessor& p, const juce::MemoryBlock& session)
{
    return p.loadState (session.getData(), (int) session.getSize());
}

// Runs a multichannel signal through the processor in host blocks of the given size.
inline std::vector<std::vector<float>> process (juce::AudioProcessor& p, const std::vector<std::vector<float>>& input, int blockSize)
{
    const int numChannels = (int) input.size();
    const int total = (int) input[0].size();
    auto output = input;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);
        p.processBlock (buffer, midi);
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (buffer.getReadPointer (c), n, output[(size_t) c].data() + start);
    }
    return output;
}

inline std::vector<float> sines (std::initializer_list<double> frequencies, double amplitude, double sampleRate, int length)
{
    std::vector<float> s ((size_t) length, 0.0f);
    for (int i = 0; i < length; ++i)
        for (double f : frequencies)
            s[(size_t) i] += (float) (amplitude * std::sin (2.0 * kPi * f * i / sampleRate));
    return s;
}

// Reference second-order sections in double, designed independently of the product code.
struct RefBiquad
{
    double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    double process (double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

enum class RefKind { lowpass, highpass, allpass };

// Audio EQ cookbook biquads (Q = 1/sqrt 2). An LR4 low-pass plus high-pass sums to the allpass.
inline RefBiquad refBiquad (RefKind kind, double f, double fs)
{
    const double w = 2 * kPi * f / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * std::sqrt (0.5));
    const double a0 = 1 + alpha;
    RefBiquad q {};
    if (kind == RefKind::lowpass)       { q.b0 = (1 - c) / 2; q.b1 = 1 - c; q.b2 = (1 - c) / 2; }
    else if (kind == RefKind::highpass) { q.b0 = (1 + c) / 2; q.b1 = -(1 + c); q.b2 = (1 + c) / 2; }
    else                                { q.b0 = 1 - alpha; q.b1 = -2 * c; q.b2 = 1 + alpha; }
    q.b0 /= a0; q.b1 /= a0; q.b2 /= a0;
    q.a1 = -2 * c / a0;
    q.a2 = (1 - alpha) / a0;
    return q;
}

// Runs x through a chain of sections, then delays it.
inline std::vector<double> referenceChain (const std::vector<float>& x, std::vector<RefBiquad> chain, int delay)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (auto& s : chain)
            v = s.process (v);
        if (i + (size_t) delay < y.size())
            y[i + (size_t) delay] = v;
    }
    return y;
}

inline std::vector<RefBiquad> twoAllpasses (double fs)
{
    return { refBiquad (RefKind::allpass, 200.0, fs), refBiquad (RefKind::allpass, std::min (4000.0, 0.45 * fs), fs) };
}

// Error of `actual` against `reference` relative to the reference, in dB, over [from, to).
inline double nullDepthDb (const std::vector<float>& actual, const std::vector<double>& reference, size_t from, size_t to)
{
    double err = 0, ref = 0;
    for (size_t i = from; i < to; ++i)
    {
        err += (actual[i] - reference[i]) * (actual[i] - reference[i]);
        ref += reference[i] * reference[i];
    }
    return 10.0 * std::log10 (err / ref + 1e-300);
}

// Magnitude in dB of an impulse response at one frequency (direct DFT).
inline double magnitudeDb (const std::vector<float>& h, double f, double fs)
{
    std::complex<double> sum = 0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -2 * kPi * f * (double) n / fs);
    return 20.0 * std::log10 (std::abs (sum));
}

// Level in dB (re amplitude 1) of a sine at f, measured over a window of whole cycles.
inline double toneLevelDb (const std::vector<float>& x, double f, double fs, size_t from, size_t count)
{
    std::complex<double> sum = 0;
    for (size_t n = 0; n < count; ++n)
        sum += (double) x[from + n] * std::polar (1.0, -2 * kPi * f * (double) n / fs);
    return 20.0 * std::log10 (2.0 * std::abs (sum) / (double) count + 1e-300);
}

// Complex response of a chain of reference sections at f.
inline std::complex<double> chainResponse (const std::vector<RefBiquad>& chain, double f, double fs)
{
    const auto z = std::polar (1.0, -2 * kPi * f / fs);
    std::complex<double> h = 1;
    for (const auto& s : chain)
        h *= (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return h;
}

inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (to - from) + 1e-300);
}
} // namespace testing_support
