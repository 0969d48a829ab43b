/*
 * Shows the loaded preset's name and lets the user step through, load, save, rename, delete and
 * reset presets. A click reaches mouseDown(), which steps or opens the menu; the chosen id goes to
 * menuItemChosen() and on to PresetManager, and refresh() then brings the bar back in line.
 * Loading and stepping run inside an undo step. Save As and Rename share one text field, opened by
 * beginNameEntry() and closed by finishNameEntry(), which Return, Escape, lost focus and clicks
 * elsewhere lead to. A failure's message takes the name's place until it expires or the bar is
 * clicked.
 */
#include "PresetBar.h"

#include "framework/Fonts.h"
#include "framework/Menus.h"
#include "framework/Palette.h"

namespace vuruvidad::view
{
namespace
{
constexpr int kArrowWidth = 22;
constexpr juce::uint32 kMessageMilliseconds = 6000;

const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// What the bar can show of a name: control characters (a name from a file may hold a newline) as blanks.
juce::String printable (const juce::String& name)
{
    // Only copies for display pass through here; the stored name keeps its characters. In the
    // tooltip this also leaves the newline before the description as the only one refresh() adds.
    juce::String shown;
    for (auto c : name)
        shown += c < 0x20 || c == 0x7f ? juce::juce_wchar (' ') : c;
    return shown;
}

void drawArrow (juce::Graphics& g, juce::Rectangle<float> area, bool pointsLeft)
{
    const auto c = area.getCentre();
    const float w = 4.0f, h = 5.0f;
    juce::Path arrow;
    if (pointsLeft)
        arrow.addTriangle (c.x + w / 2, c.y - h, c.x + w / 2, c.y + h, c.x - w, c.y);
    else
        arrow.addTriangle (c.x - w / 2, c.y - h, c.x - w / 2, c.y + h, c.x + w, c.y);
    g.setColour (vx::kCream.withAlpha (0.8f));
    g.fillPath (arrow);
}
} // namespace

PresetBar::PresetBar (PresetManager& p, UndoHistory& h) : presets (p), history (h)
{
    nameEditor.setFont (vx::font (vx::kSmallestText, true));
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, vx::kBg);
    nameEditor.setColour (juce::TextEditor::textColourId, vx::kCream);
    nameEditor.setColour (juce::TextEditor::outlineColourId, vx::kCyan.withAlpha ((juce::uint8) 0x59));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, vx::kCyan);
    nameEditor.setColour (juce::TextEditor::highlightColourId, vx::kCyan.withAlpha ((juce::uint8) 0xC0));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, vx::kBg);
    nameEditor.setColour (juce::CaretComponent::caretColourId, vx::kCyan);
    nameEditor.setTextToShowWhenEmpty ("Preset name", vx::kCream.withAlpha (0.4f));
    nameEditor.onReturnKey = [this] { finishNameEntry (true); };
    nameEditor.onEscapeKey = [this] { finishNameEntry (false); };
    nameEditor.onFocusLost = [this] { finishNameEntry (false); };
    addChildComponent (nameEditor);

    confirm = [this] (const juce::String& question, std::function<void()> onConfirmed)
    {
        // The box answers after this function has returned, so the callback keeps its own copy of
        // onConfirmed. A result of 0 means the user cancelled.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete preset", question, "Delete", "Cancel", this,
                                            juce::ModalCallbackFunction::create ([onConfirmed] (int result)
                                            {
                                                if (result != 0)
                                                    onConfirmed();
                                            }));
    };
    presets.addListener (this);
    refresh();
}

PresetBar::~PresetBar()
{
    // Both registrations hold raw pointers into this object and must end with it. The watcher has
    // a window only while a name entry is open.
    presets.removeListener (this);
    if (clickWatcher.window != nullptr)
        clickWatcher.window->removeMouseListener (&clickWatcher);
}

// Each call cuts its strip from a fresh copy of the bounds, so the areas follow a resize with
// nothing stored.
juce::Rectangle<int> PresetBar::previousArrowArea() const { return getLocalBounds().removeFromLeft (kArrowWidth); }
juce::Rectangle<int> PresetBar::nextArrowArea() const { return getLocalBounds().removeFromRight (kArrowWidth); }
juce::Rectangle<int> PresetBar::nameArea() const { return getLocalBounds().reduced (kArrowWidth, 0); }

