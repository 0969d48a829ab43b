#pragma once

#include "plugin/Processor.h"

#include "framework/ChoiceChip.h"
#include "framework/ValueChip.h"

#include <array>
#include <memory>
#include <optional>

// The modulation strip under the graph: the two LFOs (each shape drawn with its moving
// position), the envelope follower (its level), and the eight slots. A source's name is a handle
// the user drags onto any control to modulate it.
namespace vuruvidad::view
{
// The colour of everything modulation draws: the handles, the scopes and the arcs on the controls.
inline const juce::Colour kModulationColour { 0xFFFF9F43u };

// What a drag of a source handle carries.
juce::String dragDescriptionFor (modulation::Source source);
std::optional<modulation::Source> sourceOfDrag (const juce::var& description);

// Where the slots move a target's value to, from the host's values: the lowest and highest the
// sources can take it (each LFO from -1 to 1, the follower from 0 to 1), inside its range.
// Nothing while no slot in use moves it.
struct ModulatedSpan
{
    float lowest, highest;
    bool operator== (const ModulatedSpan& o) const noexcept { return lowest == o.lowest && highest == o.highest; }
    bool operator!= (const ModulatedSpan& o) const noexcept { return ! (*this == o); }
};
std::optional<ModulatedSpan> modulatedSpan (const EngineSettings& settings, modulation::Target target);
std::optional<ModulatedSpan> modulatedSpan (juce::AudioProcessorValueTreeState& parameters, modulation::Target target);

// Puts `source` on `target`: the slot that already joins them keeps its amount; otherwise the
// first slot with no source takes them at kAmountOnDrop. One undo step, each change a gesture.
// Returns the slot, or -1 when every slot is in use.
inline constexpr float kAmountOnDrop = 25.0f;
int assignSource (HarmonicsProcessor& processor, modulation::Source source, modulation::Target target);

// A source's name as a pill: drag it onto a control.
class SourceHandle : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    SourceHandle (modulation::Source source, juce::String name);

    modulation::Source getSource() const noexcept { return source; }
    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    const modulation::Source source;
    const juce::String name;
};

// One LFO's shape over a cycle, and a dot where it stands.
class LfoScope : public juce::Component
{
public:
    LfoScope (EditorTaps& taps, const juce::AudioProcessorValueTreeState& parameters, int lfo);
    void paint (juce::Graphics&) override;
    // The dot's place: x across the cycle, y the value.
    juce::Point<float> positionFor (float phase, float value) const noexcept;

private:
    EditorTaps& taps;
    const std::atomic<float>& shape;
    const int lfo;
};

class ModulationPanel : public juce::Component,
                        private juce::Timer
{
public:
    static constexpr int kHeight = 156;

    explicit ModulationPanel (HarmonicsProcessor& processor);
    ~ModulationPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Every child that uses a look, given the editor's.
    void setLook (juce::LookAndFeel* look);

    SourceHandle& getHandle (modulation::Source source) noexcept { return *handles[(size_t) source - 1]; }
    LfoScope& getScope (int lfo) noexcept { return *scopes[(size_t) lfo]; }
    vx::ChoiceChip& getSlotSource (int slot) noexcept { return *slotSources[(size_t) slot]; }
    vx::ChoiceChip& getSlotTarget (int slot) noexcept { return *slotTargets[(size_t) slot]; }
    vx::ValueChip& getSlotAmount (int slot) noexcept { return *slotAmounts[(size_t) slot]; }
    // The follower's level bar.
    juce::Rectangle<int> envelopeMeterBounds() const noexcept { return envelopeMeter; }

    // Called on every tick (30 a second) while modulation runs, for the arcs on the controls.
    std::function<void()> onMovement;

private:
    void timerCallback() override;
    juce::AudioParameterChoice& choice (const char* id) const;
    juce::RangedAudioParameter& ranged (const char* id) const;

    HarmonicsProcessor& processor;
    std::array<std::unique_ptr<SourceHandle>, 3> handles;
    std::array<std::unique_ptr<LfoScope>, 2> scopes;
    std::vector<std::unique_ptr<vx::ChoiceChip>> choiceChips;
    std::vector<std::unique_ptr<vx::ValueChip>> valueChips;
    std::array<vx::ChoiceChip*, ids::numSlots> slotSources {}, slotTargets {};
    std::array<vx::ValueChip*, ids::numSlots> slotAmounts {};
    std::array<juce::Rectangle<int>, 3> boxes;    // LFO 1, LFO 2, the follower
    std::array<juce::Rectangle<int>, 2> lfoChips; // where each LFO's four chips go
    juce::Rectangle<int> envelopeChips, envelopeMeter;
    std::array<juce::Rectangle<int>, ids::numSlots> slotCells;
    float shownEnvelope = -1.0f;
    int slotsInUse = -1; // a bit for each slot with a source
};
} // namespace vuruvidad::view
