/*
 * Builds a plug-in window from a list of text tokens, which give headings, a power button, gaps
 * and cells whose controls are bound to parameters. The constructor walks the list once and stores
 * grid positions; its setSize() then leads to resized(), which turns them into window bounds, and
 * paint() draws what is not a component: headings, group frames, meters and readouts. Attachments
 * carry parameter changes to the controls and clicks back to the parameters. A 33 ms timer polls
 * the latency and the meter sources and repaints only those areas. Meters and mini toggles can be
 * added after construction, and each addition redoes the placing it affects.
 */
#include "Editor.h"

#include "WheelGesture.h"

#include "Fonts.h"
#include "Palette.h"

#include <BinaryData.h>

#include <cmath>
#include <cstdlib>

namespace vx
{
namespace
{
constexpr float kNextOff[3] = { 2.0f, 0.0f, 1.0f }; // cycle when one choice is "Off": 0, 2, 1
// Indexed by the current choice, for lists without an "Off": 0, 1, 2 and back to 0.
constexpr float kNextSeq[3] = { 1.0f, 2.0f, 0.0f };

// Sets a two-choice (or any) parameter from a click: off when it is on, on when it is off.
void flip (juce::ParameterAttachment& attachment, const juce::RangedAudioParameter& p)
{
    // The test reads the normalised value, while the attachment takes one in the parameter's own
    // units. The two agree for a parameter that runs from 0 to 1, as a two-choice one does.
    attachment.setValueAsCompleteGesture (p.getValue() > 0.5f ? 0.0f : 1.0f);
}
} // namespace

Editor::Editor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& state, juce::StringArray layout,
                juce::String titleText, Meter firstMeter)
    : juce::AudioProcessorEditor (owner),
      apvts (state),
      title (std::move (titleText))
{
    // The first meter's slot and inset are fixed here whatever the caller set: 70 - 2 * 24 leaves
    // a bar 22 pixels wide. Meters from addMeter() keep their own.
    firstMeter.slot = 70;
    firstMeter.inset = 24;
    firstMeter.level = firstMeter.minDb;
    meters.push_back (std::move (firstMeter));

    setLookAndFeel (&look);

    // If there is no such resource the logo stays invalid, and paint() then draws none.
    int logoSize = 0;
    if (const char* logoData = BinaryData::getNamedResource ("logo_png", logoSize))
        // Decoded here, not through juce::ImageCache: the cache's timer would outlive the editor
        // and go down with the plug-in's last instance, on whatever thread the host releases it.
        logo = juce::ImageFileFormat::loadFrom (logoData, (size_t) logoSize);

    // Resets and "_" gaps count as cells; headings and the power button do not. Ten cells give 7
    // columns and, with no headings between them, two rows.
    int cells = 0;
    for (const auto& token : layout)
        if (! token.startsWithChar ('#') && ! token.startsWithChar ('!'))
            ++cells;
    columns = juce::jlimit (1, 7, cells);

    // The grid walk: cells fill rows of `columns`; headings close a partly filled row.
    int column = 0, rowTop = 0, rowHeight = kRowHeight;
    // The height goes back to the normal one for the next row, so a fader makes only its own row
    // taller.
    auto closeRow = [&]
    {
        rowTop += rowHeight;
        column = 0;
        rowHeight = kRowHeight;
    };
    // Called after a cell has taken its position from column and rowTop, since it moves both on
    // when the row is full.
    auto countCell = [&]
    {
        if (++column >= columns)
            closeRow();
    };

    for (const auto& token : layout)
    {
        if (token.startsWithChar ('#'))
        {
            if (column > 0)
                closeRow();
            // A 10 pixel gap goes above a heading, except one at the very top of the grid.
            if (! sections.empty() || rowTop > 0)
                rowTop += 10;
            // The stored y is in grid coordinates; paint() adds the offset of the grid in the
            // window.
            sections.push_back ({ token.substring (1), rowTop });
            rowTop += 30;
        }
        else if (token.startsWithChar ('!'))
        {
            buildPowerButton (token.substring (1));
        }
        else if (token == "_")
        {
            // A gap uses up a column but adds no Control, so the indices in groups do not count
            // it.
            countCell();
        }
        else if (token.startsWithChar ('*'))
        {
            auto* cell = controls.add (new Control());
            cell->x = column * kColumnWidth;
            cell->y = rowTop;
            buildResetButton (*cell, token);
            countCell();
        }
        else
        {
            // The parts are peeled off in a fixed order: an opening bracket, a closing bracket,
            // one prefix character, then the two IDs around ">". For example "[|gain>mute]" is a
            // group of one cell holding a fader for "gain" with a toggle for "mute".
            auto rest = token;
            if (rest.startsWithChar ('['))
            {
                rest = rest.substring (1);
                groupOpen = true;
                // Both ends start at the index the next control will get, so this must come before
                // the controls.add() below. The second end moves on with each parameter cell until
                // the closing bracket.
                groups.emplace_back (controls.size(), controls.size());
            }
            const bool closesGroup = token.endsWithChar (']');
            if (closesGroup)
                rest = rest.length() < 2 ? juce::String() : rest.dropLastCharacters (1);

            juce::juce_wchar prefix = 0;
            if (rest.isNotEmpty() && juce::String ("=~|?").containsChar (rest[0]))
            {
                prefix = rest[0];
                rest = rest.substring (1);
            }

            const auto paramID = rest.upToFirstOccurrenceOf (">", false, false);
            const auto toggleID = rest.fromFirstOccurrenceOf (">", false, false);

            auto* cell = controls.add (new Control());
            cell->paramID = paramID;
            cell->x = column * kColumnWidth;
            cell->y = rowTop;
            if (groupOpen)
            {
                cell->grouped = true;
                groups.back().second = controls.size() - 1;
            }
            // Cleared only after the cell has joined, so the token with the closing bracket is
            // still inside the frame.
            if (closesGroup)
                groupOpen = false;
            // The row height must be raised before countCell(), which may close the row and add
            // that height to rowTop.
            if (prefix == '|')
            {
                cell->height = 206;
                rowHeight = kFaderRowHeight;
            }
            countCell();
            buildParameterCell (*cell, prefix, toggleID);
        }
    }
    // A partly filled last row still needs its height in the total.
    if (column > 0)
        closeRow();
    const int gridHeight = rowTop;

    // Only the presence of the variable counts, so an empty value turns the backdrop on too.
    if (std::getenv ("VX_NEON") != nullptr)
        setNeonBackdrop (false);

    // A frame's bottom lies 57 pixels plus the cell height below the cell's grid y. For a cell as
    // tall as its row that is past the 56 pixel margin, hence 7 more when there are groups. This
    // call runs resized(), so the cells, meters and power button have to exist by now; a
    // subclass's override is not reached from a constructor.
    setSize (columns * kColumnWidth + 260, juce::jmax (gridHeight + 56 + (groups.empty() ? 0 : 7), 220));
    startTimer (33);
}

