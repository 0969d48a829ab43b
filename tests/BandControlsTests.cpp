// Each band's Level, Mix and Dynamics: what they do to the band, and only to it.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr double kRate = 48000.0;

const char* const kOff[] = { "lowbyp", "midbyp", "highbyp" };

// Harmonics 2 to 5 of f against f itself, in dB, over a window of whole cycles.
double harmonicsDb (const std::vector<float>& y, double f, size_t from, size_t count)
{
    double power = 0.0;
    for (int k = 2; k <= 5; ++k)
        power += std::pow (10.0, toneLevelDb (y, k * f, kRate, from, count) / 10.0);
    return 10.0 * std::log10 (power) - toneLevelDb (y, f, kRate, from, count);
}
} // namespace

// A band at Mix 0 % plays its own band unshaped, whatever its drive, type and stereo mode: the
// same as the band switched off.
TEST (BandControls, MixAtZeroPlaysTheUnshapedBand)
{
    const int length = 19200;
    const auto left = sines ({ 70.0, 900.0, 6000.0 }, 0.3, kRate, length);
    const auto right = sines ({ 110.0, 1300.0, 7000.0 }, 0.25, kRate, length);
    const std::vector<Settings> cases {
        { { "drive", 24 } },
        { { "drive", 12 }, { "modelink", 1 }, { "lowmode", 1 }, { "midmode", 2 }, { "highmode", 1 }, { "match", 1 } },
        { { "drive", 18 }, { "lowstereo", 3 }, { "midstereo", 1 }, { "highstereo", 2 }, { "lowdynamics", 100 }, { "middynamics", -100 } },
    };
    for (const auto& settings : cases)
        for (int band = 0; band < 3; ++band)
        {
            SCOPED_TRACE (juce::String (settings.back().first) + " band " + juce::String (band));
            auto withMix = settings;
            auto withOff = settings;
            for (int other = 0; other < 3; ++other)
                if (other != band)
                {
                    withMix.emplace_back (kOff[other], 1.0f);
                    withOff.emplace_back (kOff[other], 1.0f);
                }
            withMix.emplace_back (vuruvidad::ids::bandMix[band], 0.0f);
            withMix.emplace_back (vuruvidad::ids::bandLevel[band], 0.0f);
            withOff.emplace_back (kOff[band], 1.0f);
            auto mixed = makeProcessor (withMix, kRate, 256);
            auto off = makeProcessor (withOff, kRate, 256);
            const auto a = process (*mixed, { left, right }, 256);
            const auto b = process (*off, { left, right }, 256);
            float worst = 0.0f;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < (size_t) length; ++i)
                    worst = std::max (worst, std::abs (a[c][i] - b[c][i]));
            EXPECT_LE (worst, 1.0e-6f);
        }
}

// +6 dB on one band raises that band's tone by 6.0 dB and leaves the others' tones; moved back
// to 0 dB, the band plays exactly as it did before it was ever moved.
TEST (BandControls, LevelTrimsOnlyItsBand)
{
    const int length = 48000;
    const std::array<double, 3> tones { 40.0, 1000.0, 16000.0 }; // where the other bands are 40 dB down
    const auto x = sines ({ tones[0], tones[1], tones[2] }, 0.1, kRate, length);
    const size_t from = 24000, count = 24000;
    auto p = makeProcessor ({ { "drive", 0 } }, kRate, 512);
    const auto plain = process (*p, { x, x }, 512);
    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        auto q = makeProcessor ({ { "drive", 0 }, { vuruvidad::ids::bandLevel[band], 6.0f } }, kRate, 512);
        const auto raised = process (*q, { x, x }, 512);
        for (int t = 0; t < 3; ++t)
        {
            const double change = toneLevelDb (raised[0], tones[(size_t) t], kRate, from, count) - toneLevelDb (plain[0], tones[(size_t) t], kRate, from, count);
            EXPECT_NEAR (change, t == band ? 6.0 : 0.0, 0.05) << "tone " << tones[(size_t) t];
        }
    }

    // Up by 6 dB and back while playing: once the glide is over, the untouched path again.
    auto q = makeProcessor ({ { "drive", 9 } }, kRate, 512);
    auto r = makeProcessor ({ { "drive", 9 } }, kRate, 512);
    const std::vector<std::vector<float>> first { { x.begin(), x.begin() + 9600 }, { x.begin(), x.begin() + 9600 } };
    const std::vector<std::vector<float>> rest { { x.begin() + 9600, x.end() }, { x.begin() + 9600, x.end() } };
    process (*r, first, 512);
    for (auto* id : vuruvidad::ids::bandLevel)
        setParam (*q, id, 6.0f);
    setParam (*q, "midmix", 40.0f);
    process (*q, first, 512);
    for (auto* id : vuruvidad::ids::bandLevel)
        setParam (*q, id, 0.0f);
    setParam (*q, "midmix", 100.0f);
    const auto back = process (*q, rest, 512);
    const auto never = process (*r, rest, 512);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 4800; i < back[c].size(); ++i)
            ASSERT_EQ (back[c][i], never[c][i]) << i;
}

