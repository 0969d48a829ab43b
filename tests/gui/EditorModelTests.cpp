// The generic editor's layout language, grid, pixel layout and interaction, on a parameter
// tree made here.
#include "GuiTestSupport.h"
#include "framework/WheelGesture.h"

#include "plugin/editor/HarmonicsEditor.h"
#include "framework/ScaledEditor.h"

using namespace gui_testing;

namespace
{
// Returns the cell origins in control order. They count from the corner of the knob area, not of
// the editor: the first cell is 0, 0 here, while the product editor shows it at 190, 48.
std::vector<juce::Point<int>> cellPlaces (const vx::Editor& e)
{
    std::vector<juce::Point<int>> places;
    for (auto* c : e.controls)
        places.push_back ({ c->x, c->y });
    return places;
}
} // namespace

// Each case builds an editor from a token list and checks the whole grid that comes out. Tokens
// that make no control ("!power", "#A", "_") have no entry in the expected places, though "_"
// still uses up a column.
TEST (EditorGrid, LayoutTable)
{
    struct Case
    {
        const char* what;
        juce::StringArray layout;
        int columns, width, height;
        std::vector<juce::Point<int>> places;
        // Heading title and its y, on the same scale as the cell places.
        std::vector<std::pair<juce::String, int>> sections;
        // Index of the first and last control in each bracketed group, both inclusive, so a group
        // of one is 0, 0.
        std::vector<std::pair<int, int>> groups;
    };
    // The sizes follow a pattern. Width is 260 plus 104 per column: 6 columns give 884. A plain
    // row takes 126, a fader row 210, a heading 30 with 10 more above it when it closes a row: 126
    // + 10 = 136, and its cells start at 166. Height is the last row's y plus 182, but at least
    // 220: 166 + 182 = 348, while a single row's 182 becomes 220. The group over two rows adds 7
    // to the 308 of the ungrouped one.
    const std::vector<Case> cases {
        { "product layout", { "!power", "a", "b>bandon", "c>bandon", "d>bandon", "onoff", "e" }, 6, 884, 220,
          { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 }, { 416, 0 }, { 520, 0 } }, {}, {} },
        { "empty", {}, 1, 364, 220, {}, {}, {} },
        { "eight cells wrap", { "a", "b", "c", "d", "e", "f", "g", "h" }, 7, 988, 308,
          { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 }, { 416, 0 }, { 520, 0 }, { 624, 0 }, { 0, 126 } }, {}, {} },
        { "heading at the top", { "#A", "a" }, 1, 364, 220, { { 0, 30 } }, { { "A", 0 } }, {} },
        { "heading closes a row", { "a", "#B", "b" }, 2, 468, 348, { { 0, 0 }, { 0, 166 } }, { { "B", 136 } }, {} },
        { "group of two", { "[a", "b]" }, 2, 468, 220, { { 0, 0 }, { 104, 0 } }, {}, { { 0, 1 } } },
        { "group of one", { "[a]" }, 1, 364, 220, { { 0, 0 } }, {}, { { 0, 0 } } },
        { "group over two rows", { "[a", "b", "c", "d", "e", "f", "g", "h]" }, 7, 988, 315,
          { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 }, { 416, 0 }, { 520, 0 }, { 624, 0 }, { 0, 126 } }, {}, { { 0, 7 } } },
        { "fader row", { "b", "|a", "c", "d", "e", "f", "g", "h" }, 7, 988, 392,
          { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 }, { 416, 0 }, { 520, 0 }, { 624, 0 }, { 0, 210 } }, {}, {} },
        { "empty cell", { "_", "a" }, 2, 468, 220, { { 104, 0 } }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (c.layout);
        auto& e = *f.editor;
        EXPECT_EQ (e.columns, c.columns);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (cellPlaces (e), c.places);
        // Stops here on a mismatch, since the loop below indexes both lists by the expected count
        // and would read past the end of a shorter one.
        ASSERT_EQ (e.sections.size(), c.sections.size());
        for (size_t i = 0; i < c.sections.size(); ++i)
        {
            EXPECT_EQ (e.sections[i].title, c.sections[i].first);
            EXPECT_EQ (e.sections[i].y, c.sections[i].second);
        }
        EXPECT_EQ (e.groups, c.groups);
    }
}