void PresetBar::resized()
{
    nameEditor.setBounds (nameArea().reduced (1, 2));
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (vx::kPanel);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (vx::kCyan.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    drawArrow (g, previousArrowArea().toFloat(), true);
    drawArrow (g, nextArrowArea().toFloat(), false);
    g.setColour (vx::kCyan.withAlpha ((juce::uint8) 0x2E));
    g.fillRect ((float) previousArrowArea().getRight(), 4.0f, 1.0f, bounds.getHeight() - 8.0f);
    g.fillRect ((float) nextArrowArea().getX() - 1.0f, 4.0f, 1.0f, bounds.getHeight() - 8.0f);

    if (nameEditor.isVisible())
        return;

    const auto area = nameArea().reduced (6, 0).toFloat();
    if (message.isNotEmpty())
    {
        g.setColour (vx::kOrange);
        g.setFont (vx::font (vx::kSmallestText, true));
        // The reason; the path it concerns is in the tooltip.
        g.drawFittedText (message.upToFirstOccurrenceOf (": ", false, false), area.toNearestInt(), juce::Justification::centred, 2, 0.9f);
        return;
    }

    // The name, centred, with the modified marker just after it.
    const auto nameFont = vx::font (vx::kSmallestText, true);
    const float markerWidth = shownModified ? 10.0f : 0.0f;
    // The marker's width comes off both sides, so a centred name still leaves room for the dot: in
    // an area 160 wide a modified name gets 140.
    const float room = juce::jmax (area.getWidth() - 2.0f * markerWidth, 0.0f);
    auto text = shownName;
    while (text.isNotEmpty() && vx::stringWidth (nameFont, text) > room)
        text = text.dropLastCharacters (2) + ellipsis;
    const float width = vx::stringWidth (nameFont, text);
    const float x = area.getCentreX() - width / 2.0f;
    g.setColour (vx::kCream);
    g.setFont (nameFont);
    g.drawText (text, juce::Rectangle<float> (x, area.getY(), width + 2.0f, area.getHeight()), juce::Justification::centredLeft, false);
    if (shownModified)
    {
        g.setColour (vx::kOrange);
        g.fillEllipse (x + width + 4.0f, area.getCentreY() - 2.5f, 5.0f, 5.0f);
    }
}

void PresetBar::refresh()
{
    const auto loaded = presets.loaded();
    const auto name = printable (loaded.preset.name);
    const bool modified = presets.isModified();
    // Must come before the two assignments below; after them no change would ever be found.
    const bool changed = name != shownName || modified != shownModified;
    shownName = name;
    shownModified = modified;
    // The name, and for a factory preset what it is for.
    const auto& description = loaded.preset.description;
    // A standing message keeps the tooltip, so the refresh() that follows showMessage() in
    // finishNameEntry() does not wipe its full text.
    setTooltip (message.isNotEmpty() ? message
                                     : name + (modified ? " (modified)" : juce::String())
                                           + (description.isNotEmpty() ? "\n" + description : juce::String()));
    if (changed)
        repaint();
}

void PresetBar::showMessage (const juce::String& text)
{
    message = text;
    setTooltip (text);
    repaint();
    // Starting a running timer restarts its count, so a second message also gets its full 6
    // seconds.
    messageExpiry.startTimer ((int) kMessageMilliseconds);
}

void PresetBar::MessageExpiry::timerCallback()
{
    // A juce::Timer repeats until it is stopped. The message is cleared before refresh(), which
    // would otherwise put it back in the tooltip, and the repaint() is needed because refresh()
    // asks for one only when the name or marker changed.
    stopTimer();
    bar.message.clear();
    bar.refresh();
    bar.repaint();
}

void PresetBar::load (const Preset& preset)
{
    // A preset can change many parameters at once; the scope lets a single undo take them all
    // back.
    const UndoHistory::ScopedStep oneStep (history);
    presets.apply (preset);
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    finishNameEntry (false); // a click on the bar itself ends a name entry too
    message.clear();
    if (previousArrowArea().contains (e.getPosition()))
    {
        step (-1);
        return;
    }
    if (nextArrowArea().contains (e.getPosition()))
    {
        step (1);
        return;
    }
    repaint();
    // The menu answers later through the callback, with 0 when it was closed without a choice.
    vx::showMenu (buildMenu(), *this, [this] (int chosen)
                  {
                      if (chosen != 0)
                          menuItemChosen (chosen);
                  },
                  juce::PopupMenu::Options().withMinimumWidth (getWidth()));
}

void PresetBar::step (int direction)
{
    {
        // The inner braces close the undo step before refresh() reads the new state.
        const UndoHistory::ScopedStep oneStep (history);
        presets.step (direction);
    }
    refresh();
}

juce::PopupMenu PresetBar::buildMenu()
{
    // Kept in a member because the user items' ids are positions in this list, which
    // menuItemChosen() looks up later. Presets added or removed while the menu is open do not
    // shift them.
    menuPresets = presets.list();
    const int current = presets.indexOfLoaded (menuPresets);
    // The list is read as factory presets first, then the user's: with 10 factory presets, id
    // kFirstUserItem + 1 stands for menuPresets[11].
    const auto factoryCount = presets.factoryBank().size();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    for (size_t i = 0; i < factoryCount; ++i)
        menu.addItem (kFirstFactoryItem + (int) i, menuPresets[i].name, true, (int) i == current);
    menu.addSectionHeader ("User");
    if (menuPresets.size() == factoryCount)
        menu.addItem (kFirstUserItem - 1, "No user presets yet", false);
    for (size_t i = factoryCount; i < menuPresets.size(); ++i)
        menu.addItem (kFirstUserItem + (int) (i - factoryCount), printable (menuPresets[i].name), true, (int) i == current);

    const bool userPresetLoaded = current >= 0 && ! menuPresets[(size_t) current].isFactory();
    menu.addSeparator();
    menu.addItem (kSaveAsItem, "Save As" + ellipsis);
    menu.addItem (kRenameItem, "Rename" + ellipsis, userPresetLoaded);
    menu.addItem (kDeleteItem, "Delete", userPresetLoaded);
    menu.addItem (kResetItem, "Reset to Default");
    return menu;
}

void PresetBar::menuItemChosen (int itemId)
{
    // An id can arrive without a menu having been built; the list is then read here.
    if (menuPresets.empty())
        menuPresets = presets.list();
    const auto factoryCount = (int) presets.factoryBank().size();

    if (itemId >= kFirstFactoryItem && itemId < kFirstFactoryItem + factoryCount)
        load (presets.factoryBank()[(size_t) (itemId - kFirstFactoryItem)]);
    else if (itemId >= kFirstUserItem && itemId - kFirstUserItem + factoryCount < (int) menuPresets.size())
        load (menuPresets[(size_t) (itemId - kFirstUserItem + factoryCount)]);
    else if (itemId == kSaveAsItem)
        beginNameEntry (false);
    else if (itemId == kRenameItem)
        beginNameEntry (true);
    else if (itemId == kDeleteItem && confirm)
        confirm ("Delete the preset \"" + printable (presets.loadedName()) + "\"? This cannot be undone.",
                 [safe = juce::Component::SafePointer<PresetBar> (this)]
                 {
                     // The answer may come after the bar is gone, and the SafePointer is null by
                     // then.
                     if (safe != nullptr)
                         safe->deleteLoadedPreset();
                 });
    else if (itemId == kResetItem)
        load (presets.factoryBank().front());
    // Save As and Rename have only opened the field by now, and Delete may still be waiting for
    // its answer; each refreshes again when it finishes.
    refresh();
}

void PresetBar::beginNameEntry (bool renaming)
{
    renamingEntry = renaming;
    message.clear();
    nameEditor.setText (presets.loadedName(), false);
    nameEditor.setVisible (true);
    nameEditor.selectAll();
    // A click anywhere else in the window ends the entry, whether or not focus moves with it.
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
    {
        // The true also brings in clicks on nested children. When the bar is itself the top-level
        // component no watcher is needed, as its own mouseDown() ends the entry.
        clickWatcher.window = window;
        window->addMouseListener (&clickWatcher, true);
    }
    takeKeyboardFocusForName (10);
    repaint();
}

// Called from a menu's callback, the window system may still give the keyboard to the closing
// menu (or, in an embedded editor, to the host) after the first request: ask again for a short
// while until the field has it.
void PresetBar::takeKeyboardFocusForName (int attemptsLeft)
{
    // Stops once the field has the keyboard, is no longer showing, or the attempts run out.
    // Starting from 10 with 40 ms between them, the last request comes after about 360 ms.
    if (! nameEditor.isShowing() || nameEditor.hasKeyboardFocus (false) || attemptsLeft <= 0)
        return;
    nameEditor.grabKeyboardFocus();
    juce::Timer::callAfterDelay (40, [safe = juce::Component::SafePointer<PresetBar> (this), attemptsLeft]
    {
        if (safe != nullptr)
            safe->takeKeyboardFocusForName (attemptsLeft - 1);
    });
}

void PresetBar::ClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    // Clicks in the field or its children must leave the entry open, and those on the bar itself
    // are left to PresetBar::mouseDown().
    if (e.eventComponent != &bar.nameEditor && ! bar.nameEditor.isParentOf (e.eventComponent) && e.eventComponent != &bar)
        bar.finishNameEntry (false);
}

