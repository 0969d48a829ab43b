#pragma once

#include "HarmonicsGraph.h"
#include "HistoryBar.h"
#include "ModulationPanel.h"
#include "PresetBar.h"
#include "plugin/Processor.h"

#include "framework/ChoiceChip.h"
#include "framework/Editor.h"
#include "framework/ScaledEditor.h"

#include <array>
#include <vector>

// The product's editor: vx::Editor's knobs and header framed with the type, link and delta
// buttons, the preset bar, the comparison and history controls, and the graph below.
namespace vuruvidad::view
{
// Meter readout of a band level: "-" below -59.5 dB, else the level in whole dB.
juce::String bandLevelText (float levelDb);

// A band's stereo mode, left of its name, its choice in capitals: "L/R", "MID", "SIDE" or "M/S".
class StereoModeButton : public vx::ChoiceChip
{
public:
    explicit StereoModeButton (juce::AudioParameterChoice& stereoMode)
        : vx::ChoiceChip (stereoMode, [] (const juce::String& name) { return name.toUpperCase(); }) {}

    int mode() const noexcept { return choice(); }
};

// The generic editor on top, the graph below, a type button under each band knob and LINK,
// and the modulation strip at the bottom. A source dragged from the strip onto a control
// modulates it; every modulated control shows the span it moves over and where it is now.
class HarmonicsEditor : public juce::AudioProcessorEditor,
                        public juce::Timer,
                        public juce::DragAndDropContainer,
                        public juce::DragAndDropTarget
{
public:
    static constexpr int kGraphHeight = 230;
    static constexpr int kStereoButtonGap = 2, kStereoButtonWidth = 26;
    static constexpr int kOversamplingButtonWidth = 36;

    HarmonicsEditor (HarmonicsProcessor& processor, vx::Editor* editor);
    ~HarmonicsEditor() override;

    void paint (juce::Graphics&) override;
    // A faint outline around each band's stereo chip, name and solo: one band's controls.
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    // The outline around a band's "[L/R] Name [S]"; empty while the name is hidden.
    juce::Rectangle<float> getBandHeaderOutline (int band) const;
    // Ctrl+Z undoes, Ctrl+Shift+Z (or Ctrl+Y) redoes (Cmd on macOS).
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;

    // Dropping a source onto a control.
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    // The control a point of the editor lies on, as a modulation target.
    std::optional<modulation::Target> targetAt (juce::Point<int> position) const;
    // Where a target's control is drawn, and how its value maps across it: a knob's arc from its
    // start angle, or a chip's width from its left; empty for the splits (the graph draws them).
    juce::Rectangle<int> targetBounds (modulation::Target target) const;
    // Shows the band types, LINK and DELTA as the parameters have them (the timer's tick).
    void refresh();

    vx::Editor& getGenericEditor() const noexcept { return *editor; }
    HarmonicsGraph& getGraph() noexcept { return graph; }
    juce::TextButton& getModeButton (int band) noexcept { return modeButtons[(size_t) band]; }
    juce::TextButton& getLinkButton() noexcept { return linkButton; }
    juce::TextButton& getDeltaButton() noexcept { return deltaButton; }
    PresetBar& getPresetBar() noexcept { return presetBar; }
    HistoryBar& getHistoryBar() noexcept { return historyBar; }
    StereoModeButton& getStereoButton (int band) noexcept { return *stereoButtons[(size_t) band]; }
    vx::ChoiceChip& getOversamplingButton() noexcept { return *oversamplingButton; }
    ModulationPanel& getModulationPanel() noexcept { return modulationPanel; }

private:
    juce::AudioParameterChoice& choiceParameter (const char* id) const;
    juce::Slider* controlOf (modulation::Target target) const;
    void paintModulation (juce::Graphics&);

    HarmonicsProcessor& processor;
    std::unique_ptr<vx::Editor> editor;
    HarmonicsGraph graph;
    std::array<juce::TextButton, 3> modeButtons;
    juce::TextButton linkButton;
    juce::TextButton deltaButton; // lit while only what the processing adds is heard
    std::array<juce::RangedAudioParameter*, 3> modeParams {};
    juce::RangedAudioParameter* linkParam = nullptr;
    juce::RangedAudioParameter* deltaParam = nullptr;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> buttonAttachments; // the type, link and delta buttons
    PresetBar presetBar;   // in the header, between the oversampling and BYPASS
    HistoryBar historyBar; // in the header, after BYPASS
    std::array<juce::Slider*, 5> knobs {}; // Drive, Low, Mid, High, Mix: the buttons sit under them
    std::array<std::unique_ptr<StereoModeButton>, 3> stereoButtons; // left of the band names
    std::unique_ptr<vx::ChoiceChip> oversamplingButton; // in the header, after the latency readout
    ModulationPanel modulationPanel;
    std::optional<modulation::Target> dropTarget; // under a source being dragged
    vuruvidad::ParameterReadings readings;        // the settings the spans on the controls are drawn from
    std::array<std::optional<ModulatedSpan>, modulation::kNumTargets> shownSpans {};
    juce::TooltipWindow tooltips { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsEditor)
};
} // namespace vuruvidad::view
