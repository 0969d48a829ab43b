// The preset bar in the header: its menu, arrows, name entry and marker.
#include "ProductWindow.h"

#include "framework/Fonts.h"

using namespace gui_testing;
using namespace product_testing;

namespace
{
using vuruvidad::view::PresetBar;

struct MenuEntry
{
    juce::String text;
    bool enabled, header;
};

std::vector<MenuEntry> menuEntries (PresetBar& bar)
{
    std::vector<MenuEntry> entries;
    auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            entries.push_back ({ item.text, item.isEnabled, item.isSectionHeader });
    }
    return entries;
}

void type (PresetBar& bar, const juce::String& name, int key)
{
    bar.getNameEditor().setText (name, false);
    bar.getNameEditor().keyPressed (juce::KeyPress (key));
    pump(); // the text editor reports Return and Escape through its message queue
}

} // namespace

// The bar sits in the header's free space, clear of every other widget, and shows the loaded
// preset's name, with an orange marker only while the settings differ; at 100 % and 200 %.
TEST (PresetBar, SitsInTheHeaderAndPaintsAtEverySize)
{
    for (const char* size : { "100", "200" })
    {
        SCOPED_TRACE (size);
        HarmonicsProcessor p;
        TempFolder temp;
        p.presets.setLibraryFolder (temp.file ("Presets"));
        temp.file ("size.txt").replaceWithText (size);
        Window w (p, temp.file ("size.txt"));
        auto& product = w.product();
        auto& e = product.getGenericEditor();
        auto& bar = product.getPresetBar();

        // The oversampling first, right after the latency readout, then the bar.
        const auto area = bar.getBounds();
        const auto header = e.headerSpace();
        const auto oversampling = product.getOversamplingButton().getBounds();
        EXPECT_EQ (oversampling.withWidth (header.getWidth()), header);
        EXPECT_EQ (area.getX(), oversampling.getRight() + 8);
        EXPECT_EQ (area.getRight(), header.getRight());
        EXPECT_EQ (area.getY(), e.powerButton->getY());
        EXPECT_EQ (area.getHeight(), e.powerButton->getHeight());
        EXPECT_GE (area.getWidth(), 220);
        EXPECT_EQ (area.getRight() + 12, e.powerButton->getX());
        // Past the widest latency readout beside the title.
        const int readoutLeft = vx::Editor::kLeftPanel + juce::roundToInt (vx::stringWidth (vx::font (22.0f, true), e.title)) + 22;
        EXPECT_GT (area.getX(), readoutLeft + juce::roundToInt (vx::stringWidth (vx::font (vx::kSmallestText), "LATENCY 8.8 ms")));
        for (auto* child : e.getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_FALSE (child->getBounds().intersects (area)) << child->getName() << " " << child->getBounds().toString();
            }
        }
        for (auto* child : product.getChildren())
        {
            if (child != &bar && child != &e && child->isVisible() && child->getWidth() < product.getWidth())
            {
                EXPECT_FALSE (child->getBounds().intersects (area));
            }
        }

        auto barPixels = [&]
        {
            pump (150); // the editor's timers show the new settings
            const auto image = w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f);
            return std::pair { image, w.scaled().getLocalArea (&bar, bar.getLocalBounds()) };
        };

        p.presets.apply (p.presets.factoryBank()[1]);
        auto [clean, onScreen] = barPixels();
        EXPECT_EQ (bar.getShownName(), "Bus Glue");
        EXPECT_FALSE (bar.showsModified());
        EXPECT_EQ (bar.getTooltip(), "Bus Glue\n" + p.presets.factoryBank()[1].description);
        EXPECT_NEAR (onScreen.getWidth(), area.getWidth() * juce::String (size).getIntValue() / 100, 2);
        EXPECT_GT (countPixels (clean, onScreen, isCream), 20);
        EXPECT_EQ (countPixels (clean, onScreen, isOrange), 0);

        testing_support::setParam (p, "drive", 11.0f);
        auto [modified, sameArea] = barPixels();
        EXPECT_TRUE (bar.showsModified());
        EXPECT_GT (countPixels (modified, sameArea, isOrange), 6);
        savePng (modified.getClippedImage (sameArea.expanded (8).getIntersection (modified.getBounds())),
                 juce::String ("preset-bar-") + size + ".png");
        savePng (modified, juce::String ("vuruvidad-presets-") + size + ".png");
    }
}

