// The comparison and history controls after BYPASS.
#include "ProductWindow.h"

using namespace gui_testing;
using namespace product_testing;

// A/B and undo sit in the header's free end after BYPASS, above the meters, at every size; the
// buttons switch and copy the slots and undo and redo, and so do Ctrl+Z and Ctrl+Shift+Z
// reaching the window.
TEST (HistoryBar, SitsAfterBypassAndWorksByClickAndKey)
{
    auto isCyan = [] (juce::Colour c) { return c.getGreen() > 200 && c.getBlue() > 180 && c.getRed() < 80; };
    for (const char* size : { "75", "100", "200" })
    {
        SCOPED_TRACE (size);
        SizedWindow sized (size);
        auto& p = sized.processor;
        auto& w = *sized.window;
        auto& product = w.product();
        auto& e = product.getGenericEditor();
        auto& bar = product.getHistoryBar();

        const auto area = bar.getBounds();
        EXPECT_EQ (area.getY(), e.powerButton->getY());
        EXPECT_EQ (area.getHeight(), e.powerButton->getHeight());
        EXPECT_GE (area.getX(), e.powerButton->getRight() + 12);
        EXPECT_LE (area.getRight(), e.getWidth() - 12);
        for (const auto& meter : e.meters)
        {
            EXPECT_LE (area.getBottom(), meter.bounds.getY() - 18) << meter.label; // above the readouts
        }
        EXPECT_LE (area.getBottom(), e.meters[0].bounds.getY() - 18);
        for (auto* child : e.getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_FALSE (child->getBounds().intersects (area)) << child->getBounds().toString();
            }
        }
        for (auto* child : product.getChildren())
        {
            if (child != &bar && child != &e && child->isVisible() && child->getWidth() < product.getWidth())
            {
                EXPECT_FALSE (child->getBounds().intersects (area));
            }
        }

        pump (100);
        auto image = w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f);
        const auto onScreen = w.scaled().getLocalArea (&bar, bar.getLocalBounds());
        const auto slotA = w.scaled().getLocalArea (&bar.getSlotButton (0), bar.getSlotButton (0).getLocalBounds());
        EXPECT_GT (countPixels (image, slotA, isCyan), slotA.getWidth() * slotA.getHeight() / 2); // A plays
        // The labels and arrows: light pixels beside the lit slot.
        EXPECT_GT (countPixels (image, onScreen, [] (juce::Colour c) { return c.getBrightness() > 0.45f && c.getSaturation() < 0.3f; }), 20);
        if (juce::String (size) == "200")
            savePng (image.getClippedImage (onScreen.expanded (8).getIntersection (image.getBounds())), "history-bar-200.png");
        EXPECT_FALSE (bar.getUndoButton().isEnabled());

        // B, a change there, the copy back, then undo by key.
        click (bar.getSlotButton (1));
        EXPECT_EQ (p.comparison.active(), vuruvidad::Comparison::B);
        EXPECT_TRUE (bar.getSlotButton (1).getToggleState());
        EXPECT_EQ (bar.getCopyButton().getButtonText(), juce::String::fromUTF8 ("B\xe2\x86\x92" "A"));
        auto* drive = p.parameters.getParameter ("drive");
        drive->beginChangeGesture();
        drive->setValueNotifyingHost (0.5f);
        drive->endChangeGesture();
        EXPECT_TRUE (bar.getUndoButton().isEnabled());
        click (bar.getCopyButton());
        click (bar.getSlotButton (0));
        EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);

        auto& window = w.scaled();
        const auto command = juce::ModifierKeys::commandModifier;
        EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', command, 0))); // the switch back to A
        EXPECT_EQ (p.comparison.active(), vuruvidad::Comparison::B);
        EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', command, 0))); // the drive change
        EXPECT_FLOAT_EQ (drive->getValue(), 0.0f);
        EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);
        click (bar.getUndoButton());
        EXPECT_FLOAT_EQ (drive->getValue(), 0.0f);
        click (bar.getRedoButton());
        EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);
        EXPECT_FALSE (window.keyPressed (juce::KeyPress ('z', 0, 0))); // a plain z is not ours
    }
}
