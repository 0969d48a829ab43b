#pragma once

#include "HalfBandKernel.h"

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <new>
#include <vector>

// Four-, eight- or sixteen-times oversampling with exactly the filters and latency of
// juce::dsp::Oversampling<float> given the same 2x half-band equiripple FIR stages (at four
// times, its own maximum-quality stages) and integer latency, computed block-wise: only the
// non-zero taps of each half-band filter run (polyphase, symmetric pairs folded), the filter
// history is moved once per block rather than shifted every sample, and the taps run in vectors
// over the block's outputs.
namespace vuruvidad
{
// Sample buffers start on a cache line: a vector load or store that straddles two lines is
// split in two and cannot be forwarded to the next load of the same samples.
template <typename T>
struct CacheLineAllocator
{
    static constexpr std::size_t kAlignment = 64;
    using value_type = T;

    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept {}

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t { kAlignment })); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { kAlignment }); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!= (const CacheLineAllocator<U>&) const noexcept { return false; }
};

using AlignedSamples = std::vector<float, CacheLineAllocator<float>>;

// An oversampled signal as its two phases: sample 2m is even[m], sample 2m + 1 is odd[m]. The
// down-sampling filters read the phases apart, so they stay apart in between.
struct OversampledPhases
{
    float* even = nullptr;
    float* odd = nullptr;
};

// The 2x stages, outermost (at the host's rate) first: the transition widths (in fractions of
// the stage's higher rate) and stopband levels that juce::dsp::FilterDesign's half-band
// equiripple method designs the up- and down-sampling filters for. The first two are
// juce::dsp::Oversampling's maximum-quality stages. The inner two only have to keep the band
// below 20 kHz flat and reject what would fold onto it, so they are wide and short; their
// level is set where JUCE's design reaches 94 dB over the whole stopband (at these widths it
// falls short of the level asked for), more than either of the first two reaches.
struct HalfBandDesign
{
    float transitionUp, stopbandDbUp, transitionDown, stopbandDbDown;
};

inline constexpr HalfBandDesign kStageDesigns[] = {
    { 0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f },
    { 0.10f, -80.0f, 0.12f, -65.0f },
    { 0.20f, -110.0f, 0.20f, -110.0f },
    { 0.20f, -110.0f, 0.20f, -110.0f },
};

// The factors the "oversampling" choice offers (4x, 8x, 16x), and how many stages each runs.
inline constexpr int kOversamplingFactors[] = { 4, 8, 16 };
inline constexpr int kNumOversamplingChoices = 3;
inline constexpr int kMaxOversamplingFactor = 16;
inline constexpr int stagesForFactor (int factor) noexcept { return factor >= 16 ? 4 : (factor >= 8 ? 3 : 2); }

// Whole samples of latency at the host's rate for each choice (the same at every sample rate:
// the filters are designed in fractions of it).
float oversamplingLatency (int choice);

// What a band needs of an oversampler.
class BandOversampler
{
public:
    virtual ~BandOversampler() = default;

    // 4, 8 or 16.
    virtual int factor() const noexcept = 0;

    // Sizes everything for spec.numChannels channels of up to spec.maximumBlockSize samples at
    // the host rate, and clears the filters' state.
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void reset() noexcept = 0;
    // Whole samples at the host rate (integer latency).
    virtual float getLatencyInSamples() const noexcept = 0;

    // Up-samples numSamples of each channel into the oversampled buffers.
    virtual void processUp (float* const* input, int numChannels, int numSamples) noexcept = 0;
    // Makes the oversampled buffers ready to be filled for processDown without a processUp.
    virtual void prepareDownOnly (int numSamples) noexcept = 0;
    // factor() / 2 * numSamples in each phase.
    virtual OversampledPhases getOversampled (int channel) noexcept = 0;
    // Down-samples the oversampled buffers (factor() * numSamples each) into output.
    virtual void processDown (float* const* output, int numChannels, int numSamples) noexcept = 0;
};