// Each token holds one mark or a pair that could be confused, and controls are then looked up by
// token position. That works because all nine tokens make a control, even the reset button and
// "_x".
TEST (EditorGrid, TokenMarks)
{
    EditorFixture f ({ "[a", "*Reset:a", "b]", "?|c", "_x", "=onoff", "~onoff", "|d", "?e" });
    auto& e = *f.editor;
    ASSERT_EQ (e.controls.size(), 9);

    // A reset button inside brackets does not join the group.
    EXPECT_TRUE (e.controls[0]->grouped);
    EXPECT_FALSE (e.controls[1]->grouped);
    EXPECT_TRUE (e.controls[2]->grouped);
    // The range still runs from 0 to 2 and so spans the reset button at 1. Membership has to be
    // read from the control's grouped flag, not from the range alone.
    EXPECT_EQ (e.groups, (std::vector<std::pair<int, int>> { { 0, 2 } }));

    // Only the first prefix counts: "?|c" names the parameter "|c", which does not exist.
    EXPECT_EQ (e.controls[3]->paramID, "|c");
    EXPECT_EQ (e.controls[3]->slider, nullptr);
    EXPECT_EQ (e.controls[4]->paramID, "_x"); // "_x" is a cell, not an empty one
    EXPECT_NE (e.controls[5]->combo, nullptr);
    EXPECT_NE (e.controls[6]->button, nullptr);
    // A fader cell is 206 high; the row pitch of 210 in the layout table leaves 4 below it.
    EXPECT_EQ (e.controls[7]->height, 206);
    EXPECT_EQ (e.controls[7]->slider->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_TRUE (e.controls[8]->dimmed);

    // Unknown IDs leave empty cells, not crashes, and draw.
    EditorFixture unknown ({ "!nope", "zzz", "a>nothing", "~missing" });
    EXPECT_EQ (unknown.editor->powerButton, nullptr);
    // Three, because "!nope" never takes a cell. The other tokens keep theirs, so a wrong ID
    // doesn't shift its neighbours.
    EXPECT_EQ (unknown.editor->controls.size(), 3);
    // The knob's own parameter exists and only the one after ">" is missing: the cell stays,
    // without a toggle.
    EXPECT_FALSE (unknown.editor->controls[1]->hasToggle);
    EXPECT_TRUE (paintToImage (*unknown.editor).isValid());
}

TEST (EditorGrid, CellWidgetsByKind)
{
    EditorFixture f ({ "onoff", "~onoff", "=onoff", "abc", "~abc", "~drive3", "a>bandon", "b>level", "c>onoff", "*Both:a, b", "*Nothing" });
    auto& e = *f.editor;
    auto& p = f.processor;

    EXPECT_EQ (e.controls[0]->button->getButtonText(), "Off");
    EXPECT_FALSE (e.controls[0]->button->getToggleState());
    EXPECT_TRUE (e.controls[1]->button->getToggleState()); // "~": lit on the first choice
    ASSERT_NE (e.controls[2]->combo, nullptr);
    EXPECT_EQ (e.controls[2]->combo->getItemText (0), "Off");
    // Item IDs are the choice index plus one, because JUCE's ComboBox reserves ID 0 for no
    // selection.
    EXPECT_EQ (e.controls[2]->combo->getItemId (1), 2);
    EXPECT_NE (e.controls[3]->combo, nullptr); // three choices without "~"

    // Cycling buttons: 0, 1, 2 without an "Off" choice; 0, 2, 1 with one, index 2 in orange.
    auto& letters = *e.controls[4]->button;
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i)
    {
        // The parameter starts at 0, so the first click already gives 1 and the third wraps back
        // to 0.
        click (letters);
        seen.push_back (p.get ("abc"));
    }
    EXPECT_EQ (seen, (std::vector<float> { 1, 2, 0 }));

    auto& drive = *e.controls[5]->button;
    EXPECT_EQ (drive.getButtonText(), "Off");
    EXPECT_FALSE (drive.getToggleState());
    click (drive);
    EXPECT_EQ (p.get ("drive3"), 2.0f);
    EXPECT_EQ (drive.getButtonText(), "Hard");
    EXPECT_TRUE (drive.getToggleState());
    EXPECT_EQ (drive.findColour (juce::TextButton::buttonOnColourId), vx::kOrange);
    click (drive);
    EXPECT_EQ (p.get ("drive3"), 1.0f);
    EXPECT_EQ (drive.findColour (juce::TextButton::buttonOnColourId), vx::kCyan);
    click (drive);
    EXPECT_EQ (p.get ("drive3"), 0.0f);

    // Band toggles: "OFF" on a dark button; a toggle that is not a choice reads "BYPASS"; any
    // other choice reads its second choice in capitals, on the blue button.
    EXPECT_EQ (e.controls[6]->toggleOnText, "OFF");
    EXPECT_EQ (e.controls[6]->button->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xFF3A4050u));
    EXPECT_EQ (e.controls[7]->toggleOnText, "BYPASS");
    EXPECT_EQ (e.controls[8]->toggleOnText, "ON");
    EXPECT_EQ (e.controls[8]->button->findColour (juce::TextButton::buttonOnColourId), vx::kBlue);
    // The knob has no text box of its own because the band button below it shows the value.
    EXPECT_EQ (e.controls[6]->slider->getTextBoxPosition(), juce::Slider::NoTextBox);

    // Reset buttons reset what they name, with one gesture each, and skip the rest.
    p.set ("a", 9.0f);
    p.set ("b", 1.0f);
    // Listens to "a" alone and is made after the values are set, so it counts just what the reset
    // click does.
    GestureCounter gestures (*p.tree.getParameter ("a"));
    click (*e.controls[9]->button);
    EXPECT_FLOAT_EQ (p.get ("a"), 5.0f);
    EXPECT_FLOAT_EQ (p.get ("b"), 5.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    p.set ("a", 2.0f);
    // Without a colon the whole text is the caption and the list of targets is empty, so "a" stays
    // at 2 instead of going back to its default of 5.
    click (*e.controls[10]->button);
    EXPECT_FLOAT_EQ (p.get ("a"), 2.0f);
    EXPECT_EQ (e.controls[10]->button->getButtonText(), "Nothing");
}

