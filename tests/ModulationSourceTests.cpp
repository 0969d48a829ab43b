// The modulation on its own: the LFOs' shapes, rates, sync and song position, the envelope
// follower's times and scale, and the slots' routing.
#include "TestHelpers.h"

#include "plugin/dsp/ModulationRouting.h"
#include "plugin/dsp/ModulationSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vuruvidad::modulation;

TEST (Lfo, ShapesAtTheirPhases)
{
    struct Case { Shape shape; double cycles; float expected; };
    const Case cases[] = {
        { Shape::sine, 0.0, 0.0f },      { Shape::sine, 0.25, 1.0f },     { Shape::sine, 0.75, -1.0f },
        { Shape::triangle, 0.0, 0.0f },  { Shape::triangle, 0.25, 1.0f }, { Shape::triangle, 0.5, 0.0f },
        { Shape::triangle, 0.75, -1.0f }, { Shape::sawUp, 0.0, -1.0f },   { Shape::sawUp, 0.5, 0.0f },
        { Shape::sawDown, 0.25, 0.5f },  { Shape::square, 0.25, 1.0f },   { Shape::square, 0.75, -1.0f },
        { Shape::sine, 3.25, 1.0f },     { Shape::sawUp, -0.25, 0.5f }, // any number of cycles, either side of zero
    };
    for (const auto& c : cases)
        EXPECT_NEAR (shapeAt (c.shape, c.cycles, 0.01, 1), c.expected, 1.0e-5f) << (int) c.shape << " at " << c.cycles;
}

// A square or a random LFO never steps: at the fastest rate, sampled every 32 samples, no
// change between neighbours is larger than the edge allows, and each still reaches its values.
TEST (Lfo, SquareAndRandomGlideInsteadOfStepping)
{
    for (const auto shape : { Shape::square, Shape::random })
    {
        SCOPED_TRACE ((int) shape);
        Lfo lfo (7);
        Lfo::Settings s;
        s.shape = shape;
        s.rateHz = 40.0f;
        const Transport stopped;
        float largest = 0.0f, low = 1.0f, high = -1.0f;
        float previous = lfo.valueAt (s, stopped, 0.0);
        for (int step = 1; step < 48000 / 32; ++step)
        {
            const float v = lfo.valueAt (s, stopped, step * 32.0 / 48000.0);
            largest = std::max (largest, std::abs (v - previous));
            low = std::min (low, v);
            high = std::max (high, v);
            previous = v;
        }
        // An edge of 4 ms spans six control steps of 0.67 ms: no step covers more than about a
        // third of a full swing.
        EXPECT_LT (largest, 0.75f);
        EXPECT_GT (high - low, 1.0f);
    }
    // The same cycle gives the same random value, whatever came before.
    EXPECT_EQ (randomForCycle (12, 3), randomForCycle (12, 3));
    EXPECT_NE (randomForCycle (12, 3), randomForCycle (13, 3));
    EXPECT_NE (randomForCycle (12, 3), randomForCycle (12, 4));
}

TEST (Lfo, SyncedRatesFollowTheTempoAndTheBar)
{
    struct Case { const char* note; double bpm; int numerator, denominator; double hz; };
    const Case cases[] = {
        { "1/4", 120.0, 4, 4, 2.0 },   { "1/4D", 120.0, 4, 4, 2.0 / 1.5 }, { "1/8T", 120.0, 4, 4, 6.0 },
        { "1/64", 90.0, 4, 4, 24.0 },  { "1/1", 60.0, 4, 4, 0.25 },        { "2 bars", 120.0, 3, 4, 1.0 / 3.0 },
        { "8 bars", 120.0, 6, 8, 2.0 / 24.0 },
    };
    for (const auto& c : cases)
    {
        int index = -1;
        for (int i = 0; i < kNumNoteLengths; ++i)
            if (std::string (noteLengths[i].name) == c.note)
                index = i;
        ASSERT_GT (index, 0) << c.note;
        Lfo lfo;
        Lfo::Settings s;
        s.sync = index;
        Transport t;
        t.bpm = c.bpm;
        t.numerator = c.numerator;
        t.denominator = c.denominator;
        EXPECT_NEAR (lfo.cyclesPerSecond (s, t), c.hz, 1.0e-9) << c.note;
    }
    EXPECT_EQ (kNumNoteLengths, 25);
    EXPECT_STREQ (noteLengths[0].name, "Off");
}

