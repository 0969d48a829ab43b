#pragma once

#include "Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vx
{
// The maker's generic parameter editor. A short list of layout tokens becomes a grid of knobs,
// faders, buttons and drop-down boxes bound to parameters, beside a title, a latency readout
// and level meters.
//
// Layout tokens: "#Title" a section heading; "!id" the power button; "_" an empty cell;
// "*Caption:id1,id2" a reset button; anything else a parameter cell
// "[" + optional prefix ("=" drop-down, "~" inverted/cycling, "|" fader, "?" dimmed) + "id"
// + optional ">toggleId" + "]". Brackets group cells under one frame.
class Editor : public juce::AudioProcessorEditor,
               public juce::Timer,
               public juce::TooltipClient
{
public:
    static constexpr int kColumnWidth = 104;
    static constexpr int kRowHeight = 126;
    static constexpr int kFaderRowHeight = 210;
    static constexpr int kLeftPanel = 190;
    static constexpr int kTopStrip = 48;
    static constexpr int kMeterSlot = 76;

    // One grid cell. Attachments are declared after the widgets they drive, so they go first.
    struct Control
    {
        int x = 0, y = 0, height = 122;
        juce::String paramID;
        bool dimmed = false;
        bool grouped = false;
        juce::RangedAudioParameter* toggleParam = nullptr;
        juce::Label label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::ComboBox> combo;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> buttonAttachment;
        bool hasToggle = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
        juce::String toggleOnText; // what a band toggle reads while its band is switched off
    };

    struct MiniRef
    {
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        Control* control = nullptr;
    };

    struct Section
    {
        juce::String title;
        int y = 0;
    };

    // A level meter: a bar from `minDb` to `maxDb` of its source (in the source's own units)
    // with a readout above and a caption below. Every meter falls back with the same ballistics.
    // The editor's first meter is the one its constructor names; others are appended, each in
    // a slot of its own to the right.
    struct Meter
    {
        juce::String label;
        std::function<float()> source;
        float minDb = -60.0f;
        float maxDb = 0.0f;
        std::function<juce::String()> text;
        bool fillsUp = true;
        juce::Rectangle<int> bounds;
        float level = 0.0f; // what the bar shows: the source with the ballistics applied
        int slot = kMeterSlot, inset = 27; // its slot's width, and the bar's inset from its left
    };

    // `firstMeter` takes the meters' first slot, right of the knobs (see Meter).
    Editor (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, juce::StringArray layout,
            juce::String title, Meter firstMeter);
    ~Editor() override;

    void addMiniToggle (const juce::String& controlID, const juce::String& toggleID, const juce::String& text);
    // Appends a meter to the right, the editor growing by its slot.
    void addMeter (Meter meter);
    void placeRings();
    void setNeonBackdrop (bool variant);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    // Over the latency readout: the latency in samples and in ms to two decimals.
    juce::String getTooltip() override;

    // The readout beside the title: "ZERO LATENCY", "LATENCY 2.7 ms", "LATENCY 20 ms".
    static juce::String latencyText (int latencySamples, double sampleRate);
    static juce::String latencyTooltip (int latencySamples, double sampleRate);
    // Where the readout is drawn.
    juce::Rectangle<int> latencyReadoutArea() const;
    // The header's free strip: from past the widest latency readout to the power button, at the
    // button's height. Products put their own header controls there.
    juce::Rectangle<int> headerSpace() const;
    // A meter's text: the readout above the bar, and the caption below it (after a "\n", else the fallback).
    static std::pair<juce::String, juce::String> readoutAndCaption (const juce::String& text, const juce::String& fallbackCaption);
    // Outline of a group's frame: hooked around a knob followed by buttons, else rounded.
    juce::Path groupFramePath (int first, int last) const;

    // State, public so the product can append meters and tests can inspect the layout.
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> backdrop;
    juce::Image backdropCache;
    Look look;
    juce::AudioProcessorValueTreeState& apvts;
    juce::OwnedArray<Control> controls;
    std::vector<MiniRef> minis;
    std::unique_ptr<juce::TextButton> powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    juce::Rectangle<int> knobArea;
    juce::Image logo;
    int lastLatency = -1; // the latency the timer last had the readout repainted for
    juce::String title;
    std::vector<Meter> meters;
    int columns = 1;
    std::vector<Section> sections;
    std::vector<std::pair<int, int>> groups;
    bool groupOpen = false;

private:
    // What a meter shows: its bar's height in quarter pixels (a transformed window may show
    // fractions) and its readout.
    struct MeterLook
    {
        int quarterPixels = -1;
        juce::String text;
        bool operator!= (const MeterLook& other) const { return quarterPixels != other.quarterPixels || text != other.text; }
    };
    std::vector<MeterLook> meterShown;
    static float meterFraction (const Meter& meter) noexcept;

    void buildParameterCell (Control& cell, juce::juce_wchar prefix, const juce::String& toggleID);
    void buildResetButton (Control& cell, const juce::String& token);
    void buildPowerButton (const juce::String& paramID);
    void refreshToggle (Control& cell);
    void renderBackdrop (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace vx
