/*
 * Draws the modulation strip and turns dropping a source on a control into parameter changes. A
 * drag starts in SourceHandle::mouseDrag with a text from dragDescriptionFor; sourceOfDrag reads
 * that text back, and assignSource writes source and target into a slot through host-notifying
 * gestures. modulatedSpan goes the other way, from the slots' settings to the range a target can
 * reach. The panel owns its chips in two vectors and lays them out by index, so the constructor
 * and resized() must change together. Live phases and levels are relaxed atomics in the taps,
 * which a 30 Hz timer polls for repainting.
 */
#include "ModulationPanel.h"

#include "plugin/dsp/ModulationRouting.h"
#include "plugin/dsp/ModulationSources.h"

#include "framework/Fonts.h"
#include "framework/Palette.h"

#include <cmath>

namespace vuruvidad::view
{
namespace
{
constexpr const char* kDragPrefix = "vx-modulation-source:";

// Sets a parameter to a plain value as one gesture.
void setAsGesture (juce::RangedAudioParameter& p, float value)
{
    // The value comes in the parameter's own units, such as 25 for 25 % or a choice's index, and
    // is normalised here. Begin and end must stay paired.
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (value));
    p.endChangeGesture();
}
} // namespace

juce::String dragDescriptionFor (modulation::Source source)
{
    return kDragPrefix + juce::String ((int) source);
}

std::optional<modulation::Source> sourceOfDrag (const juce::var& description)
{
    // A drop can carry something else, so a text without the prefix or with a number outside lfo1
    // to envelope gives nullopt. getIntValue() reads text that is no number as 0, which is
    // rejected too.
    const auto text = description.toString();
    if (! text.startsWith (kDragPrefix))
        return std::nullopt;
    const int index = text.fromFirstOccurrenceOf (kDragPrefix, false, false).getIntValue();
    if (index < (int) modulation::Source::lfo1 || index > (int) modulation::Source::envelope)
        return std::nullopt;
    return (modulation::Source) index;
}

std::optional<ModulatedSpan> modulatedSpan (const EngineSettings& settings, modulation::Target target)
{
    modulation::Shares up {}, down {};
    bool moved = false;
    for (const auto& s : settings.modulation.slots)
    {
        // A slot with a source but a zero amount counts as unused, so on its own it gives nullopt
        // and not a span of no width.
        if (s.source == modulation::Source::off || s.target != target || s.amountPercent == 0.0f)
            continue;
        moved = true;
        const float share = s.amountPercent / 100.0f;
        const float lowestSource = s.source == modulation::Source::envelope ? 0.0f : -1.0f;
        // Shares add up as if the sources reached their extremes together. An LFO at 25 % adds
        // 0.25 to up and -0.25 to down; the follower at -40 % adds nothing to up and -0.4 to down,
        // since it never falls below 0. With both on one target the shares are 0.25 and -0.65.
        up[(size_t) target] += std::max (share, share * lowestSource);
        down[(size_t) target] += std::min (share, share * lowestSource);
    }
    if (! moved)
        return std::nullopt;
    const auto highest = modulation::withShares (settings, up), lowest = modulation::withShares (settings, down);
    return ModulatedSpan { modulation::valueOf (lowest, target), modulation::valueOf (highest, target) };
}

std::optional<ModulatedSpan> modulatedSpan (juce::AudioProcessorValueTreeState& parameters, modulation::Target target)
{
    return modulatedSpan (ParameterReadings (parameters).settings(), target);
}