TEST (EditorInteraction, TwoStateClickIsOneGesture)
{
    EditorFixture f ({ "!power", "onoff" });
    auto& p = f.processor;
    auto& button = *f.editor->controls[0]->button;
    GestureCounter gestures (*p.tree.getParameter ("onoff"));

    click (button);
    EXPECT_EQ (p.get ("onoff"), 1.0f);
    EXPECT_EQ (button.getButtonText(), "On");
    EXPECT_TRUE (button.getToggleState());
    click (button);
    EXPECT_EQ (p.get ("onoff"), 0.0f);
    // One gesture per click: an unbalanced begin or end would leave a host recording automation on
    // a parameter nobody is touching.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_EQ (gestures.changes, 2);

    auto& power = *f.editor->powerButton;
    EXPECT_EQ (power.getButtonText(), "BYPASS");
    EXPECT_TRUE (power.getProperties().contains ("vxFlat"));
    click (power);
    EXPECT_EQ (p.get ("power"), 1.0f);
    EXPECT_TRUE (power.getToggleState());
}

// A knob's wheel keeps JUCE's step (15 % of the travel per wheel unit) and takes a run of notches
// as one gesture, ended once the wheel rests.
TEST (EditorInteraction, KnobWheelRunIsOneGesture)
{
    EditorFixture f ({ "a" });
    auto& p = f.processor;
    auto& knob = *f.editor->controls[0]->slider;
    GestureCounter gestures (*p.tree.getParameter ("a"));
    juce::MouseWheelDetails notch {};
    // About 0.195 of a wheel unit, so each notch moves the knob by 10 * 0.15 * 0.195 = 0.29 and
    // five of them take it from 5 to about 6.46.
    notch.deltaY = 50.0f / 256.0f;
    const auto at = knob.getLocalBounds().getCentre();
    for (int n = 0; n < 5; ++n)
        knob.mouseWheelMove (pressAt (knob, at), notch);
    EXPECT_NEAR (p.get ("a"), 5.0f + 5 * 10.0f * 0.15f * notch.deltaY, 0.11f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0);
    // The gesture ends on a timer, so the message loop has to run past the rest time; the extra
    // 150 ms is slack for a late timer.
    pump (vx::WheelGesture::kRestMs + 150);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changes, 5);
}