Editor::~Editor()
{
    // The component holds only a pointer to the look and feel, so it is cleared before the look is
    // destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void Editor::buildParameterCell (Control& cell, juce::juce_wchar prefix, const juce::String& toggleID)
{
    // An ID that names no parameter leaves an empty cell rather than failing.
    auto* p = apvts.getParameter (cell.paramID);
    // The cell keeps its place in the grid, so the cells after it do not shift.
    if (p == nullptr)
        return;

    cell.label.setText (p->getName (64), juce::dontSendNotification);
    cell.label.setJustificationType (juce::Justification::centred);
    cell.label.setFont (vx::font (13.0f));
    addAndMakeVisible (cell.label);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
    {
        const auto names = choice->choices;
        const int n = names.size();
        // "=" forces a combo box. Otherwise two choices give a button, and three do so only with
        // "~"; longer lists get a combo box. With two choices "~" has another meaning, taken up
        // below: it inverts which choice is lit.
        const bool useButton = prefix != '=' && (n == 2 || (n == 3 && prefix == '~'));
        if (! useButton)
        {
            cell.combo = std::make_unique<juce::ComboBox>();
            // The items go in before the attachment is made, because the attachment selects the
            // current one as it is created.
            cell.combo->addItemList (p->getAllValueStrings(), 1);
            addAndMakeVisible (*cell.combo);
            cell.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, cell.paramID, *cell.combo);
            return;
        }

        cell.button = std::make_unique<juce::TextButton>();
        addAndMakeVisible (*cell.button);
        auto* button = cell.button.get();

        if (n == 2)
        {
            const bool invert = prefix == '~';
            cell.buttonAttachment = std::make_unique<juce::ParameterAttachment> (*p, [button, names, invert] (float v)
            {
                // The callback gets the value in the parameter's own units, here the index 0 or 1.
                const int i = v > 0.5f ? 1 : 0;
                const auto text = names[i];
                if (button->getButtonText() != text)
                    button->setButtonText (text);
                button->setToggleState ((i != 0) != invert, juce::dontSendNotification);
            });
            button->onClick = [attachment = cell.buttonAttachment.get(), p] { flip (*attachment, *p); };
        }
        else
        {
            // A list with an "Off" changes three things: the click order, the orange colour of
            // choice 2, and the button going dark on "Off". Without one the button is always lit.
            const bool hasOff = names.contains ("Off");
            cell.buttonAttachment = std::make_unique<juce::ParameterAttachment> (*p, [button, names, hasOff] (float v)
            {
                const int i = juce::jlimit (0, 2, juce::roundToInt (v));
                const auto text = names[i];
                button->setColour (juce::TextButton::buttonOnColourId, i == 2 && hasOff ? kOrange : kCyan);
                if (button->getButtonText() != text)
                    button->setButtonText (text);
                button->setToggleState (text != "Off", juce::dontSendNotification);
                button->repaint();
            });
            button->onClick = [attachment = cell.buttonAttachment.get(), p, hasOff]
            {
                // getValue() is normalised, so it is converted to an index first: with three
                // choices 0.5 becomes 1. The next value then comes from the table, as 2 for "Off"
                // lists and also 2 for plain ones when the index is 0 and 1 respectively.
                const int i = juce::jlimit (0, 2, juce::roundToInt (p->convertFrom0to1 (p->getValue())));
                attachment->setValueAsCompleteGesture (hasOff ? kNextOff[i] : kNextSeq[i]);
            };
        }
        // Comes after the attachment is stored and onClick is set; it gives the button its first
        // text and lit state.
        cell.buttonAttachment->sendInitialUpdate();
        return;
    }

    const bool fader = prefix == '|';
    cell.slider = std::make_unique<Knob> (*p,
                                          fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag,
                                          juce::Slider::TextBoxBelow);
    if (fader)
    {
        cell.slider->setColour (juce::Slider::trackColourId, kCyan);
        cell.slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF3A3F4Du));
        cell.slider->setColour (juce::Slider::thumbColourId, kCream);
    }
    // With a toggle the text box goes, because the toggle's button shows the value in its place.
    cell.slider->setTextBoxStyle (toggleID.isEmpty() ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false, 76, 18);
    addAndMakeVisible (*cell.slider);
    cell.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, cell.paramID, *cell.slider);

    // A dimmed control lets clicks through to the editor, whose mouseDown() wakes it. The
    // parameter stays bound and can still move the slider.
    if (prefix == '?')
    {
        cell.dimmed = true;
        cell.slider->setAlpha (0.38f);
        cell.label.setAlpha (0.55f);
        cell.slider->setInterceptsMouseClicks (false, false);
    }

    auto* toggle = toggleID.isEmpty() ? nullptr : apvts.getParameter (toggleID);
    if (toggle == nullptr)
        return;

    cell.button = std::make_unique<juce::TextButton>();
    cell.button->setColour (juce::TextButton::buttonOnColourId, kBlue);
    cell.button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    cell.hasToggle = true;
    addAndMakeVisible (*cell.button);
    cell.toggleParam = toggle;

    // The text while the toggle is on: the second choice in capitals, or "BYPASS" for a parameter
    // that is not a list. Choices "On" and "Off" thus give "OFF", which gets muted colours rather
    // than blue.
    cell.toggleOnText = "BYPASS";
    if (auto* toggleChoice = dynamic_cast<juce::AudioParameterChoice*> (toggle); toggleChoice != nullptr && toggleChoice->choices.size() > 1)
        cell.toggleOnText = toggleChoice->choices[1].toUpperCase();
    if (cell.toggleOnText == "OFF")
    {
        cell.button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF3A4050u));
        cell.button->setColour (juce::TextButton::textColourOnId, kCream.withAlpha ((juce::uint8) 0xCC));
    }

    // The callbacks keep this pointer. Each Control is allocated on its own, so it stays put while
    // the array of them grows.
    auto* c = &cell;
    cell.buttonAttachment = std::make_unique<juce::ParameterAttachment> (*toggle, [this, c] (float) { refreshToggle (*c); });
    cell.button->onClick = [attachment = cell.buttonAttachment.get(), toggle] { flip (*attachment, *toggle); };
    cell.slider->onValueChange = [this, c] { refreshToggle (*c); };
    // The slider had its value before onValueChange was set, so the button's first text has to be
    // asked for here.
    refreshToggle (cell);
}