// On a tone burst (30 ms, 20 dB above a quiet tone), Dynamics moves the drive on the attack by
// up to 12 dB: at +100 % the attack is shaped as 12 dB more drive would shape it, at -100 % as
// 12 dB less would, while the settled tail is shaped as with Dynamics at 0.
TEST (BandControls, DynamicsMovesTheDriveOnTheAttack)
{
    const double f = 1000.0; // the mid band's, alone
    const int quiet = 28800, burst = 1440, tail = 28800;
    std::vector<float> x ((size_t) (quiet + burst + tail));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const bool loud = i >= (size_t) quiet && i < (size_t) (quiet + burst);
        x[i] = (float) ((loud ? 0.5 : 0.05) * std::sin (2.0 * kPi * f * (double) i / kRate));
    }
    auto render = [&] (float drive, float dynamics)
    {
        auto p = makeProcessor ({ { "drive", drive }, { "lowbyp", 1 }, { "highbyp", 1 }, { "middynamics", dynamics } }, kRate, 512);
        const int latency = p->getLatencySamples();
        auto y = process (*p, { x, x }, 512)[0];
        y.erase (y.begin(), y.begin() + latency);
        return y;
    };
    // The attack once the follower has caught it (from 6 ms), and the tail once it has settled.
    const size_t attackFrom = (size_t) quiet + 288, attackCount = 1152;
    const size_t tailFrom = (size_t) (quiet + burst) + 19200, tailCount = 4800;
    struct Case
    {
        float drive, dynamics, likeDrive;
    };
    for (const auto& c : { Case { 6.0f, 100.0f, 18.0f }, Case { 18.0f, -100.0f, 6.0f }, Case { 12.0f, 50.0f, 18.0f } })
    {
        SCOPED_TRACE (juce::String (c.drive) + " dB at " + juce::String (c.dynamics) + " %");
        const auto moving = render (c.drive, c.dynamics);
        const auto still = render (c.drive, 0.0f);
        const auto like = render (c.likeDrive, 0.0f);
        const double attack = harmonicsDb (moving, f, attackFrom, attackCount);
        EXPECT_NEAR (attack, harmonicsDb (like, f, attackFrom, attackCount), 1.0);
        EXPECT_GT (std::abs (attack - harmonicsDb (still, f, attackFrom, attackCount)), 4.0);
        EXPECT_NEAR (harmonicsDb (moving, f, tailFrom, tailCount), harmonicsDb (still, f, tailFrom, tailCount), 0.1);
    }
}

// A steady tone settles with no excess over its average: once settled, every Dynamics shapes
// it alike, down to a low band's 40 Hz, whose follower ripples most.
TEST (BandControls, SteadyToneIsShapedAlikeAtAnyDynamics)
{
    const int length = 96000;
    for (const auto& [band, f] : { std::pair<int, double> { 0, 40.0 }, { 1, 1000.0 }, { 2, 7000.0 } })
    {
        SCOPED_TRACE (f);
        const auto x = sines ({ f }, 0.4, kRate, length);
        auto still = makeProcessor ({ { "drive", 15 } }, kRate, 512);
        const auto a = process (*still, { x, x }, 512);
        for (float dynamics : { -100.0f, 100.0f })
        {
            auto moving = makeProcessor ({ { "drive", 15 }, { vuruvidad::ids::bandDynamics[band], dynamics } }, kRate, 512);
            const auto b = process (*moving, { x, x }, 512);
            float worst = 0.0f;
            for (size_t i = 48000; i < (size_t) length; ++i)
                worst = std::max (worst, std::abs (a[0][i] - b[0][i]));
            EXPECT_LE (worst, 1.0e-5f) << dynamics;
        }
    }
}

// Match keeps the band at its input's level with the band's own Mix and Dynamics moved too.
TEST (BandControls, MatchHoldsTheLevelWithMixAndDynamics)
{
    const int length = 96000;
    const auto x = sines ({ 90.0, 1100.0, 7500.0 }, 0.2, kRate, length);
    const std::vector<Settings> cases {
        { { "lowmix", 50 }, { "midmix", 20 }, { "highmix", 70 } },
        { { "lowdynamics", 100 }, { "middynamics", 100 }, { "highdynamics", 100 } },
        { { "lowdynamics", -100 }, { "middynamics", -60 }, { "highdynamics", -100 }, { "midmix", 40 } },
    };
    for (auto settings : cases)
    {
        SCOPED_TRACE (settings.front().first);
        settings.emplace_back ("drive", 18.0f);
        settings.emplace_back ("match", 1.0f);
        auto p = makeProcessor (settings, kRate, 512);
        const auto y = process (*p, { x, x }, 512);
        EXPECT_NEAR (rmsDb (y[0], 48000, (size_t) length), rmsDb (x, 48000, (size_t) length), 0.5);
    }
}