// The menu: factory presets, the user's, then Save As, Rename, Delete and Reset; Rename and
// Delete only for a user preset. Previous and next wrap through both lists.
TEST (PresetBar, MenuAndArrowsWrap)
{
    HarmonicsProcessor p;
    TempFolder temp;
    p.presets.setLibraryFolder (temp.file ("Presets"));
    ASSERT_TRUE (p.presets.library().save ("Zed", vuruvidad::currentValues (p.parameters)).ok());
    Window w (p, temp.file ("size.txt"));
    auto& bar = w.product().getPresetBar();
    const auto& bank = p.presets.factoryBank();

    auto entries = menuEntries (bar);
    std::vector<juce::String> expected { "Factory" };
    for (const auto& preset : bank)
        expected.push_back (preset.name);
    const auto dots = juce::String::fromUTF8 ("\xe2\x80\xa6");
    for (const auto& text : { juce::String ("User"), juce::String ("Zed"), "Save As" + dots, "Rename" + dots,
                              juce::String ("Delete"), juce::String ("Reset to Default") })
        expected.push_back (text);
    std::vector<juce::String> texts;
    for (const auto& entry : entries)
        texts.push_back (entry.text);
    EXPECT_EQ (texts, expected);
    EXPECT_TRUE (entries.front().header);
    EXPECT_FALSE (entries[entries.size() - 3].enabled); // Rename: a factory preset is loaded
    EXPECT_FALSE (entries[entries.size() - 2].enabled); // Delete

    // The arrows, clicked: back from "Default" wraps to the last user preset, and on again.
    bar.mouseDown (pressAt (bar, bar.previousArrowArea().getCentre()));
    EXPECT_EQ (bar.getShownName(), "Zed");
    entries = menuEntries (bar);
    EXPECT_TRUE (entries[entries.size() - 3].enabled);
    EXPECT_TRUE (entries[entries.size() - 2].enabled);
    bar.mouseDown (pressAt (bar, bar.nextArrowArea().getCentre()));
    EXPECT_EQ (bar.getShownName(), "Default");
    bar.step (1);
    EXPECT_EQ (bar.getShownName(), bank[1].name);
    for (size_t i = 2; i < bank.size(); ++i)
        bar.step (1);
    EXPECT_EQ (bar.getShownName(), bank.back().name);
    bar.step (1);
    EXPECT_EQ (bar.getShownName(), "Zed");

    // A menu choice loads the preset as the host would record it; Reset brings the defaults.
    bar.menuItemChosen (PresetBar::kFirstFactoryItem + 6);
    EXPECT_EQ (bar.getShownName(), bank[6].name);
    testing_support::setParam (p, "mix", 55.0f);
    bar.refresh();
    EXPECT_TRUE (bar.showsModified());
    bar.menuItemChosen (PresetBar::kFirstFactoryItem + 6);
    EXPECT_FALSE (bar.showsModified()); // reloading clears the marker
    bar.menuItemChosen (PresetBar::kResetItem);
    EXPECT_EQ (bar.getShownName(), "Default");
    EXPECT_EQ (vuruvidad::currentValues (p.parameters), vuruvidad::defaultValues (p.parameters));
}