// Shows the toggle's state on both parts of the cell. It runs when the toggle changes and when the
// slider moves, as the button carries the slider's value while the toggle is off. While it is on,
// the slider is faded and lets clicks through, so a click on it lands in mouseDown(), which turns
// the toggle off.
void Editor::refreshToggle (Control& cell)
{
    if (cell.toggleParam == nullptr || cell.slider == nullptr || cell.button == nullptr)
        return;
    const bool on = cell.toggleParam->getValue() > 0.5f;
    cell.slider->setInterceptsMouseClicks (! on, ! on);
    const auto wanted = on ? cell.toggleOnText : cell.slider->getTextFromValue (cell.slider->getValue());
    if (cell.button->getButtonText() != wanted)
        cell.button->setButtonText (wanted);
    cell.button->setToggleState (on, juce::dontSendNotification);
    cell.slider->setAlpha (on ? 0.35f : 1.0f);
}

// The token is the button's text, then a colon and the IDs separated by commas: "*Reset:gain, mix"
// makes a "Reset" button for two parameters. Without a colon the button does nothing.
void Editor::buildResetButton (Control& cell, const juce::String& token)
{
    const auto body = token.substring (1);
    cell.button = std::make_unique<juce::TextButton> (body.upToFirstOccurrenceOf (":", false, false));
    addAndMakeVisible (*cell.button);

    juce::StringArray ids;
    if (body.containsChar (':'))
        ids.addTokens (body.fromFirstOccurrenceOf (":", false, false), ",", "");

    cell.button->onClick = [this, ids]
    {
        // IDs are looked up at the click, and unknown ones are skipped. Each parameter gets a
        // gesture of its own, so a host sees separate complete changes. Both the default and the
        // value set are normalised, so no conversion is needed.
        for (const auto& id : ids)
            if (auto* p = apvts.getParameter (id.trim()))
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (p->getDefaultValue());
                p->endChangeGesture();
            }
    };
}