// One 2x half-band stage: up-sampling and down-sampling filters with their histories.
class HalfBandStage
{
public:
    explicit HalfBandStage (const HalfBandDesign& design);

    void prepare (int numChannels, int maxInputSamples);
    void reset() noexcept;

    // Latency of this stage in its own (higher) rate's samples.
    float latency() const noexcept { return 0.5f * (float) (upFilter.length - 1 + downFilter.length - 1); }

    // numInput samples in, 2 * numInput out. input may be upInput (channel), which saves a copy.
    void up (int channel, const float* input, float* output, int numInput) noexcept;
    float* upInput (int channel) noexcept { return channels[(size_t) channel].up.block(); }
    // 2 * numOutput samples in, numOutput out.
    void down (int channel, const float* input, float* output, int numOutput) noexcept;

    // The same with the higher rate's signal as its two phases, which are the down-sampling
    // filter's own inputs: upToPhases writes them there and downFromPhases reads them in place.
    void upToPhases (int channel, const float* input, int numInput) noexcept;
    OversampledPhases phases (int channel) noexcept { return { channels[(size_t) channel].even.block(), channels[(size_t) channel].odd.block() }; }
    void downFromPhases (int channel, float* output, int numOutput) noexcept;

private:
    // The past samples a filter still needs, then the block's, which start on a cache line.
    struct History
    {
        AlignedSamples storage;
        int past = 0, front = 0;

        void prepare (int numPast, int maxNew);
        float* block() noexcept { return storage.data() + front; }
        void keepPast (int numNew) noexcept; // moves the newest `past` samples in front of the block
    };

    struct Channel
    {
        History up;   // the up filter's inputs
        History even; // even input samples of the down filter
        History odd;  // odd input samples, for the centre tap
    };

    // An odd-length half-band filter: every other tap is zero except the centre one, and the
    // response is symmetric, so tap k and tap length-1-k share one multiply.
    struct FoldedFilter
    {
        int length = 0;
        std::vector<float> pairs; // the even taps below the centre
        float centre = 0.0f;

        FoldedFirTaps taps() const noexcept { return { pairs.data(), (int) pairs.size(), (length - 1) / 2, centre }; }
    };

    // Puts the block's input after the up filter's history (unless it was written there).
    static const float* takeUpInput (Channel& c, const float* input, int numInput) noexcept;

    // gain scales every tap (2 for up-sampling, which makes up for the inserted zeros).
    static FoldedFilter fold (float transitionWidth, float stopbandDb, float gain);

    FoldedFilter upFilter, downFilter;
    int upPast = 0, evenPast = 0, oddDelay = 0, upOddDelay = 0;
    std::vector<Channel> channels;
    AlignedSamples accumulator;
};

class HalfBandOversampler final : public BandOversampler
{
public:
    // factor: 4, 8 or 16.
    explicit HalfBandOversampler (int factor = 4);

    int factor() const noexcept override { return 1 << (int) stages.size(); }
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void reset() noexcept override;
    float getLatencyInSamples() const noexcept override { return uncompensatedLatency + fractionalDelay; }

    void processUp (float* const* input, int numChannels, int numSamples) noexcept override;
    // The up-sampling filters' histories would only ever see silence here: nothing to run.
    void prepareDownOnly (int) noexcept override {}
    OversampledPhases getOversampled (int channel) noexcept override { return stages.back().phases (channel); }
    void processDown (float* const* output, int numChannels, int numSamples) noexcept override;

private:
    std::vector<HalfBandStage> stages; // copies of designs made once per process, outermost first
    float uncompensatedLatency = 0.0f, fractionalDelay = 0.0f;
    float allpassAlpha = 0.0f;
    // Each channel down-sampled to each rate between the innermost and the host's:
    // [channel][k] is at 2^(k + 1) times the host's rate.
    std::vector<std::vector<AlignedSamples>> between;
    std::vector<AllpassState> delays; // JUCE's Thiran all-pass that makes the total latency whole
};
} // namespace vuruvidad