int assignSource (HarmonicsProcessor& processor, modulation::Source source, modulation::Target target)
{
    auto& parameters = processor.parameters;
    const auto slots = ParameterReadings (parameters).settings().modulation.slots;
    int free = -1;
    for (int slot = 0; slot < ids::numSlots; ++slot)
    {
        const auto& s = slots[(size_t) slot];
        // The search goes on after a free slot is found, because a later one may already join the
        // pair. With slot 0 free and slot 3 holding the pair, 3 is returned and nothing changes.
        if (s.source == source && s.target == target)
            return slot;
        if (s.source == modulation::Source::off && free < 0)
            free = slot;
    }
    if (free < 0)
        return -1;
    // Opened after both early returns, so a call that changes nothing opens no step. The gestures
    // below are undone together.
    const UndoHistory::ScopedStep oneStep (processor.history);
    // The target goes in while the source is still off, so the slot never joins the new source to
    // its previous target, not even between these two calls.
    setAsGesture (*parameters.getParameter (ids::modTarget[free]), (float) target);
    setAsGesture (*parameters.getParameter (ids::modSource[free]), (float) source);
    // A free slot may still hold an amount: 40 stays 40, while 0 becomes 25, since a slot at 0
    // would move nothing.
    if (slots[(size_t) free].amountPercent == 0.0f) // (the source and target just set leave it as it was)
        setAsGesture (*parameters.getParameter (ids::modAmount[free]), kAmountOnDrop);
    return free;
}

//==============================================================================
SourceHandle::SourceHandle (modulation::Source s, juce::String text) : source (s), name (std::move (text))
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("Drag " + name + " onto a control to move it");
}

void SourceHandle::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (kModulationColour.withAlpha ((juce::uint8) 0x2E));
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
    g.setColour (kModulationColour);
    g.drawRoundedRectangle (area, area.getHeight() * 0.5f, 1.2f);
    // Three grip dots, then the name.
    for (int i = 0; i < 3; ++i)
        g.fillEllipse (area.getX() + 8.0f, area.getCentreY() - 5.0f + 4.0f * (float) i, 2.2f, 2.2f);
    g.setFont (vx::font (vx::kSmallestText, true));
    g.drawText (name, area.withTrimmedLeft (14.0f), juce::Justification::centred);
}

void SourceHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < 4)
        return;
    // mouseDrag() keeps arriving while the pointer moves, so a drag already under way must not be
    // started again. Without a drag container among the parents the handle does nothing.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this); container != nullptr && ! container->isDragAndDropActive())
        container->startDragging (dragDescriptionFor (source), this);
}

//==============================================================================
LfoScope::LfoScope (EditorTaps& t, const juce::AudioProcessorValueTreeState& parameters, int which)
    : taps (t), shape (*parameters.getRawParameterValue (ids::lfoShape[which])), lfo (which)
{
    // Clicks pass through to the panel beneath. The shape reference taken above points into the
    // parameter tree, which must outlive the scope.
    setInterceptsMouseClicks (false, false);
}

juce::Point<float> LfoScope::positionFor (float phase, float value) const noexcept
{
    const auto area = getLocalBounds().toFloat().reduced (4.0f, 5.0f);
    // Screen y grows downwards, so the value is subtracted: 1 lands at the top of the inset area,
    // 0 at its centre and -1 at the bottom. The inset of 4 and 5 pixels leaves room for the dot's
    // radius of 3.5.
    return { area.getX() + juce::jlimit (0.0f, 1.0f, phase) * area.getWidth(),
             area.getCentreY() - juce::jlimit (-1.0f, 1.0f, value) * area.getHeight() * 0.5f };
}