void Editor::buildPowerButton (const juce::String& paramID)
{
    // A later "!" replaces the earlier button.
    powerAttachment.reset();
    // The attachment goes first, because its callback holds a plain pointer to this button.
    powerButton.reset();

    auto* p = apvts.getParameter (paramID);
    if (p == nullptr)
        return;

    powerButton = std::make_unique<juce::TextButton> ("BYPASS");
    powerButton->getProperties().set (Look::flatProperty, true);
    powerButton->getProperties().set (Look::powerProperty, true);
    powerButton->setColour (juce::TextButton::buttonOnColourId, kBlue);
    powerButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (*powerButton);

    auto* button = powerButton.get();
    powerAttachment = std::make_unique<juce::ParameterAttachment> (*p, [button] (float v)
    {
        button->setToggleState (v > 0.5f, juce::dontSendNotification);
    });
    powerButton->onClick = [attachment = powerAttachment.get(), p] { flip (*attachment, *p); };
    powerAttachment->sendInitialUpdate();
}

// Puts a small toggle beside the label of the first cell with this parameter ID. Nothing is added
// if either ID is unknown. The cell must already exist, which holds once the constructor is done.
void Editor::addMiniToggle (const juce::String& controlID, const juce::String& toggleID, const juce::String& text)
{
    auto* t = apvts.getParameter (toggleID);
    if (t == nullptr)
        return;
    Control* owner = nullptr;
    for (auto* c : controls)
        if (c->paramID == controlID)
        {
            owner = c;
            break;
        }
    if (owner == nullptr)
        return;

    MiniRef mini;
    mini.control = owner;
    mini.button = std::make_unique<juce::TextButton> (text);
    mini.button->setColour (juce::TextButton::buttonOnColourId, kOrange);
    mini.button->setColour (juce::TextButton::textColourOnId, kBg);
    mini.button->setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0x99));
    mini.button->setTooltip (t->getName (100));
    // The callback keeps the button's own address, not that of mini, which is moved into the
    // vector below.
    auto* button = mini.button.get();
    mini.attachment = std::make_unique<juce::ParameterAttachment> (*t, [button] (float v)
    {
        button->setToggleState (v > 0.5f, juce::dontSendNotification);
    });
    button->onClick = [attachment = mini.attachment.get(), t] { flip (*attachment, *t); };
    mini.attachment->sendInitialUpdate();
    addAndMakeVisible (*button);
    minis.push_back (std::move (mini));
    // The window has normally been laid out by now, so the new button would otherwise have no
    // bounds until the next resize.
    placeRings();
}