void PresetBar::finishNameEntry (bool accepted)
{
    if (! nameEditor.isVisible())
        return; // hiding the editor takes its focus away, which calls here again
    const auto name = nameEditor.getText();
    // The listener comes off before the pointer is cleared, since the pointer is the record of
    // where it was added.
    if (clickWatcher.window != nullptr)
        clickWatcher.window->removeMouseListener (&clickWatcher);
    clickWatcher.window = nullptr;
    nameEditor.setVisible (false);
    repaint();
    // A blank name counts as a cancel and shows no message. The trim serves this test only; the
    // name goes on as it was typed.
    if (! accepted || name.trim().isEmpty())
        return;

    const auto outcome = renamingEntry ? presets.renameLoaded (name) : presets.saveAs (name);
    if (! outcome.ok())
        showMessage (outcome.problem == PresetProblem::factoryName ? "\"" + name + "\" is a factory preset; choose another name"
                                                                  : outcome.message());
    refresh();
}

void PresetBar::deleteLoadedPreset()
{
    // Runs from the confirmation's answer, after menuItemChosen() may have returned, so it has to
    // refresh the bar itself.
    const auto outcome = presets.deleteLoaded();
    if (! outcome.ok())
        showMessage (outcome.message());
    refresh();
}
} // namespace vuruvidad::view
