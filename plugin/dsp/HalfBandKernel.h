#pragma once

// The even-tap part of a half-band FIR filter with its symmetric taps folded into pairs,
// vectorised over the outputs with Google Highway (dispatched at run time), and the
// interleaving of a 2x signal's two phases.
namespace vuruvidad
{
struct FoldedFirTaps
{
    const float* taps = nullptr; // one coefficient per pair
    int numPairs = 0;
    int span = 0;                // pair p reads the inputs p and span - p samples before the newest
    float centreTap = 0.0f;      // weight of the separate centre input, where there is one
};

// output[i] = centre[i] * centreTap + sum over p of taps[p] * (newest[i - p] + newest[i - span + p]),
// without the first term when centre is null.
void foldedFir (const FoldedFirTaps& fir, const float* newest, const float* centre, float* output, int numOutput) noexcept;

// What a first-order all-pass carries from one block to the next.
struct AllpassState
{
    float previousInput = 0.0f, previousOutput = 0.0f;
};

// First-order Thiran all-pass, as juce::dsp::DelayLine runs it for a delay below 1.618:
// y[n] = x[n - 1] + alpha (x[n] - y[n - 1]), in place, on one channel or on two side by side
// (stateB and b null for one).
void thiranAllpass (float alpha, AllpassState& stateA, float* a, AllpassState* stateB, float* b, int n) noexcept;

// The instruction set the vector code runs on here ("AVX2", "AVX3", ...).
const char* vectorTarget() noexcept;

// The two phases of a 2x signal: out[2i] = even[i], out[2i + 1] = odd[i] * oddScale, and back.
void interleave (const float* even, const float* odd, float oddScale, float* out, int n) noexcept;
void deinterleave (const float* in, float* even, float* odd, int n) noexcept;
} // namespace vuruvidad
