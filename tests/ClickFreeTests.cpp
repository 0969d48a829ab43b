// Every change of a control is click-free at every host block size: a 100 Hz tone (left and
// right a radian apart, so mid and side differ) plays, one control jumps, and the energy above
// 8 kHz in 1024-sample Hann windows around the jump is compared with the same windows of two
// steady runs (the settings before, and after). What the jump adds beyond the louder of them
// must stay below -85 dBFS (a full-scale sine reads 0 dBFS).
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace testing_support;

namespace
{
constexpr int kWindow = 1024;
constexpr int kHop = 128;
constexpr int kJumpAt = 3 * 4096; // a boundary of every block size tested
constexpr double kHighFrequency = 8000.0;
constexpr double kLimitDbfs = -85.0;

struct Jump
{
    std::string name;
    Settings base; // besides the control that jumps
    const char* id;
    float from, to;
};

std::vector<std::vector<float>> tone (double rate, int length)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) length));
    for (int i = 0; i < length; ++i)
    {
        const double w = 2.0 * kPi * 100.0 * i / rate;
        x[0][(size_t) i] = (float) (0.3 * std::sin (w));
        x[1][(size_t) i] = (float) (0.3 * std::sin (w + 1.0));
    }
    return x;
}

// The output with `settings`, `change` applied just before sample kJumpAt (if any). Up to a
// while before the jump the host sends big blocks (the result does not depend on it), then
// blocks of `block` samples.
std::vector<std::vector<float>> render (const Settings& settings, const Settings& change, double rate, int block, int length)
{
    auto p = makeProcessor (settings, rate, block);
    const auto x = tone (rate, length);
    std::vector<std::vector<float>> y (2, std::vector<float> ((size_t) length));
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (int start = 0; start < length;)
    {
        if (start == kJumpAt)
            for (const auto& [id, value] : change)
                setParam (*p, id, value);
        const int size = std::min (start < kJumpAt - 4096 ? 4096 : block, length - start);
        buffer.setSize (2, size, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, x[(size_t) c].data() + start, size);
        p->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), size, y[(size_t) c].data() + start);
        start += size;
    }
    return y;
}

// Energy above 8 kHz of a Hann-windowed stretch, as a fraction of a full-scale sine's.
double highEnergy (const std::vector<float>& x, int from, double rate)
{
    static juce::dsp::FFT fft (10);
    static const auto window = []
    {
        std::vector<float> w (kWindow);
        for (int i = 0; i < kWindow; ++i)
            w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / kWindow));
        return w;
    }();
    std::vector<float> data (2 * kWindow, 0.0f);
    for (int i = 0; i < kWindow; ++i)
        data[(size_t) i] = x[(size_t) (from + i)] * window[(size_t) i];
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    double sum = 0.0;
    for (int k = (int) std::ceil (kHighFrequency * kWindow / rate); k <= kWindow / 2; ++k)
        sum += (double) data[(size_t) k] * data[(size_t) k];
    constexpr double fullScaleSine = 256.0 * 256.0 + 2.0 * 128.0 * 128.0; // its three Hann bins
    return sum / fullScaleSine;
}

double toDbfs (double energy) { return energy > 0.0 ? 10.0 * std::log10 (energy) : -200.0; }

// What the jump adds above 8 kHz beyond the louder steady run, in dBFS, in the worst window.
double worstExcessDbfs (const Jump& jump, double rate, int block)
{
    Settings before = jump.base, after = jump.base;
    before.push_back ({ jump.id, jump.from });
    after.push_back ({ jump.id, jump.to });
    const int length = kJumpAt + (int) (0.15 * rate) + kWindow;
    const auto steadyBefore = render (before, {}, rate, block, length);
    const auto steadyAfter = render (after, {}, rate, block, length);
    const auto jumped = render (before, { { jump.id, jump.to } }, rate, block, length);
    double worst = 0.0;
    for (int from = kJumpAt - kWindow; from + kWindow <= length; from += kHop)
        for (int c = 0; c < 2; ++c)
        {
            const double steady = std::max (highEnergy (steadyBefore[(size_t) c], from, rate), highEnergy (steadyAfter[(size_t) c], from, rate));
            worst = std::max (worst, highEnergy (jumped[(size_t) c], from, rate) - steady);
        }
    return toDbfs (worst);
}

