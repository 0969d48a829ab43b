#pragma once

// The even-tap part of a half-band FIR filter with its symmetric taps folded into pairs,
// vectorised over the outputs with Google Highway (dispatched at run time).
namespace vuruvidad
{
struct FoldedFirTaps
{
    const float* taps = nullptr;     // one coefficient per pair
    const int* olderOffset = nullptr; // where each pair's two inputs sit, relative to the newest
    const int* newerOffset = nullptr;
    int numPairs = 0;
};

// output[i] = sum over p of taps[p] * (newest[i + olderOffset[p]] + newest[i + newerOffset[p]]).
void foldedFir (const FoldedFirTaps& fir, const float* newest, float* output, int numOutput) noexcept;
} // namespace vuruvidad