void LfoScope::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (vx::kBg);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x30));
    g.drawHorizontalLine (juce::roundToInt (bounds.getCentreY()), bounds.getX() + 4.0f, bounds.getRight() - 4.0f);

    const auto chosen = (modulation::Shape) juce::jlimit (0, 5, juce::roundToInt (shape.load (std::memory_order_relaxed)));
    juce::Path curve;
    constexpr int points = 96;
    for (int i = 0; i <= points; ++i)
    {
        const float phase = (float) i / points;
        // A random LFO drawn as two of its steps; the edges a little wider than they play, to read.
        const float value = modulation::shapeAt (chosen, chosen == modulation::Shape::random ? 2.0 * phase : phase, 0.02, (std::uint32_t) lfo + 1);
        const auto at = positionFor (phase, value);
        if (i == 0)
            curve.startNewSubPath (at);
        else
            curve.lineTo (at);
    }
    g.setColour (kModulationColour);
    g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The two loads are independent, so phase and value may come from different updates; this
    // affects only where the dot is drawn.
    const float phase = taps.lfoPhases[(size_t) lfo].load (std::memory_order_relaxed);
    const float value = taps.modulationSources[(size_t) lfo].load (std::memory_order_relaxed);
    // The random curve spreads two steps over the width, so one cycle covers its left half: phase
    // 0.8 puts the dot at 0.4.
    const auto dot = positionFor (chosen == modulation::Shape::random ? phase * 0.5f : phase, value);
    g.setColour (vx::kCream);
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (dot));
}

//==============================================================================
juce::AudioParameterChoice& ModulationPanel::choice (const char* id) const
{
    // For ids of choice parameters only: the cast gives null for any other kind, and its result is
    // dereferenced directly.
    return *dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
}

juce::RangedAudioParameter& ModulationPanel::ranged (const char* id) const
{
    return *processor.parameters.getParameter (id);
}

ModulationPanel::ModulationPanel (HarmonicsProcessor& p) : processor (p)
{
    const char* names[] = { "LFO 1", "LFO 2", "ENV" };
    for (int s = 0; s < 3; ++s)
    {
        // Handle s carries source s + 1, because 0 means no source; getHandle() takes the one off
        // again.
        handles[(size_t) s] = std::make_unique<SourceHandle> ((modulation::Source) (s + 1), names[s]);
        addAndMakeVisible (*handles[(size_t) s]);
    }
    for (int l = 0; l < 2; ++l)
    {
        scopes[(size_t) l] = std::make_unique<LfoScope> (processor.taps, processor.parameters, l);
        addAndMakeVisible (*scopes[(size_t) l]);
    }
    // The returned raw pointer stays valid when the vector grows, because only the owning pointers
    // move, not the chips. The slot arrays keep such pointers.
    auto addChoice = [this] (const char* id, bool clickOpensMenu)
    {
        auto chip = std::make_unique<vx::ChoiceChip> (choice (id));
        chip->setClickOpensMenu (clickOpensMenu);
        chip->setWantsKeyboardFocus (false);
        addAndMakeVisible (*chip);
        choiceChips.push_back (std::move (chip));
        return choiceChips.back().get();
    };
    auto addValue = [this] (const char* id, const char* shortName, const char* unit, vx::ValueChip::WheelSteps steps)
    {
        auto chip = std::make_unique<vx::ValueChip> (ranged (id), shortName, unit, steps);
        chip->setPopupDisplayEnabled (true, true, this);
        addAndMakeVisible (*chip);
        valueChips.push_back (std::move (chip));
        return valueChips.back().get();
    };
    // Chips in the order resized() places them: each LFO's shape, sync, rate and phase; the
    // follower's source, gain, attack and release.
    for (int l = 0; l < 2; ++l)
    {
        // Each LFO adds two choices and two values, so LFO l starts at index l * 2 in both
        // vectors, and the follower at 4 in both. A chip added in between shifts these indices and
        // puts the wrong chips in the boxes.
        addChoice (ids::lfoShape[l], false);
        addChoice (ids::lfoSync[l], true);
        addValue (ids::lfoRate[l], "RATE", "Hz", { 0.1f, 0.01f });
        addValue (ids::lfoPhase[l], "PHASE", "deg", { 15.0f, 1.0f });
    }
    addChoice (ids::envsource, false);
    addValue (ids::envgain, "GAIN", "dB", { 0.5f, 0.1f });
    addValue (ids::envattack, "ATK", "ms", { 1.0f, 0.1f });
    addValue (ids::envrelease, "REL", "ms", { 10.0f, 1.0f });
    for (int slot = 0; slot < ids::numSlots; ++slot)
    {
        // The slots come last and are reached through their own pointers, so they leave the
        // indices of the boxes' chips alone.
        slotSources[(size_t) slot] = addChoice (ids::modSource[slot], false);
        slotTargets[(size_t) slot] = addChoice (ids::modTarget[slot], true);
        slotAmounts[(size_t) slot] = addValue (ids::modAmount[slot], "AMT", "%", { 5.0f, 1.0f });
        // A slot's target is lit while the slot has a source, Drive (the first) among them.
        slotTargets[(size_t) slot]->setLitWhen ([source = slotSources[(size_t) slot]] (int) { return source->choice() != 0; });
    }
    startTimerHz (30);
}