// The jumps users make, each from the defaults at Drive 18 dB (unless Drive is what jumps),
// then every other parameter from its default to the far end of its range.
std::vector<Jump> jumps()
{
    const Settings driven { { "drive", 18.0f } };
    std::vector<Jump> list {
        { "Match Off -> On", driven, "match", 0.0f, 1.0f },
        { "Low 0 -> 200 %", driven, "low", 0.0f, 200.0f },
        { "Drive 0 -> 24 dB", {}, "drive", 0.0f, 24.0f },
        { "Drive 24 -> 0 dB", {}, "drive", 24.0f, 0.0f },
        { "Mix 0 -> 100 %", driven, "mix", 0.0f, 100.0f },
        { "Low On -> Off", driven, "lowbyp", 0.0f, 1.0f },
        { "Bypass on", driven, "bypass", 0.0f, 1.0f },
        { "Bypass off", driven, "bypass", 1.0f, 0.0f },
        { "Delta Off -> On", driven, "delta", 0.0f, 1.0f },
        { "Oversampling 4x -> 16x", driven, "oversampling", 0.0f, 2.0f },
        { "Low Solo on", driven, "lowsolo", 0.0f, 1.0f },
        { "Low Type Triode -> Tape", driven, "lowmode", 0.0f, 2.0f },
        { "Low Stereo L/R -> Side", driven, "lowstereo", 0.0f, 2.0f },
        { "Match On -> Off", driven, "match", 1.0f, 0.0f },
        { "Mid Type Triode -> Pentode", driven, "midmode", 0.0f, 1.0f },
        { "Low Split 200 -> 60 Hz", driven, "lowsplit", 200.0f, 60.0f },
        // Modulation: a slot's amount jumped, a slot's source switched (the LFOs at rates that
        // move the controls fast).
        { "Mod amount 0 -> 100 % (LFO on Drive)", { { "drive", 18.0f }, { "lfo1rate", 5.0f }, { "mod1source", 1.0f } },
          "mod1amount", 0.0f, 100.0f },
        { "Mod source Off -> square LFO (Level)", { { "drive", 18.0f }, { "lfo1shape", 4.0f }, { "lfo1rate", 10.0f },
                                                     { "mod1target", 4.0f }, { "mod1amount", 50.0f } },
          "mod1source", 0.0f, 1.0f },
        { "Mod source LFO -> Envelope (split)", { { "drive", 18.0f }, { "lfo1rate", 3.0f }, { "mod1source", 1.0f },
                                                   { "mod1target", 13.0f }, { "mod1amount", 60.0f } },
          "mod1source", 1.0f, 3.0f },
        { "Mod amount 0 -> -100 % (random, Mix)", { { "drive", 18.0f }, { "lfo2shape", 5.0f }, { "lfo2rate", 20.0f },
                                                     { "mod2source", 2.0f }, { "mod2target", 15.0f } },
          "mod2amount", 0.0f, -100.0f },
    };
    HarmonicsProcessor defaults;
    for (const char* id : vuruvidad::ids::all)
    {
        if (std::any_of (list.begin(), list.end(), [id] (const Jump& j) { return std::string (j.id) == id; }))
            continue;
        // The modulation's own settings move nothing while no slot is in use: its rows are above.
        if (const std::string name (id); name.rfind ("lfo", 0) == 0 || name.rfind ("env", 0) == 0 || (name.rfind ("mod", 0) == 0 && name != "mode" && name != "modelink"))
            continue;
        auto* param = defaults.parameters.getParameter (id);
        const float from = param->convertFrom0to1 (param->getDefaultValue());
        const float to = param->convertFrom0to1 (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        list.push_back ({ juce::String (param->getName (64) + " " + param->getCurrentValueAsText() + " -> "
                                        + param->getText (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f, 64))
                              .toStdString(),
                          std::string (id) == "drive" ? Settings {} : driven, id, from, to });
    }
    return list;
}
} // namespace

// Sanitized Debug builds run a corner of the table (it takes minutes there).
TEST (ClickFree, EveryChangeAtEveryBlockSize)
{
#ifdef NDEBUG
    const std::vector<int> blocks { 1, 16, 32, 64, 512, 4096 };
    const std::vector<double> rates { 44100.0, 96000.0 };
#else
    const std::vector<int> blocks { 16, 4096 };
    const std::vector<double> rates { 44100.0 };
#endif
    std::printf ("%-36s", "above 8 kHz, dBFS (worst rate)");
    for (int block : blocks)
        std::printf ("%8d", block);
    std::printf ("\n");
    for (const auto& jump : jumps())
    {
        std::string row = juce::String (jump.name).paddedRight (' ', 36).toStdString();
        for (int block : blocks)
        {
            double worst = -200.0;
            for (double rate : rates)
            {
                const double excess = worstExcessDbfs (jump, rate, block);
                EXPECT_LT (excess, kLimitDbfs) << jump.name << ", blocks of " << block << " at " << rate << " Hz";
                worst = std::max (worst, excess);
            }
            row += juce::String (worst, 1).paddedLeft (' ', 8).toStdString();
        }
        std::printf ("%s\n", row.c_str());
        std::fflush (stdout);
    }
}
