#include "TestHelpers.h"

#include <gtest/gtest.h>

// Each band shapes left and right, its mid, its side, or mid and side apart.
using namespace testing_support;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 24000, kBlock = 512;
const char* const kModes[] = { "L/R", "Mid", "Side", "M/S" };

// A stereo signal from a centre part (in both channels) and a side part (opposite in each).
std::vector<std::vector<float>> stereo (const std::vector<float>& centre, const std::vector<float>& side)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) kLength));
    for (size_t i = 0; i < (size_t) kLength; ++i)
    {
        x[0][i] = centre[i] + side[i];
        x[1][i] = centre[i] - side[i];
    }
    return x;
}

std::vector<float> silence() { return std::vector<float> ((size_t) kLength, 0.0f); }

// Every band in one stereo mode (-1: every band off, the dry path), with these settings.
std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int mode, Settings settings)
{
    for (auto* id : vuruvidad::ids::bandStereo)
        settings.emplace_back (id, (float) std::max (mode, 0));
    if (mode < 0)
        for (auto* id : vuruvidad::ids::bandSwitch)
            settings.emplace_back (id, 1.0f);
    auto p = makeProcessor (settings, kRate, kBlock);
    return process (*p, input, kBlock);
}

float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float worst = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            worst = std::max (worst, std::abs (a[c][i] - b[c][i]));
    return worst;
}

std::vector<float> halfDifference (const std::vector<std::vector<float>>& x, bool sum)
{
    std::vector<float> out (x[0].size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (sum ? x[0][i] + x[1][i] : x[0][i] - x[1][i]);
    return out;
}
} // namespace

// A pure centre (L = R) and a pure side (L = -R) at 24 dB of drive, in every band and type:
// what a mode leaves unshaped is the dry path, and where a mode shapes what "L/R" shapes, it
// sounds as "L/R". The odd shapers (Pentode, Tape) shape a side as they shape a centre; the
// Triode's asymmetric curve does not.
TEST (StereoModes, WhatEachModeShapes)
{
    const auto tones = sines ({ 120.0, 900.0, 6000.0 }, 0.25, kRate, kLength);
    const auto centre = stereo (tones, silence()), side = stereo (silence(), tones);
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        const Settings settings { { "modelink", 1.0f }, { "drive", 24.0f }, { "lowmode", (float) type }, { "midmode", (float) type },
                                  { "highmode", (float) type } };
        for (const auto* input : { &centre, &side })
        {
            const bool isCentre = input == &centre;
            SCOPED_TRACE (isCentre ? "centre" : "side");
            const auto dry = render (*input, -1, settings);
            const auto leftRight = render (*input, 0, settings);
            ASSERT_GT (largestDifference (leftRight, dry), 0.05f); // the drive is heard
            for (int mode = 1; mode < 4; ++mode)
            {
                SCOPED_TRACE (kModes[mode]);
                const auto out = render (*input, mode, settings);
                const bool shapesThis = isCentre ? mode != 2 : mode != 1;
                if (! shapesThis)
                    EXPECT_LT (largestDifference (out, dry), 1e-6f);
                else if (isCentre || type != 0)
                    EXPECT_LT (largestDifference (out, leftRight), 1e-5f);
                else
                    EXPECT_GT (largestDifference (out, leftRight), 0.01f); // the Triode's side is not its centre
            }
        }
    }
}

// A centre tone and a side tone in "Mid": the centre tone's harmonics, in the centre only; the
// side tone passes as it came.
TEST (StereoModes, MidShapesOnlyTheCentre)
{
    const auto centreTone = sines ({ 500.0 }, 0.3, kRate, kLength), sideTone = sines ({ 700.0 }, 0.3, kRate, kLength);
    const Settings settings { { "drive", 18.0f }, { "modelink", 1.0f }, { "lowmode", 1.0f }, { "midmode", 1.0f }, { "highmode", 1.0f } };
    const auto out = render (stereo (centreTone, sideTone), 1, settings);
    const auto mid = halfDifference (out, true), sideOut = halfDifference (out, false);
    const size_t from = 8000, count = 14400; // whole periods of every tone below
    EXPECT_GT (toneLevelDb (mid, 1500.0, kRate, from, count), -50.0);    // the centre's third harmonic
    EXPECT_LT (toneLevelDb (sideOut, 1500.0, kRate, from, count), -110.0); // not in the side
    for (double f : { 2100.0, 1700.0, 1900.0, 900.0, 1200.0 }) // the side tone's harmonic and the two tones' products
    {

        EXPECT_LT (toneLevelDb (mid, f, kRate, from, count), -110.0) << f;
        EXPECT_LT (toneLevelDb (sideOut, f, kRate, from, count), -110.0) << f;
    }
    EXPECT_NEAR (toneLevelDb (sideOut, 700.0, kRate, from, count), toneLevelDb (sideTone, 700.0, kRate, from, count), 0.01);
}

