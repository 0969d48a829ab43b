#pragma once

#include "plugin/dsp/Crossover.h"
#include "plugin/dsp/EditorTaps.h"
#include "plugin/state/Parameters.h"

#include <juce_dsp/juce_dsp.h>

#include "framework/ValueChip.h"

#include <array>

namespace vuruvidad::view
{
// A split frequency as the graph's readout shows it: "212 Hz", "4.3 kHz", "12 kHz".
juce::String frequencyReadout (double hz);

// Spectra of the input, the output and the added harmonics, from the audio thread's taps, with
// the two splits as lines the user can drag (a double-click puts one back where it started),
// and each band's Level, Mix and Dynamics in a row under the band's name.
class HarmonicsGraph : public juce::Component,
                       public juce::Timer
{
public:
    static constexpr int kPoints = 150;
    static constexpr int kFftOrder = 12;
    static constexpr int kFftSize = 1 << kFftOrder;
    static constexpr float kHarmonicsOffsetDb = 30.0f;

    struct BinSpan
    {
        int lo, hi;
    };

    HarmonicsGraph (EditorTaps& taps, juce::AudioProcessorValueTreeState& parameters);
    ~HarmonicsGraph() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The plot's left edge, top, width and height.
    juce::Rectangle<float> plotArea() const noexcept;
    // Where a frequency stands across the plot, and back.
    float xForFrequency (double hz) const noexcept;
    double frequencyForX (float x) const noexcept;
    // The two split lines (0 low, 1 high) at the splits the audio runs with.
    float splitX (int split) const noexcept;
    // The split line within grabbing distance of x, or -1.
    int splitNear (float x) const noexcept;
    int getDraggedSplit() const noexcept { return dragged; }
    // Where "LOW", "MID" and "HIGH" are centred: between the split lines.
    std::array<juce::Rectangle<float>, 3> bandNameAreas() const noexcept;

    // A band's Level (0), Mix (1) or Dynamics (2).
    vx::ValueChip& getBandControl (int band, int which) noexcept { return *bandControls[(size_t) (band * 3 + which)]; }
    // Each band's controls, centred under its name and kept between its split lines: in a row,
    // or in two or three lines where the band is narrower than a row. Only a band too narrow for
    // one chip lets its column cross a line, kept inside the plot and apart from the others.
    struct ChipBlock
    {
        juce::Rectangle<int> bounds;
        int columns = 3;
    };
    std::array<ChipBlock, 3> bandControlBlocks() const noexcept;
    std::array<juce::Rectangle<int>, 3> bandControlRows() const noexcept;
    static constexpr int kChipWidth = 72, kChipHeight = 18, kChipGap = 4, kRowTop = 52; // under the names and the legend

    // Updates `out` from the 4096 ring samples before writePos.
    void spectrum (const EditorTaps::TapRing& ring, int writePos, std::array<float, kPoints>& out);

    static double displayFrequency (int point);
    static BinSpan binSpan (int point, double sampleRate);
    static BinSpan binSpanAt (double frequency, double sampleRate);
    static int windowStart (int writePos) { return (writePos + kFftSize) & EditorTaps::kRingMask; }

    std::array<float, kPoints> inputSpectrum, outputSpectrum, harmonicSpectrum;

private:
    // Where the parameters put the splits at the current sample rate (the audio glides there).
    SplitFrequencies effectiveSplits() const noexcept;

    EditorTaps& taps;
    juce::AudioProcessorValueTreeState& parameters;
    FloatReading lowSplit, highSplit;
    juce::dsp::FFT fft { kFftOrder };
    std::array<float, kFftSize> window;
    std::array<double, kPoints> frequencies; // displayFrequency of each point
    std::array<float, kPoints> tiltDb;       // the display tilt at each point
    std::array<float, 2 * kFftSize> fftData;
    std::array<juce::RangedAudioParameter*, 2> splitParameters {};
    std::array<std::unique_ptr<vx::ValueChip>, 9> bandControls;
    std::array<float, 2> laidOutSplits { -1.0f, -1.0f }; // where the splits stood when the rows were laid out
    void layOutBandControls();
    int dragged = -1;       // the split line being dragged
    bool resetting = false; // the press was a double-click's second: the split went back to its default

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsGraph)
};
} // namespace vuruvidad::view