// Playing, an LFO is where the song position puts it, whatever it did before: a loop and a
// bounce repeat. Stopped, it runs on from where the song left it.
TEST (Lfo, FollowsTheSongPositionAndRunsFreeWhenStopped)
{
    Lfo::Settings s;
    s.rateHz = 1.5f;
    s.phaseDegrees = 90.0f;
    Lfo fresh, played;
    Transport stopped;
    played.advance (s, stopped, 3.7); // a history of its own
    Transport at;
    at.playing = true;
    at.bpm = 100.0;
    at.quarterNotes = 17.25;
    EXPECT_DOUBLE_EQ (fresh.cyclesAt (s, at, 0.01), played.cyclesAt (s, at, 0.01));
    // 17.25 quarter notes at 100 bpm are 10.35 s: 15.525 cycles at 1.5 Hz, a quarter further on.
    EXPECT_NEAR (fresh.cyclesAt (s, at, 0.0), 15.525 + 0.25, 1.0e-9);

    s.sync = 14; // 1/4
    EXPECT_NEAR (fresh.cyclesAt (s, at, 0.0), 17.25 + 0.25, 1.0e-9);

    // The transport stops: the LFO goes on from there at its rate, with no jump.
    played.advance (s, at, 0.5);
    const double whereItWas = played.cyclesAt (s, at, 0.5);
    const double goingOn = played.cyclesAt (s, stopped, 0.0);
    EXPECT_NEAR (goingOn - std::floor (goingOn), whereItWas - std::floor (whereItWas), 1.0e-9);
}

TEST (ModulationFollower, AttackReleaseAndScale)
{
    EnvelopeFollower f;
    f.prepare (48000.0);
    f.setTimes (10.0f, 100.0f);
    std::vector<float> one (480, 1.0f), silence (4800, 0.0f);
    const float* ch[] = { one.data() };
    f.process (ch, 1, 480); // 10 ms: one attack time
    EXPECT_NEAR (f.level(), 1.0f - std::exp (-1.0f), 0.01f);
    const float peak = f.level();
    const float* quiet[] = { silence.data() };
    f.process (quiet, 1, 4800); // 100 ms: one release time
    EXPECT_NEAR (f.level(), peak * std::exp (-1.0f), 0.01f);

    // Full scale is 0 dBFS less the gain; the value stays inside 0 .. 1.
    EXPECT_NEAR (f.value (0.0f), f.level(), 1.0e-6f);
    EXPECT_NEAR (f.value (6.0f), std::min (1.0f, f.level() * 1.9953f), 1.0e-4f);
    EXPECT_EQ (f.value (24.0f), 1.0f);

    // Louder channel of two; a value that is not finite counts as silence.
    std::vector<float> left (48, 0.1f), right (48, -0.8f);
    left[3] = std::numeric_limits<float>::quiet_NaN();
    right[5] = std::numeric_limits<float>::infinity();
    f.reset();
    f.setTimes (0.1f, 5000.0f);
    const float* both[] = { left.data(), right.data() };
    f.process (both, 2, 48);
    EXPECT_NEAR (f.level(), 0.8f, 0.01f);
    EXPECT_TRUE (std::isfinite (f.value (0.0f)));
}