// Save As, Rename and Delete through the bar; Escape cancels a name; a folder that cannot be
// made is reported in the bar.
TEST (PresetBar, SaveRenameDeleteAndProblems)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto folder = temp.file ("Presets");
    p.presets.setLibraryFolder (folder);
    Window w (p, temp.file ("size.txt"));
    auto& bar = w.product().getPresetBar();
    testing_support::setParam (p, "drive", 7.5f);

    bar.menuItemChosen (PresetBar::kSaveAsItem);
    ASSERT_TRUE (bar.isEnteringName());
    type (bar, "Keep Me", juce::KeyPress::escapeKey);
    EXPECT_FALSE (bar.isEnteringName());
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (bar.getShownName(), "Default");

    bar.menuItemChosen (PresetBar::kSaveAsItem);
    type (bar, "Bus Glue", juce::KeyPress::returnKey);
    EXPECT_TRUE (bar.getMessage().contains ("is a factory preset")) << bar.getMessage();
    EXPECT_FALSE (folder.exists());

    bar.menuItemChosen (PresetBar::kSaveAsItem);
    type (bar, "Warm/Bus", juce::KeyPress::returnKey);
    EXPECT_FALSE (bar.isEnteringName());
    const auto saved = folder.getChildFile ("Warm_Bus.vxpreset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Warm/Bus");
    EXPECT_FALSE (bar.showsModified());

    bar.menuItemChosen (PresetBar::kRenameItem);
    type (bar, "Warmer", juce::KeyPress::returnKey);
    EXPECT_FALSE (saved.exists());
    EXPECT_TRUE (folder.getChildFile ("Warmer.vxpreset").existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Warmer");

    juce::String asked;
    bar.confirm = [&asked] (const juce::String& question, std::function<void()> yes) { asked = question; yes(); };
    bar.menuItemChosen (PresetBar::kDeleteItem);
    EXPECT_TRUE (asked.contains ("Warmer"));
    EXPECT_FALSE (folder.getChildFile ("Warmer.vxpreset").exists());
    EXPECT_EQ (bar.getShownName(), "Default");
    EXPECT_TRUE (bar.showsModified()); // the settings stayed; they are not the defaults
    EXPECT_FLOAT_EQ (testing_support::getParam (p, "drive"), 7.5f);

    // A file where the folder should be: the save fails, and the bar says so in orange.
    temp.file ("blocked").replaceWithText ("x");
    p.presets.setLibraryFolder (temp.file ("blocked").getChildFile ("Presets"));
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    type (bar, "Nowhere", juce::KeyPress::returnKey);
    EXPECT_TRUE (bar.getMessage().startsWith ("Cannot create the preset folder")) << bar.getMessage();
    const auto image = paintToImage (bar);
    EXPECT_GT (countPixels (image, image.getBounds(), isOrange), 20);
    savePng (image, "preset-bar-problem.png");
}

// What typing needs in an embedded editor, where the host's window system decides who has the
// keyboard: no button takes it (a pop-up menu closing would hand it to the first one), keys that
// reach the window while a field is open go into the field, the field opens showing the loaded
// preset's name, and a click on the bar's arrows ends the entry before the next preset loads.
TEST (PresetBar, NameEntryAndTypingInAnEmbeddedWindow)
{
    HarmonicsProcessor p;
    TempFolder temp;
    p.presets.setLibraryFolder (temp.file ("Presets"));
    Window w (p, temp.file ("size.txt"));
    auto& bar = w.product().getPresetBar();

    std::function<int (juce::Component&)> buttonsWantingKeys = [&buttonsWantingKeys] (juce::Component& c)
    {
        int n = dynamic_cast<juce::Button*> (&c) != nullptr && c.getWantsKeyboardFocus() ? 1 : 0;
        for (auto* child : c.getChildren())
            n += buttonsWantingKeys (*child);
        return n;
    };
    EXPECT_EQ (buttonsWantingKeys (w.scaled()), 0);

    // Keys with no open field are left to the host.
    EXPECT_FALSE (w.scaled().keyPressed (juce::KeyPress ('x', {}, 'x')));

    bar.step (1);
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    ASSERT_TRUE (bar.isEnteringName());
    EXPECT_EQ (bar.getNameEditor().getText(), "Bus Glue");
    bar.getNameEditor().setText ({}, false);
    for (auto c : juce::String ("Mine"))
        EXPECT_TRUE (w.scaled().keyPressed (juce::KeyPress ((int) c, {}, c)));
    EXPECT_EQ (bar.getNameEditor().getText(), "Mine");
    EXPECT_TRUE (w.scaled().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pump();
    EXPECT_FALSE (bar.isEnteringName());
    EXPECT_EQ (bar.getShownName(), "Mine");

    // An arrow clicked during an entry ends it, and the next entry shows what is loaded then.
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    ASSERT_TRUE (bar.isEnteringName());
    bar.mouseDown (pressAt (bar, bar.nextArrowArea().getCentre()));
    EXPECT_FALSE (bar.isEnteringName());
    const auto loaded = bar.getShownName();
    EXPECT_NE (loaded, "Mine");
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    EXPECT_EQ (bar.getNameEditor().getText(), loaded);
    // Its selection stands out: dark text on the accent.
    EXPECT_GT (bar.getNameEditor().findColour (juce::TextEditor::highlightColourId).getAlpha(), 0xA0);
}