ModulationPanel::~ModulationPanel()
{
    // The chips let go of the editor's look while they still exist; the members are destroyed only
    // after this body has run.
    setLook (nullptr);
}

void ModulationPanel::setLook (juce::LookAndFeel* look)
{
    for (auto& chip : choiceChips)
        chip->setLookAndFeel (look);
    for (auto& chip : valueChips)
        chip->setLookAndFeel (look);
}

void ModulationPanel::resized()
{
    // Three boxes of sources above two rows of four slots.
    auto area = getLocalBounds().reduced (12, 8);
    // At kHeight, 156, the inset leaves 140 pixels: 86 for the boxes, 6 between, and 48 for two
    // slot rows 22 high and 26 apart.
    auto sources = area.removeFromTop (86);
    area.removeFromTop (6);
    const int gap = 10;
    const int boxWidth = (sources.getWidth() - 2 * gap) / 3;
    for (size_t b = 0; b < boxes.size(); ++b)
    {
        boxes[b] = sources.removeFromLeft (boxWidth);
        sources.removeFromLeft (gap);
    }
    constexpr int chipWidth = 84, chipHeight = 22;
    // Sets four chips two by two at the right of a box and returns the room left under the handle.
    // Measured from the box's top, the handle ends at 30 and the returned area starts at 36, where
    // the scope or the meter goes.
    auto placeFour = [&] (juce::Rectangle<int> box, size_t firstChoice, size_t firstValue, bool lfo)
    {
        auto inner = box.reduced (10, 8);
        auto chips = inner.removeFromRight (2 * chipWidth + 6);
        auto left = chips.removeFromLeft (chipWidth), right = chips.withTrimmedLeft (6);
        std::array<juce::Component*, 4> four {};
        if (lfo)
            four = { choiceChips[firstChoice].get(), choiceChips[firstChoice + 1].get(), valueChips[firstValue].get(), valueChips[firstValue + 1].get() };
        else
            four = { choiceChips[firstChoice].get(), valueChips[firstValue].get(), valueChips[firstValue + 1].get(), valueChips[firstValue + 2].get() };
        four[0]->setBounds (left.getX(), left.getY() + 4, chipWidth, chipHeight);
        four[1]->setBounds (right.getX(), right.getY() + 4, chipWidth, chipHeight);
        four[2]->setBounds (left.getX(), left.getY() + 40, chipWidth, chipHeight);
        four[3]->setBounds (right.getX(), right.getY() + 40, chipWidth, chipHeight);
        return inner.withTrimmedTop (28).withTrimmedRight (10);
    };
    for (size_t l = 0; l < 2; ++l)
    {
        const auto scopeArea = placeFour (boxes[l], l * 2, l * 2, true);
        handles[l]->setBounds (boxes[l].getX() + 10, boxes[l].getY() + 8, 76, 22);
        scopes[l]->setBounds (scopeArea);
    }
    const auto meterArea = placeFour (boxes[2], 4, 4, false);
    handles[2]->setBounds (boxes[2].getX() + 10, boxes[2].getY() + 8, 76, 22);
    envelopeMeter = meterArea.withSizeKeepingCentre (meterArea.getWidth(), 12);

    // The slots: four to a row, each its number, source, target and amount.
    const int cellWidth = area.getWidth() / 4;
    for (int slot = 0; slot < ids::numSlots; ++slot)
    {
        const int row = slot / 4, column = slot % 4;
        auto cell = juce::Rectangle<int> (area.getX() + column * cellWidth, area.getY() + row * 26, cellWidth - 8, 22);
        // Stored whole, before the calls below cut pieces off it; paint() needs its left end for
        // the number.
        slotCells[(size_t) slot] = cell;
        cell.removeFromLeft (16); // the number
        slotSources[(size_t) slot]->setBounds (cell.removeFromLeft (62));
        cell.removeFromLeft (4);
        slotAmounts[(size_t) slot]->setBounds (cell.removeFromRight (68));
        cell.removeFromRight (4);
        // The target takes what the fixed parts leave: in a cell 211 wide, 16 + 62 + 4 + 68 + 4
        // are gone and 57 remain.
        slotTargets[(size_t) slot]->setBounds (cell);
    }
}

