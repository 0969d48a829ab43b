#pragma once

// The even-tap part of a half-band FIR filter with its symmetric taps folded into pairs,
// vectorised over the outputs with Google Highway (dispatched at run time), and the
// interleaving of a 2x signal's two phases.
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

// The two phases of a 2x signal: out[2i] = even[i], out[2i + 1] = odd[i] * oddScale, and back.
void interleave (const float* even, const float* odd, float oddScale, float* out, int n) noexcept;
void deinterleave (const float* in, float* even, float* odd, int n) noexcept;
} // namespace vuruvidad