// Two kinds of faded knob are woken through the editor's own mouseDown: one faded by its band
// toggle, which changes a parameter, and one dimmed by "?", which changes only how it looks.
TEST (EditorInteraction, BandToggleAndDimmedKnobs)
{
    EditorFixture f ({ "a>bandon", "?b" });
    auto& e = *f.editor;
    auto& p = f.processor;
    auto& band = *e.controls[0];

    // At 0 the button shows the knob's value and is unlit; at 1 it reads "OFF" and fades the knob.
    // The parameter therefore works the opposite way round from what its ID suggests.
    EXPECT_EQ (band.button->getButtonText(), "5.0");
    EXPECT_FALSE (band.button->getToggleState());
    click (*band.button);
    EXPECT_EQ (p.get ("bandon"), 1.0f);
    EXPECT_EQ (band.button->getButtonText(), "OFF");
    EXPECT_NEAR (band.slider->getAlpha(), 0.35f, 0.005f); // alpha is stored in 8 bits
    // A faded knob must let clicks through, or the press would turn it instead of reaching the
    // editor, which does the waking.
    EXPECT_FALSE (takesClicks (*band.slider));

    // A press on the faded knob switches the band back on, as one gesture.
    GestureCounter gestures (*p.tree.getParameter ("bandon"));
    // getBounds is in the editor's coordinates, as the press goes to the editor; the wheel test
    // uses getLocalBounds because it sends its events to the knob itself.
    e.mouseDown (pressAt (e, band.slider->getBounds().getCentre()));
    pump();
    EXPECT_EQ (p.get ("bandon"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_FLOAT_EQ (band.slider->getAlpha(), 1.0f);
    EXPECT_TRUE (takesClicks (*band.slider));
    // The button follows the knob's value text.
    band.slider->setValue (7.3);
    pump();
    EXPECT_EQ (band.button->getButtonText(), "7.3");

    // A dimmed knob wakes on the first press and does nothing else.
    auto& dim = *e.controls[1];
    EXPECT_TRUE (dim.dimmed);
    EXPECT_NEAR (dim.slider->getAlpha(), 0.38f, 0.005f);
    EXPECT_NEAR (dim.label.getAlpha(), 0.55f, 0.005f);
    const float before = p.get ("b");
    e.mouseDown (pressAt (e, dim.slider->getBounds().getCentre()));
    // Checked without pumping: the knob wakes inside mouseDown.
    EXPECT_FALSE (dim.dimmed);
    EXPECT_FLOAT_EQ (dim.slider->getAlpha(), 1.0f);
    EXPECT_TRUE (takesClicks (*dim.slider));
    EXPECT_EQ (p.get ("b"), before);

    // A press on the background does nothing.
    e.mouseDown (pressAt (e, { 5, 5 }));
    EXPECT_EQ (p.get ("bandon"), 0.0f);
}

// A reading above the level is taken at once; a lower one moves the level a fifth of the way
// towards it. Readings below zero count as zero.
TEST (EditorInteraction, MeterBallistics)
{
    std::vector<float> values { 30, 0, 0, 0, -5, 10, 40 };
    size_t next = 0;
    // Hands out one reading per call and repeats the last one when they run out, so an extra call
    // can't read past the end.
    EditorFixture f ({ "a" }, [&] { return values[std::min (next++, values.size() - 1)]; });
    // Keeps real ticks from using up readings between the calls made by hand.
    f.editor->stopTimer();
    std::vector<float> levels;
    for (size_t i = 0; i < values.size(); ++i)
    {
        f.editor->timerCallback();
        levels.push_back (f.editor->meters[0].level);
    }
    // From 30 a reading of 0 gives 0.8 * 30 = 24, then 19.2 and 15.36. The -5 gives 0.8 * 15.36 =
    // 12.288, where an unclamped one would give 11.288. The 10 adds its fifth, 2.0, and 40 is
    // above the level, so it jumps.
    const std::vector<float> expected { 30.0f, 24.0f, 19.2f, 15.36f, 12.288f, 0.8f * 12.288f + 2.0f, 40.0f };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (levels[i], expected[i], 1e-4f) << i;
}

TEST (EditorInteraction, HostAutomationReachesTheWidgets)
{
    EditorFixture f ({ "!power", "onoff", "~drive3", "a>bandon" });
    // Sets the values off the message thread, as a host may. The widgets are only read after the
    // join and a pump, which lets the updates arrive on the message thread.
    std::thread host ([&]
    {
        f.processor.set ("onoff", 1.0f);
        f.processor.set ("drive3", 1.0f);
        f.processor.set ("bandon", 1.0f);
        f.processor.set ("power", 1.0f);
    });
    host.join();
    pump (100);
    EXPECT_EQ (f.editor->controls[0]->button->getButtonText(), "On");
    EXPECT_EQ (f.editor->controls[1]->button->getButtonText(), "Soft");
    EXPECT_EQ (f.editor->controls[2]->button->getButtonText(), "OFF");
    EXPECT_TRUE (f.editor->powerButton->getToggleState());
}

// Pins the product's layout to exact pixels, so a change to the shared grid code that moves
// anything here shows up at once.
TEST (EditorLayout, ProductEditorPixelBounds)
{
    HarmonicsProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> outer (processor.createEditor());
    auto* scaled = dynamic_cast<vx::ScaledEditor*> (outer.get());
    ASSERT_NE (scaled, nullptr);
    auto* product = dynamic_cast<vuruvidad::view::HarmonicsEditor*> (scaled->getContent());
    ASSERT_NE (product, nullptr);
    auto& e = product->getGenericEditor();

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1036, 220));
    // Six columns of 104 make the 624; the meters start 24 to the right of its edge at 814.
    EXPECT_EQ (e.knobArea, juce::Rectangle<int> (190, 48, 624, 164));
    EXPECT_EQ (e.meters[2].bounds, juce::Rectangle<int> (987, 66, 22, 128));
    EXPECT_EQ (e.meters[1].bounds, juce::Rectangle<int> (911, 66, 22, 128));
    EXPECT_EQ (e.meters[0].bounds, juce::Rectangle<int> (838, 66, 22, 128));
    EXPECT_EQ (e.powerButton->getBounds(), juce::Rectangle<int> (708, 11, 98, 24));

    auto cell = [&e] (const char* id) -> vx::Editor::Control&
    {
        for (auto* c : e.controls)
            if (c->paramID == id)
                return *c;
        // The lambda returns a reference, so a wrong ID has no null to return; the exception fails
        // the test instead.
        throw std::runtime_error ("no cell");
    };
    EXPECT_EQ (cell ("drive").label.getBounds(), juce::Rectangle<int> (190, 48, 104, 18));
    EXPECT_EQ (cell ("drive").slider->getBounds(), juce::Rectangle<int> (190, 66, 104, 104));
    // A band cell gives 20 of the knob's 104 height to its button: 66 + 84 = 150 is where the
    // button starts.
    EXPECT_EQ (cell ("low").slider->getBounds(), juce::Rectangle<int> (294, 66, 104, 84));
    EXPECT_EQ (cell ("low").button->getBounds(), juce::Rectangle<int> (308, 150, 76, 20));
    // The fifth column starts at 190 + 4 * 104 = 606; the button is inset by 6 on both sides,
    // which leaves 92.
    EXPECT_EQ (cell ("match").button->getBounds(), juce::Rectangle<int> (612, 104, 92, 28));
    EXPECT_EQ (cell ("match").label.getBounds(), juce::Rectangle<int> (606, 82, 104, 18));

    // The solo toggles sit right of their band captions, 18 x 14 for one character.
    ASSERT_EQ (e.minis.size(), 3u);
    for (auto& m : e.minis)
    {
        EXPECT_EQ (m.button->getWidth(), 18);
        EXPECT_EQ (m.button->getHeight(), 14);
        // Puts the button's right edge at least 4 beyond the caption's, so it covers no more than
        // the last 14 pixels of the caption.
        EXPECT_GE (m.button->getX(), m.control->label.getRight() - 18 + 4);
        // Centres 14 in the caption's height of 18.
        EXPECT_EQ (m.button->getY(), m.control->label.getY() + 2);
    }
    // JUCE expects the processor to hear of this before the editor is destroyed, which happens at
    // the end of the scope, ahead of the processor because outer was declared later.
    processor.editorBeingDeleted (outer.get());
}

