#pragma once

#include "plugin/state/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vuruvidad::view
{
// The header's preset bar: previous and next arrows that wrap through the factory and user
// presets, and the loaded preset's name, with a marker while the settings differ from it. A
// click on the name opens the preset menu; names are typed into the bar itself.
class PresetBar : public juce::Component,
                  public juce::SettableTooltipClient,
                  private PresetManager::Listener
{
public:
    // Menu item IDs: factory presets from kFirstFactoryItem, user presets from kFirstUserItem.
    enum MenuItem
    {
        kFirstFactoryItem = 1,
        kFirstUserItem = 1000,
        kSaveAsItem = 9001,
        kRenameItem,
        kDeleteItem,
        kResetItem
    };

    PresetBar (PresetManager& presets, UndoHistory& history);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Shows the loaded preset as the preset manager has it; the manager calls it when that changes.
    void refresh();

    // Steps through the list, wrapping at both ends.
    void step (int direction);

    // The menu as it stands, and what choosing one of its items does.
    juce::PopupMenu buildMenu();
    void menuItemChosen (int itemId);

    // Name entry for Save As and Rename: Return takes the name, Escape or a click elsewhere
    // cancels.
    void beginNameEntry (bool renaming);
    bool isEnteringName() const noexcept { return nameEditor.isVisible(); }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }

    // Deletes the loaded user preset (the menu asks first).
    void deleteLoadedPreset();

    // What the bar shows: the loaded name, the modified marker, and a problem when one occurred.
    juce::String getShownName() const { return shownName; }
    bool showsModified() const noexcept { return shownModified; }
    juce::String getMessage() const { return message; }

    juce::Rectangle<int> previousArrowArea() const;
    juce::Rectangle<int> nextArrowArea() const;
    juce::Rectangle<int> nameArea() const;

    // Where the delete confirmation goes; tests answer it themselves.
    std::function<void (const juce::String& question, std::function<void()> onConfirmed)> confirm;

    ~PresetBar() override;

private:
    // Ends a name entry on a click anywhere else in the window.
    struct ClickWatcher : juce::MouseListener
    {
        explicit ClickWatcher (PresetBar& owner) : bar (owner) {}
        void mouseDown (const juce::MouseEvent&) override;
        PresetBar& bar;
        juce::Component::SafePointer<juce::Component> window;
    };

    void loadedPresetChanged() override { refresh(); }
    void takeKeyboardFocusForName (int attemptsLeft);
    void showMessage (const juce::String& text);
    void finishNameEntry (bool accepted);
    // Loads a preset as one step of the editor's history.
    void load (const Preset& preset);

    PresetManager& presets;
    UndoHistory& history;
    juce::TextEditor nameEditor;
    ClickWatcher clickWatcher { *this };
    bool renamingEntry = false;
    juce::String shownName;
    bool shownModified = false;
    juce::String message; // shown until the next click or for a few seconds
    struct MessageExpiry : juce::Timer
    {
        explicit MessageExpiry (PresetBar& owner) : bar (owner) {}
        void timerCallback() override;
        PresetBar& bar;
    } messageExpiry { *this };
    std::vector<Preset> menuPresets; // the list the open menu was built from

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace vuruvidad::view
