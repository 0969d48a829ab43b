#pragma once

#include "PresetBar.h"
#include "Processor.h"

#include "framework/Editor.h"
#include "framework/ScaledEditor.h"

#include <array>

// The product's own view: the spectrum graph and the editor that frames vx::Editor with the
// type and link buttons. Declared here so the tests can reach them; only createEditor uses them.
namespace vuruvidad::view
{
// The window the host receives; `scaleSettings` is where the window size is remembered.
juce::AudioProcessorEditor* createEditor (HarmonicsProcessor& processor, juce::File scaleSettings = vx::uiScaleFile());

// Meter readout of a band level: "-" below -59.5 dB, else the level in whole dB.
juce::String bandLevelText (float levelDb);
// The built-in Low meter's value: the level above -60 dB, limited to 0 .. 60.
float lowMeterValue (float levelDb);

// A split frequency as the graph's readout shows it: "212 Hz", "4.3 kHz", "12 kHz".
juce::String frequencyReadout (double hz);

// Spectra of the input, the output and the added harmonics, from the processor's rings, with
// the two splits as lines the user can drag (a double-click puts one back where it started).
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

    explicit HarmonicsGraph (HarmonicsProcessor& processor);
    ~HarmonicsGraph() override;

    void paint (juce::Graphics&) override;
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

    // Updates `out` from the 4096 ring samples before writePos.
    void spectrum (const HarmonicsProcessor::TapRing& ring, int writePos, std::array<float, kPoints>& out);

    static double displayFrequency (int point);
    static BinSpan binSpan (int point, double sampleRate);
    static BinSpan binSpanAt (double frequency, double sampleRate);
    static int windowStart (int writePos) { return (writePos + kFftSize) & HarmonicsProcessor::kRingMask; }

    std::array<float, kPoints> inputSpectrum, outputSpectrum, harmonicSpectrum;

private:
    HarmonicsProcessor& processor;
    juce::dsp::FFT fft { kFftOrder };
    std::array<float, kFftSize> window;
    std::array<double, kPoints> frequencies; // displayFrequency of each point
    std::array<float, kPoints> tiltDb;       // the display tilt at each point
    std::array<float, 2 * kFftSize> fftData;
    std::array<juce::RangedAudioParameter*, 2> splitParameters {};
    int dragged = -1;       // the split line being dragged
    bool resetting = false; // the press was a double-click's second: the split went back to its default

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsGraph)
};

// The generic editor on top, the graph below, a type button under each band knob and LINK.
class HarmonicsEditor : public juce::AudioProcessorEditor,
                        public juce::Timer
{
public:
    static constexpr int kGraphHeight = 230;

    HarmonicsEditor (HarmonicsProcessor& processor, vx::Editor* editor);
    ~HarmonicsEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void refresh();

    vx::Editor& getGenericEditor() const noexcept { return *editor; }
    HarmonicsGraph& getGraph() noexcept { return graph; }
    juce::TextButton& getModeButton (int band) noexcept { return modeButtons[(size_t) band]; }
    juce::TextButton& getLinkButton() noexcept { return linkButton; }
    juce::TextButton& getDeltaButton() noexcept { return deltaButton; }
    PresetBar& getPresetBar() noexcept { return presetBar; }

private:
    HarmonicsProcessor& processor;
    std::unique_ptr<vx::Editor> editor;
    HarmonicsGraph graph;
    std::array<juce::TextButton, 3> modeButtons;
    juce::TextButton linkButton;
    juce::TextButton deltaButton; // lit while only what the processing adds is heard
    std::array<juce::RangedAudioParameter*, 3> modeParams {};
    juce::RangedAudioParameter* linkParam = nullptr;
    juce::RangedAudioParameter* deltaParam = nullptr;
    PresetBar presetBar; // in the header, between the latency readout and BYPASS
    juce::TooltipWindow tooltips { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsEditor)
};
} // namespace vuruvidad::view