// With nothing shaped reaching the output (Mix at 0 %), every mode's path is the "L/R" path:
// the same delay and gain, whatever the mode.
TEST (StereoModes, EveryModeIsAlignedWithLeftRight)
{
    const auto input = stereo (sines ({ 150.0, 2500.0 }, 0.3, kRate, kLength), sines ({ 700.0, 9000.0 }, 0.2, kRate, kLength));
    const Settings settings { { "drive", 0.0f }, { "mix", 0.0f } };
    const auto leftRight = render (input, 0, settings);
    for (int mode = 1; mode < 4; ++mode)
        EXPECT_LT (largestDifference (render (input, mode, settings), leftRight), 1e-6f) << kModes[mode];
}

// Changing a band's mode while audio plays fades across a block: nothing above the steady
// outputs' own high-frequency floor, where a change without the fade steps (the side jumps
// between dry and shaped) and spreads a click across the spectrum.
TEST (StereoModes, SwitchingGlides)
{
    const auto input = stereo (sines ({ 110.0 }, 0.3, kRate, kLength), sines ({ 160.0 }, 0.3, kRate, kLength));
    const Settings settings { { "drive", 15.0f }, { "modelink", 1.0f } };
    // The largest fourth difference: a high-pass that leaves a 160 Hz tone 127 dB down and
    // passes a click whole.
    auto click = [] (const std::vector<std::vector<float>>& x)
    {
        float worst = 0.0f;
        for (const auto& channel : x)
            for (size_t i = 2048; i < channel.size(); ++i)
                worst = std::max (worst, std::abs (channel[i] - 4.0f * channel[i - 1] + 6.0f * channel[i - 2] - 4.0f * channel[i - 3] + channel[i - 4]));
        return worst;
    };

    float steady = 0.0f;
    for (int mode = 0; mode < 4; ++mode)
        steady = std::max (steady, click (render (input, mode, settings)));

    auto p = makeProcessor (settings, kRate, kBlock);
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) (kLength / kBlock * kBlock)));
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int start = 0, n = 0; start + kBlock <= (int) out[0].size(); start += kBlock, ++n)
    {
        if (n > 4 && n % 3 == 0)
            setParam (*p, "lowstereo", (float) ((n / 3) % 4)); // every mode after every other, in turn
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, kBlock);
        p->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), kBlock, out[(size_t) c].data() + start);
    }
    // (A straight-line fade leaves its corners at 100 times the steady floor.)
    EXPECT_LT (click (out), 3.0f * steady);
}

// Sessions and presets keep the modes; those from before them load as "L/R".
TEST (StereoModes, SessionsAndPresets)
{
    HarmonicsProcessor p;
    setParam (p, "lowstereo", 1.0f);
    setParam (p, "midstereo", 2.0f);
    setParam (p, "highstereo", 3.0f);
    HarmonicsProcessor restored;
    ASSERT_TRUE (loadSession (restored, sessionOf (p)));
    EXPECT_EQ (vuruvidad::currentValues (restored.parameters), vuruvidad::currentValues (p.parameters));

    vuruvidad::Preset read;
    ASSERT_TRUE (vuruvidad::readPresetText (vuruvidad::presetFileText ("Modes", vuruvidad::currentValues (p.parameters)), p.parameters, read)
                     .wasOk());
    EXPECT_EQ (read.values, vuruvidad::currentValues (p.parameters));

    for (const char* file : { "hot-session.bin", "warm-session.bin" })
    {
        ASSERT_TRUE (loadSession (p, goldenSession (file)));
        for (auto* id : vuruvidad::ids::bandStereo)
            EXPECT_FLOAT_EQ (getParam (p, id), 0.0f) << file << " " << id;
    }
    ASSERT_TRUE (vuruvidad::readPresetText ("<VXVuruvidadPreset name=\"Old\"><PARAM id=\"drive\" value=\"3\"/></VXVuruvidadPreset>",
                                            p.parameters, read).wasOk());
    for (size_t b = 0; b < 3; ++b)
        EXPECT_EQ (read.values[(size_t) vuruvidad::parameterIndex (vuruvidad::ids::bandStereo[b])], 0.0f);
}