// The slots: shares of each target's range that add up and stay inside it; the splits move in
// octaves; a slot that is off, or not a number, moves nothing.
TEST (ModulationRouting, SlotsAddUpAndStayInsideTheRange)
{
    vuruvidad::EngineSettings base;
    base.driveDb = 12.0f;
    base.lowSplitHz = 200.0f;
    Slots slots {};
    slots[0] = { Source::lfo1, Target::drive, 25.0f };
    slots[1] = { Source::lfo2, Target::drive, 50.0f };
    slots[2] = { Source::envelope, Target::lowSplit, 100.0f };
    slots[3] = { Source::off, Target::mix, 100.0f };
    slots[4] = { Source::lfo1, Target::highLevel, std::numeric_limits<float>::quiet_NaN() };

    struct Case { float lfo1, lfo2, envelope; float drive, lowSplit; };
    const float octaves = std::log2 (1000.0f / 40.0f);
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 12.0f, 200.0f },                 // nothing moves
        { 1.0f, 0.0f, 0.0f, 18.0f, 200.0f },                 // a quarter of 24 dB up
        { 1.0f, 1.0f, 0.0f, 24.0f, 200.0f },                 // 6 + 12 dB: held at the top
        { -1.0f, -0.5f, 0.0f, 0.0f, 200.0f },                // -6 - 6 dB: at the bottom
        { 0.0f, 0.0f, 0.5f, 12.0f, 200.0f * std::exp2 (0.5f * octaves) }, // half the split's octaves up...
        { 0.0f, 0.0f, 1.0f, 12.0f, 1000.0f },                // ...and held at its top
    };
    for (const auto& c : cases)
    {
        const auto m = modulated (base, slots, { c.lfo1, c.lfo2, c.envelope });
        EXPECT_NEAR (m.driveDb, c.drive, 1.0e-4f) << c.lfo1 << " " << c.lfo2;
        EXPECT_NEAR (m.lowSplitHz, c.lowSplit, c.lowSplit * 1.0e-5f) << c.envelope;
        EXPECT_EQ (m.mixPercent, base.mixPercent);
        EXPECT_EQ (m.bands[2].levelDb, base.bands[2].levelDb);
    }
    // The base is never touched.
    EXPECT_EQ (base.driveDb, 12.0f);
}

// Each target's range is its parameter's: the slots move what the host sees, in its own units.
TEST (ModulationRouting, TargetsAreTheParametersWithTheirRanges)
{
    HarmonicsProcessor p;
    for (const auto& target : targets)
    {
        juce::RangedAudioParameter* found = nullptr;
        for (auto* param : p.getParameters())
            if (param->getName (100) == target.name)
                found = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (found, nullptr) << target.name;
        EXPECT_EQ (found->getNormalisableRange().start, target.lowest) << target.name;
        EXPECT_EQ (found->getNormalisableRange().end, target.highest) << target.name;
    }
}

// Through the plug-in: a slot moving Drive by LFO 1 at 2 Hz makes the added third harmonic of a
// 1 kHz tone rise and fall at 2 Hz; at amount 0 it holds still, and the output is exactly that
// of the plug-in with no modulation.
TEST (ModulationInThePlugIn, AnLfoOnDriveMovesTheThirdHarmonic)
{
    using namespace testing_support;
    constexpr double rate = 48000.0;
    const auto tone = sines ({ 1000.0 }, 0.3, rate, (int) rate * 2);
    auto thirdHarmonicOver = [&] (float amount)
    {
        auto p = makeProcessor ({ { "drive", 12.0f }, { "lfo1rate", 2.0f }, { "mod1source", 1.0f }, { "mod1target", 0.0f },
                                  { "mod1amount", amount } }, rate, 512);
        const auto y = process (*p, { tone, tone }, 512)[0];
        std::vector<double> levels; // every 10 ms from 0.5 s on
        for (size_t from = 24000; from + 480 <= y.size(); from += 480)
            levels.push_back (toneLevelDb (y, 3000.0, rate, from, 480));
        return std::pair { levels, y };
    };
    const auto [still, unmodulated] = thirdHarmonicOver (0.0f);
    const auto [moving, modulated] = thirdHarmonicOver (25.0f);
    const auto plain = process (*makeProcessor ({ { "drive", 12.0f } }, rate, 512), { tone, tone }, 512)[0];
    EXPECT_EQ (unmodulated, plain) << "amount 0 plays as no modulation";

    const auto [stillLow, stillHigh] = std::minmax_element (still.begin(), still.end());
    EXPECT_LT (*stillHigh - *stillLow, 0.2);
    const auto [low, high] = std::minmax_element (moving.begin(), moving.end());
    // Drive 12 dB +- 6 dB: the third harmonic of a Triode swings by well over 6 dB.
    EXPECT_GT (*high - *low, 6.0);
    // At 2 Hz: its peaks 0.5 s apart, so 50 windows of 10 ms.
    const auto peak = (size_t) (high - moving.begin());
    const size_t next = peak + 50 < moving.size() ? peak + 50 : peak - 50;
    EXPECT_NEAR (moving[next], *high, 1.0);
    EXPECT_LT (moving[peak < 25 ? peak + 25 : peak - 25], *high - 6.0) << "a trough half a cycle away";
}