//==============================================================================
void Editor::resized()
{
    const int W = getWidth(), H = getHeight();
    // Both margins are cut to the window, so a very small one gives empty areas rather than
    // negative sizes.
    const int lm = juce::jmin (W, kLeftPanel), tm = juce::jmin (H, kTopStrip);
    int rw = W - lm;
    const int rh = H - tm;

    knobArea = { kLeftPanel, kTopStrip, columns * kColumnWidth, H - 56 };

    // From the right: the appended meters, then the first.
    for (auto m = meters.rbegin(); m != meters.rend(); ++m)
    {
        const int s = juce::jmin (rw, m->slot);
        m->bounds = { lm + rw - s + m->inset, tm + 18, juce::jmax (s - 2 * m->inset, 0), juce::jmax (rh - 44, 0) };
        rw -= s;
    }

    if (powerButton != nullptr)
        powerButton->setBounds (columns * kColumnWidth + 84, 11, 98, 24);

    for (auto* c : controls)
    {
        const int cx = lm + c->x, cy = tm + c->y;
        const int lh = juce::jmin (c->height, 18);
        c->label.setBounds (cx, cy, kColumnWidth, lh);
        const int top = cy + lh;
        int rest = c->height - lh;

        if (c->hasToggle)
        {
            // The toggle takes up to 20 pixels at the bottom and the slider the rest. In a cell
            // 206 high the label takes 18, leaving 188: the slider is 168 high and the button sits
            // right below it.
            const int th = juce::jmin (rest, 20);
            rest -= th;
            c->button->setBounds (cx + 14, top + rest - (20 - th) / 2, 76, 20);
            c->slider->setBounds (cx, top, kColumnWidth, rest);
        }
        else
        {
            if (c->slider != nullptr)
                c->slider->setBounds (cx, top, kColumnWidth, rest);
            if (c->button != nullptr)
            {
                // The button is centred in the space below the label. Without a slider the label
                // moves down to it: with 188 free the button starts at 80 and the label spans 58
                // to 76, a gap of 4.
                const int by = top + (rest - 28) / 2;
                c->button->setBounds (cx + 6, by, 92, 28);
                if (c->slider == nullptr)
                    c->label.setBounds (cx, top + (rest - 18) / 2 - 27, kColumnWidth, 18);
                // Buttons in a group are narrower, which leaves room for the frame's edge.
                if (c->grouped)
                {
                    c->button->setBounds (cx + 10, by, 84, 28);
                    c->label.setBounds (cx, top + (rest - 18) / 2 - 27, kColumnWidth, 18);
                }
            }
        }
        if (c->combo != nullptr)
        {
            c->combo->setBounds (cx + 6, top + (rest - 26) / 2, 92, 26);
            c->label.setBounds (cx, top + rest / 2 - 36, kColumnWidth, 18);
        }
    }
    placeRings();
}

// Places each mini toggle beside its label's text: the first of a control to the right, later ones
// to the left. It measures the text, so the labels must have their bounds first; resized()
// therefore calls it last.
void Editor::placeRings()
{
    for (size_t i = 0; i < minis.size(); ++i)
    {
        auto& m = minis[i];
        const int n = m.button->getButtonText().length();
        const int w = n < 2 ? 18 : (n >= 5 ? 40 : 32);
        bool second = false;
        for (size_t j = 0; j < i; ++j)
            second = second || minis[j].control == m.control;

        const auto& label = m.control->label;
        const auto L = label.getBounds();
        const int tw = juce::roundToInt (stringWidth (label.getFont(), label.getText()));
        const int c = L.getX() + L.getWidth() / 2;
        // The button clears the text by 4 pixels and, with a short text, hangs 4 past the cell's
        // edge. For a label from 200 to 300 with 40 pixels of text and a button 18 wide, the right
        // one starts at max (274, 286) = 286 and the left one at min (208, 196) = 196.
        const int x = second ? juce::jmin (c - tw / 2 - w - 4, L.getX() - 4)
                             : juce::jmax (c + tw / 2 + 4, L.getRight() - w + 4);
        m.button->setBounds (x, L.getY() + 2, w, 14);
        m.button->setVisible (label.isVisible());
    }
}

