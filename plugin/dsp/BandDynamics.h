#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace vuruvidad
{
// How a band's drive follows the band's own envelope ("Dynamics"). A peak follower (fast attack,
// musical release) is compared with the band's recent average (the peak envelope smoothed over
// a longer time). Where the peaks stand more than kDeadbandDb above the average, the drive moves
// by Dynamics x that excess, at most kMostDb: up on the attacks at +100 % ("Bite"), down at
// -100 % ("Smooth"). A steady tone settles with no excess, so it shapes alike at any Dynamics.
namespace dynamics
{
inline constexpr double kAttackSeconds = 0.002;   // catches a drum's attack within its first few ms
inline constexpr double kReleaseSeconds = 0.080;  // a snare's crack, not its tail
inline constexpr double kAverageSeconds = 0.300;  // the band's recent average
inline constexpr float kDeadbandDb = 1.0f;        // a steady low tone's ripple moves nothing
inline constexpr float kMostDb = 12.0f;
// The follower steps once per this many samples, on the loudest of them: the attack still
// lands within a fraction of a millisecond, at an eighth of the cost of following every sample.
inline constexpr int kChunk = 8;
// The drive follows at points this many samples apart, in straight lines between them.
inline constexpr int kPointSpacing = 32;
static_assert (kPointSpacing % kChunk == 0 && kChunk == 8); // (Band takes a chunk's loudest as a tree of eight)
} // namespace dynamics

class EnvelopeFollower
{
public:
    void prepare (double sampleRate) noexcept
    {
        auto coefficient = [sampleRate] (double seconds)
        { return (float) (1.0 - std::exp (-dynamics::kChunk / (seconds * sampleRate))); };
        attack = coefficient (dynamics::kAttackSeconds);
        release = coefficient (dynamics::kReleaseSeconds);
        average = coefficient (dynamics::kAverageSeconds);
        reset();
    }
    void reset() noexcept { peak = mean = 0.0f; }
    // Starts as if the band had stood at this level for a while (when Dynamics is turned up
    // from zero, and the follower was idle).
    void settleAt (float rectified) noexcept { peak = mean = rectified; }

    // Follows one chunk of the rectified detector signal, by its loudest sample.
    void follow (float rectified) noexcept
    {
        peak += (rectified > peak ? attack : release) * (rectified - peak);
        mean += average * (peak - mean);
    }

    // The drive's gain now, at `amount` (-1 ... +1): 10^(amount x excess / 20), worked out in
    // base 2 (two cheap calls a point, where pow and log10 cost a tenth of the band's shaping).
    float driveGain (float amount) const noexcept
    {
        if (amount == 0.0f || ! (peak > 1.0e-6f))
            return 1.0f;
        constexpr float octavesPerDb = 0.16609640474f; // log2 (10) / 20
        const float excess = std::log2 (peak / std::max (mean, 1.0e-9f)) - dynamics::kDeadbandDb * octavesPerDb;
        return std::exp2 (amount * std::clamp (excess, 0.0f, dynamics::kMostDb * octavesPerDb));
    }

    bool isFinite() const noexcept { return std::isfinite (peak) && std::isfinite (mean); }

private:
    float attack = 1.0f, release = 1.0f, average = 1.0f;
    float peak = 0.0f, mean = 0.0f;
};
} // namespace vuruvidad