TEST (EditorLayout, MiniToggleWidthsAndPlaces)
{
    EditorFixture f ({ "a", "b", "c" });
    auto& e = *f.editor;
    e.addMiniToggle ("a", "onoff", "S");
    e.addMiniToggle ("b", "onoff", "Solo");
    e.addMiniToggle ("c", "onoff", "Solo!");
    e.addMiniToggle ("a", "power", "P");
    e.addMiniToggle ("a", "bandon", "Q");
    e.addMiniToggle ("nope", "onoff", "X");
    e.addMiniToggle ("a", "nothing", "X");
    // Seven calls make five toggles: an unknown cell and an unknown parameter are both skipped
    // without an entry.
    ASSERT_EQ (e.minis.size(), 5u);
    EXPECT_EQ (e.minis[0].button->getWidth(), 18);
    // The widths fit 8 per character with a floor of 18: 4 * 8 = 32 and 5 * 8 = 40.
    EXPECT_EQ (e.minis[1].button->getWidth(), 32);
    EXPECT_EQ (e.minis[2].button->getWidth(), 40);

    const auto label = e.controls[0]->label.getBounds();
    EXPECT_GT (e.minis[0].button->getX(), label.getCentreX());  // first: right of the caption
    EXPECT_LE (e.minis[3].button->getRight(), label.getX() + 14); // second: left of it
    // A caption has just two places, so a third toggle lands on top of the second; give a cell two
    // at most.
    EXPECT_EQ (e.minis[4].button->getBounds(), e.minis[3].button->getBounds()); // third: on the second

    click (*e.minis[0].button);
    EXPECT_EQ (f.processor.get ("onoff"), 1.0f);
    EXPECT_TRUE (e.minis[1].button->getToggleState()); // the same parameter drives both
}

TEST (EditorLayout, NarrowWindowAndFaderCell)
{
    EditorFixture f ({ "|a" });
    auto& e = *f.editor;
    vx::Editor::Meter extra;
    extra.label = "M";
    extra.source = [] { return 0.0f; };
    extra.text = [] { return juce::String ("x"); };
    e.addMeter (extra);
    e.setSize (150, 300);
    // Too narrow for the meters, whose width must stop at zero rather than go negative. Index 0 is
    // the fixture's own meter, 1 the one added above.
    EXPECT_EQ (e.meters[0].bounds.getWidth(), 0);
    EXPECT_EQ (e.meters[1].bounds.getWidth(), 0);
    e.setSize (600, 300);
    EXPECT_EQ (e.controls[0]->label.getHeight(), 18);
    // The fader cell's 206 less the caption's 18.
    EXPECT_EQ (e.controls[0]->slider->getHeight(), 188);
}
