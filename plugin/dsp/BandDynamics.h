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
// The drive follows at points this many samples apart, in straight lines between them.
inline constexpr int kPointSpacing = 32;
} // namespace dynamics

class EnvelopeFollower
{
public:
    void prepare (double sampleRate) noexcept
    {
        auto coefficient = [sampleRate] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
        attack = coefficient (dynamics::kAttackSeconds);
        release = coefficient (dynamics::kReleaseSeconds);
        average = coefficient (dynamics::kAverageSeconds);
        reset();
    }
    void reset() noexcept { peak = mean = 0.0f; }

    // Follows one sample of the rectified detector signal.
    void follow (float rectified) noexcept
    {
        peak += (rectified > peak ? attack : release) * (rectified - peak);
        mean += average * (peak - mean);
    }

    // How far the drive moves now, in dB, at `amount` (-1 ... +1).
    float driveOffsetDb (float amount) const noexcept
    {
        if (amount == 0.0f || ! (peak > 1.0e-6f))
            return 0.0f;
        const float excess = 20.0f * std::log10 (peak / std::max (mean, 1.0e-9f)) - dynamics::kDeadbandDb;
        return amount * std::clamp (excess, 0.0f, dynamics::kMostDb);
    }

    bool isFinite() const noexcept { return std::isfinite (peak) && std::isfinite (mean); }

private:
    float attack = 1.0f, release = 1.0f, average = 1.0f;
    float peak = 0.0f, mean = 0.0f;
};
} // namespace vuruvidad