//==============================================================================
void Editor::timerCallback()
{
    // Only what changed is repainted: the latency readout, and each meter whose bar or readout
    // moved by a pixel or a character. The rest of the window (knobs, frames, backdrop) stays.
    // The tick, not the paint, records the latency asked for: a paint clipped to a meter would
    // record a value it never drew, and the readout would stay stale.
    if (const int latency = processor.getLatencySamples(); latency != lastLatency)
    {
        lastLatency = latency;
        repaint (0, 0, getWidth(), kTopStrip);
    }

    // Meters may have been added since the last tick; their entries start out as default looks.
    meterShown.resize (meters.size());
    for (size_t i = 0; i < meters.size(); ++i)
    {
        auto& m = meters[i];
        // Up at once, back by a fifth of the way each tick; a source that is not a number reads
        // as the bottom of the range.
        const float read = m.source ? m.source() : m.minDb;
        // The test for a finite value comes before the level is mixed below, where a NaN would
        // stay in it for good.
        const float v = std::isfinite (read) ? juce::jlimit (m.minDb, m.maxDb, read) : m.minDb;
        // From a level of -10 with readings of -60, the next ticks give -20, -28 and -34.4.
        m.level = v > m.level ? v : 0.8f * m.level + 0.2f * v;
        // The bar's height is compared in quarter pixels: half of a bar 150 high is 300. Smaller
        // moves cause no repaint.
        MeterLook nowShown { juce::roundToInt (meterFraction (m) * (float) m.bounds.getHeight() * 4.0f), m.text ? m.text() : juce::String() };
        if (nowShown != meterShown[i])
        {
            meterShown[i] = nowShown;
            // The margin takes in the readout above and the caption below, each within 18 pixels
            // of the bar, and text that is wider than the bar by up to 30 on either side.
            repaint (m.bounds.expanded (30, 22));
        }
    }
}

// The share of the bar to fill, from 0 to 1: on a range of -60 to 0 a level of -15 gives 45 / 60 =
// 0.75. An empty or reversed range gives 0 instead of a division by zero. The timer and paint()
// share it, so the change test matches what is drawn.
float Editor::meterFraction (const Meter& m) noexcept
{
    const float fraction = m.maxDb > m.minDb ? (m.level - m.minDb) / (m.maxDb - m.minDb) : 0.0f;
    return std::isfinite (fraction) ? juce::jlimit (0.0f, 1.0f, fraction) : 0.0f;
}

// Widens the window by the meter's slot, which keeps the knob grid where it is, as that is placed
// from the left. The meter has to be in the list before setSize(), whose layout gives it its
// bounds.
void Editor::addMeter (Meter meter)
{
    meter.level = meter.minDb;
    meters.push_back (std::move (meter));
    setSize (getWidth() + meters.back().slot, getHeight()); // lays the meters out again
}

// Handles clicks that a slider let through, because it is dimmed or its toggle is on. The first
// such click only wakes the control or switches the toggle off; it does not move the value.
void Editor::mouseDown (const juce::MouseEvent& e)
{
    // Converted to the editor's coordinates, in which the sliders' bounds are kept.
    const auto p = e.getEventRelativeTo (this).getPosition();
    for (auto* c : controls)
    {
        if (c->slider == nullptr || ! c->slider->getBounds().contains (p))
            continue;
        if (c->dimmed)
        {
            c->dimmed = false;
            c->slider->setAlpha (1.0f);
            c->label.setAlpha (1.0f);
            c->slider->setInterceptsMouseClicks (true, true);
            return;
        }
        if (c->toggleParam != nullptr && c->toggleParam->getValue() > 0.5f && c->buttonAttachment != nullptr)
        {
            c->buttonAttachment->setValueAsCompleteGesture (0.0f);
            return;
        }
    }
}

void Editor::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor());
}

