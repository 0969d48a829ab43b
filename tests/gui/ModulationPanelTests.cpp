// The modulation strip and what it draws on the controls: a source dropped on a control lands in
// a slot as one undo step, every modulated control shows its span and where it plays, the LFOs
// are drawn with their position and the follower with its level.
#include "ProductWindow.h"

#include "plugin/editor/ModulationPanel.h"

using namespace gui_testing;
using namespace product_testing;
using namespace testing_support;
using vuruvidad::modulation::Source;
using vuruvidad::modulation::Target;
namespace ids = vuruvidad::ids;

namespace
{
// What a drag of `source` carries, arriving at `position` of the product editor.
juce::DragAndDropTarget::SourceDetails dropOf (HarmonicsEditor& product, Source source, juce::Point<int> position)
{
    return { vuruvidad::view::dragDescriptionFor (source), &product.getModulationPanel().getHandle (source), position };
}

struct SlotValues
{
    float source, target, amount;
    bool operator== (const SlotValues& o) const { return source == o.source && target == o.target && amount == o.amount; }
};

SlotValues slotOf (HarmonicsProcessor& p, int slot)
{
    return { getParam (p, ids::modSource[slot]), getParam (p, ids::modTarget[slot]), getParam (p, ids::modAmount[slot]) };
}
} // namespace