void ModulationPanel::paint (juce::Graphics& g)
{
    g.fillAll (vx::kBg);
    for (const auto& box : boxes)
    {
        g.setColour (vx::kPanel);
        g.fillRoundedRectangle (box.toFloat(), 6.0f);
        g.setColour (kModulationColour.withAlpha ((juce::uint8) 0x40));
        g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 6.0f, 1.0f);
    }
    // The follower's level: a bar from silence to full scale (after its gain).
    const auto meter = envelopeMeter.toFloat();
    g.setColour (vx::kBg);
    g.fillRoundedRectangle (meter, 3.0f);
    const float level = juce::jlimit (0.0f, 1.0f, processor.taps.modulationSources[2].load (std::memory_order_relaxed));
    g.setColour (kModulationColour);
    g.fillRoundedRectangle (meter.withWidth (meter.getWidth() * level), 3.0f);
    g.setColour (vx::kCream.withAlpha ((juce::uint8) 0xB0));
    g.setFont (vx::font (vx::kSmallestText));
    g.drawText ("LEVEL", envelopeMeter.translated (0, -18).withHeight (16), juce::Justification::centredLeft);

    g.setFont (vx::font (vx::kSmallestText, true));
    for (int slot = 0; slot < ids::numSlots; ++slot)
    {
        const bool inUse = slotSources[(size_t) slot]->choice() != 0;
        g.setColour (inUse ? kModulationColour : vx::kCream.withAlpha ((juce::uint8) 0xA0));
        g.drawText (juce::String (slot + 1), slotCells[(size_t) slot].withWidth (14), juce::Justification::centredLeft);
    }
}

void ModulationPanel::timerCallback()
{
    int inUse = 0;
    for (int slot = 0; slot < ids::numSlots; ++slot)
    {
        // Asked on each tick, because the light depends on another chip, the slot's source, which
        // can change while the target stays as it is.
        slotTargets[(size_t) slot]->refreshLit();
        inUse |= (slotSources[(size_t) slot]->choice() != 0 ? 1 : 0) << slot;
    }
    // The mask for sources in the first and third slots is 1 + 4 = 5. slotsInUse starts at -1,
    // which no mask equals, so the first tick repaints.
    if (inUse != slotsInUse) // the numbers light with their slots
    {
        slotsInUse = inUse;
        repaint();
    }
    for (auto& scope : scopes)
        scope->repaint();
    const float level = processor.taps.modulationSources[2].load (std::memory_order_relaxed);
    if (level != shownEnvelope)
    {
        shownEnvelope = level;
        repaint (envelopeMeter.expanded (2));
    }
    // onMovement is optional, and calling an empty std::function would throw.
    if (processor.taps.modulationRunning.load (std::memory_order_relaxed) && onMovement)
        onMovement();
}
} // namespace vuruvidad::view