//==============================================================================
std::pair<juce::String, juce::String> Editor::readoutAndCaption (const juce::String& text, const juce::String& fallbackCaption)
{
    return { text.upToFirstOccurrenceOf ("\n", false, false),
             text.containsChar ('\n') ? text.fromFirstOccurrenceOf ("\n", false, false) : fallbackCaption };
}

// Shows one decimal below 10 ms and whole numbers from there: at 48 kHz, 64 samples read "LATENCY
// 1.3 ms" and 960 read "LATENCY 20 ms". A sample rate of 0, as before the host has set one, gives
// 0.0 ms rather than a division by zero.
juce::String Editor::latencyText (int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    return "LATENCY " + (ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

juce::String Editor::latencyTooltip (int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "No latency";
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    return "Latency: " + juce::String (latencySamples) + " samples (" + juce::String (ms, 2) + " ms), reported to the host";
}

// The title is drawn 8 pixels into this space, so starting at 22 leaves a gap of 14 after it. The
// font here must match the title font in paint(), or the two would overlap or drift apart.
juce::Rectangle<int> Editor::latencyReadoutArea() const
{
    const int lw = juce::jmin (getWidth(), kLeftPanel);
    const int titleWidth = title.isEmpty() ? 0 : juce::roundToInt (stringWidth (font (22.0f, true), title));
    return { lw + titleWidth + 22, 15, 150, 14 };
}

// Narrows the readout's fixed 150 pixels to the text as drawn, plus 2 on each side, so the tip
// appears only over the words. An empty string means no tip.
juce::String Editor::getTooltip()
{
    const auto area = latencyReadoutArea().withWidth (juce::roundToInt (stringWidth (font (kSmallestText), latencyText (processor.getLatencySamples(), processor.getSampleRate()))));
    return area.expanded (2).contains (getMouseXYRelative()) ? latencyTooltip (processor.getLatencySamples(), processor.getSampleRate())
                                                              : juce::String();
}

// The free strip between the latency readout and the power button, level with that button. It
// allows for the widest of three sample readouts, not the current one, so its left edge does not
// move when the latency changes. Its width is 0 when there is no room.
juce::Rectangle<int> Editor::headerSpace() const
{
    const auto readoutFont = font (kSmallestText);
    float widest = 0.0f;
    for (const auto* text : { "ZERO LATENCY", "LATENCY 8.8 ms", "LATENCY 88 ms" })
        widest = juce::jmax (widest, stringWidth (readoutFont, text));
    const int titleWidth = title.isEmpty() ? 0 : juce::roundToInt (stringWidth (font (22.0f, true), title));
    const int left = juce::jmin (getWidth(), kLeftPanel) + titleWidth + 22 + juce::roundToInt (widest) + 14;
    const int right = powerButton != nullptr ? powerButton->getX() - 12 : getWidth() - 12;
    return { left, 11, juce::jmax (right - left, 0), 24 };
}

// The outline of a group in window coordinates. Only the x of the last cell is read and the height
// comes from the first, so the shape fits a group that stays on one row. A single cell gets a
// frame 98 wide.
juce::Path Editor::groupFramePath (int first, int last) const
{
    const auto* c1 = controls[first];
    const auto* c2 = controls[last];
    const float left = (float) c1->x + 193.0f, top = (float) c1->y + 47.0f;
    const float right = left + (float) (c2->x - c1->x + 98), bottom = top + (float) c1->height + 10.0f;

    // A slider followed only by button cells gets a stepped outline; a combo box or a second
    // slider in the group gives the plain rounded box.
    bool hooked = last > first && c1->slider != nullptr;
    for (int i = first + 1; hooked && i <= last; ++i)
        hooked = controls[i] != nullptr && controls[i]->button != nullptr && controls[i]->slider == nullptr;

    juce::Path path;
    if (! hooked)
    {
        path.addRoundedRectangle (left, top, right - left, bottom - top, 8.0f);
        return path;
    }

    // From m, the frame's band around the buttons reaches 46 up and 26 down, 72 in all. A first
    // cell 206 high at y = 0 gives m = 160: the frame spans 47 to 263 at the slider and 114 to 186
    // at the buttons.
    const float m = (float) c1->y + 66.0f + (float) ((c1->height - 18) / 2);
    const float T = m - 46.0f, B = m + 26.0f;
    // The step between the two heights takes 40 pixels. Both control points of each curve lie at
    // its middle, Km, so it leaves and arrives level.
    const float K = (float) c1->x + 286.0f, K2 = K + 40.0f, Km = K + 20.0f;
    path.startNewSubPath (left + 8.0f, top);
    path.lineTo (K, top);
    path.cubicTo (Km, top, Km, T, K2, T);
    path.lineTo (right - 8.0f, T);
    path.quadraticTo (right, T, right, T + 8.0f);
    path.lineTo (right, B - 8.0f);
    path.quadraticTo (right, B, right - 8.0f, B);
    path.lineTo (K2, B);
    path.cubicTo (Km, B, Km, bottom, K, bottom);
    path.lineTo (left + 8.0f, bottom);
    path.quadraticTo (left, bottom, left, bottom - 8.0f);
    path.lineTo (left, top + 8.0f);
    path.quadraticTo (left, top, left + 8.0f, top);
    path.closeSubPath();
    return path;
}

void Editor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int lw = juce::jmin (W, kLeftPanel);

    // Later drawing covers earlier: background, backdrop, logo, then text, frames and meters. The
    // child controls are painted after this method, on top of it all.
    g.fillAll (kBg);
    if (backdrop)
        backdrop (g, getLocalBounds());

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (12.0f, 12.0f, (float) juce::jmax (lw - 24, 0), (float) juce::jmax (H - 24, 0)),
                     juce::RectanglePlacement::centred);

    const auto titleFont = font (22.0f, true);
    g.setColour (kCyan);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> ((float) (lw + 8), 0.0f, (float) juce::jmax (W - lw - 8, 0), (float) juce::jmin (H, 44)),
                juce::Justification::centredLeft, true);

    g.setColour (kCream.withAlpha ((juce::uint8) 0xA6));
    g.setFont (font (kSmallestText));
    g.drawText (latencyText (processor.getLatencySamples(), processor.getSampleRate()),
                latencyReadoutArea().toFloat(), juce::Justification::centredLeft, true);

    const float gridWidth = (float) (columns * kColumnWidth - 12);
    for (const auto& s : sections)
    {
        g.setColour (kCyan);
        g.setFont (font (15.0f, true));
        g.drawText (s.title.toUpperCase(), juce::Rectangle<float> (196.0f, (float) (s.y + 48), gridWidth, 24.0f),
                    juce::Justification::centredLeft, true);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x59));
        g.fillRect (196, s.y + 71, columns * kColumnWidth - 12, 1);
    }

    for (const auto& [first, last] : groups)
    {
        if (first < 0 || last >= controls.size())
            continue;
        const auto frame = groupFramePath (first, last);
        // A faint fill and a slightly stronger line, drawn behind the cells.
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x08));
        g.fillPath (frame);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x2E));
        g.strokePath (frame, juce::PathStrokeType (1.0f));
    }

    for (const auto& m : meters)
    {
        const auto b = m.bounds.toFloat();
        g.setColour (kPanel);
        g.fillRoundedRectangle (b, 4.0f);
        const float f = meterFraction (m);
        g.setColour (kCyan);
        // A meter that fills up keeps its bottom edge: at 0.25 of a bar 100 high the top moves
        // down by 75. The other kind hangs from the top and grows downwards.
        if (m.fillsUp)
            g.fillRoundedRectangle (b.withTop (b.getY() + (1.0f - f) * b.getHeight()), 4.0f);
        else
            g.fillRoundedRectangle (b.withHeight (f * b.getHeight()), 4.0f);

        g.setColour (kCream);
        g.setFont (font (kSmallestText));
        // Adding the inset back on both sides gives the texts the full width of the slot, 70 for
        // the first meter, since the bar alone is too narrow for them.
        const float spread = (float) m.inset;
        const auto [readout, caption] = readoutAndCaption (m.text ? m.text() : juce::String(), m.label);
        g.drawText (caption, juce::Rectangle<float> (b.getX() - spread, b.getBottom() + 2.0f, b.getWidth() + 2.0f * spread, 16.0f),
                    juce::Justification::centred, true);
        g.drawText (readout, juce::Rectangle<float> (b.getX() - spread, b.getY() - 18.0f, b.getWidth() + 2.0f * spread, 16.0f),
                    juce::Justification::centred, true);
    }
}
} // namespace vx