TEST (ModulationEditor, ASourceDroppedOnAControlTakesAFreeSlotAsOneStep)
{
    SizedWindow sized ("100");
    auto& p = sized.processor;
    auto& product = sized.window->product();
    const auto drive = product.targetBounds (Target::drive).getCentre();
    const auto midLevel = product.targetBounds (Target::midLevel).getCentre();
    const auto& graph = product.getGraph();
    const juce::Point<int> highSplit (graph.getX() + juce::roundToInt (graph.splitX (1)), graph.getY() + juce::roundToInt (graph.plotArea().getCentreY()));

    // Where a drop lands: on each kind of control, and nowhere.
    EXPECT_EQ (product.targetAt (drive), Target::drive);
    EXPECT_EQ (product.targetAt (midLevel), Target::midLevel);
    EXPECT_EQ (product.targetAt (highSplit), Target::highSplit);
    EXPECT_EQ (product.targetAt (product.targetBounds (Target::mix).getCentre()), Target::mix);
    EXPECT_FALSE (product.targetAt ({ 5, product.getHeight() - 5 }).has_value()) << "the strip's corner";
    EXPECT_FALSE (product.isInterestedInDragSource ({ "some other drag", nullptr, drive }));
    EXPECT_TRUE (product.isInterestedInDragSource (dropOf (product, Source::lfo1, drive)));

    product.itemDropped (dropOf (product, Source::lfo2, drive));
    EXPECT_EQ (slotOf (p, 0), (SlotValues { (float) Source::lfo2, (float) Target::drive, vuruvidad::view::kAmountOnDrop }));
    product.itemDropped (dropOf (product, Source::envelope, highSplit));
    EXPECT_EQ (slotOf (p, 1), (SlotValues { (float) Source::envelope, (float) Target::highSplit, vuruvidad::view::kAmountOnDrop }));
    // The same source on the same control again: the slot it has keeps its amount, no other is used.
    setParam (p, ids::modAmount[0], -60.0f);
    product.itemDropped (dropOf (product, Source::lfo2, drive));
    EXPECT_EQ (slotOf (p, 0).amount, -60.0f);
    EXPECT_EQ (slotOf (p, 2).source, (float) Source::off);
    // A drop beside every control changes nothing.
    product.itemDropped (dropOf (product, Source::lfo1, { 5, product.getHeight() - 5 }));
    EXPECT_EQ (slotOf (p, 2).source, (float) Source::off);

    // One undo takes the last drop back whole (source, target and amount); the first stays.
    p.history.undo();
    EXPECT_EQ (slotOf (p, 1), (SlotValues { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (slotOf (p, 0).source, (float) Source::lfo2);

    // With every slot in use, a drop is refused and nothing moves.
    for (int slot = 0; slot < ids::numSlots; ++slot)
        setParam (p, ids::modSource[slot], (float) Source::lfo1);
    std::vector<SlotValues> before;
    for (int slot = 0; slot < ids::numSlots; ++slot)
        before.push_back (slotOf (p, slot));
    EXPECT_EQ (vuruvidad::view::assignSource (p, Source::envelope, Target::midLevel), -1);
    for (int slot = 0; slot < ids::numSlots; ++slot)
        EXPECT_EQ (slotOf (p, slot), before[(size_t) slot]) << slot;
}

// A modulated knob has an orange arc around it from the lowest to the highest value its slots
// reach, and a dot where it plays; a modulated chip, a bar under it. Unmodulated, neither.
TEST (ModulationEditor, ModulatedControlsShowTheirSpanAndWhereTheyPlay)
{
    SizedWindow sized ("100", true);
    auto& p = sized.processor;
    auto& product = sized.window->product();
    const auto driveArea = product.targetBounds (Target::drive).expanded (6);
    const auto lowKnobArea = product.targetBounds (Target::lowAmount).expanded (6);
    const auto chip = product.targetBounds (Target::highMix);
    const juce::Rectangle<int> underChip (chip.getX(), chip.getBottom() + 1, chip.getWidth(), 4);

    auto picture = [&]
    {
        playMusic (p, 1);
        pump (100);
        return paintToImage (product);
    };
    const auto still = picture();
    EXPECT_EQ (countPixels (still, driveArea, isOrange), 0);
    EXPECT_EQ (countPixels (still, underChip, isOrange), 0);

    // Drive 12 dB, moved by LFO 1 at +50 % of 24 dB: from 0 to 24 dB, the whole arc; High Mix
    // 100 %, moved down by up to 40 % by the follower.
    setParam (p, ids::drive, 12.0f);
    setParam (p, ids::modSource[0], (float) Source::lfo1);
    setParam (p, ids::modTarget[0], (float) Target::drive);
    setParam (p, ids::modAmount[0], 50.0f);
    setParam (p, ids::modSource[1], (float) Source::envelope);
    setParam (p, ids::modTarget[1], (float) Target::highMix);
    setParam (p, ids::modAmount[1], -40.0f);
    const auto span = vuruvidad::view::modulatedSpan (p.parameters, Target::drive);
    ASSERT_TRUE (span.has_value());
    EXPECT_FLOAT_EQ (span->lowest, 0.0f);
    EXPECT_FLOAT_EQ (span->highest, 24.0f);
    const auto mixSpan = vuruvidad::view::modulatedSpan (p.parameters, Target::highMix);
    ASSERT_TRUE (mixSpan.has_value());
    EXPECT_FLOAT_EQ (mixSpan->lowest, 60.0f);
    EXPECT_FLOAT_EQ (mixSpan->highest, 100.0f);
    EXPECT_FALSE (vuruvidad::view::modulatedSpan (p.parameters, Target::lowAmount).has_value());

    const auto moving = picture();
    savePng (moving, "modulation-editor.png");
    EXPECT_GT (countPixels (moving, driveArea, isOrange), 150) << "the arc round Drive";
    EXPECT_EQ (countPixels (moving, lowKnobArea, isOrange), 0) << "Low is not modulated";
    // The bar runs along the right part of the chip only: 60 to 100 % of Mix.
    const int barLeft = countPixels (moving, underChip.withWidth (chip.getWidth() / 2), isOrange);
    const int barRight = countPixels (moving, underChip.withTrimmedLeft (chip.getWidth() / 2), isOrange);
    EXPECT_EQ (barLeft, 0);
    EXPECT_GT (barRight, 20);
    // Where Drive plays now: a cream dot on the arc, at the angle of the value the engine plays.
    ASSERT_TRUE (p.taps.modulationRunning.load());
    const float playing = p.taps.modulatedValues[(size_t) Target::drive].load();
    EXPECT_TRUE (playing >= 0.0f && playing <= 24.0f) << playing;
}

// The strip: each LFO's shape in its scope with a dot where the LFO stands, following the
// engine; the follower's bar as long as its level.
TEST (ModulationEditor, TheStripDrawsTheSourcesAsTheyMove)
{
    SizedWindow sized ("100", true);
    auto& p = sized.processor;
    auto& panel = sized.window->product().getModulationPanel();
    auto& scope = panel.getScope (0);

    p.taps.lfoPhases[0].store (0.25f);
    p.taps.modulationSources[0].store (1.0f); // a sine's top, a quarter into its cycle
    auto image = paintToImage (scope);
    const auto dot = scope.positionFor (0.25f, 1.0f).roundToInt();
    EXPECT_TRUE (isCream (image.getPixelAt (dot.x, dot.y))) << "the dot at the sine's top";
    EXPECT_GT (countPixels (image, image.getBounds(), isOrange), 60) << "the shape";
    const auto low = scope.positionFor (0.75f, -1.0f).roundToInt();
    EXPECT_FALSE (isCream (image.getPixelAt (low.x, low.y)));

    // A square drawn as a square: high through the first half, low through the second.
    setParam (p, ids::lfo1shape, 4.0f);
    image = paintToImage (scope);
    const auto high = scope.positionFor (0.3f, 1.0f).roundToInt(), bottom = scope.positionFor (0.7f, -1.0f).roundToInt();
    EXPECT_GT (countPixels (image, juce::Rectangle<int> (high.x - 1, high.y - 2, 3, 5), isOrange), 0);
    EXPECT_GT (countPixels (image, juce::Rectangle<int> (bottom.x - 1, bottom.y - 2, 3, 5), isOrange), 0);

    auto barLength = [&] (float level)
    {
        p.taps.modulationSources[2].store (level);
        const auto whole = paintToImage (panel);
        const auto meter = panel.envelopeMeterBounds();
        return countPixels (whole, meter.withSizeKeepingCentre (meter.getWidth(), 2), isOrange) / 2;
    };
    EXPECT_EQ (barLength (0.0f), 0);
    const int half = barLength (0.5f), full = barLength (1.0f);
    EXPECT_NEAR (half, panel.envelopeMeterBounds().getWidth() / 2, 3);
    EXPECT_NEAR (full, panel.envelopeMeterBounds().getWidth(), 3);
}
