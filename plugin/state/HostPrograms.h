#pragma once

#include "UndoHistory.h"

namespace vuruvidad
{
// The host's programs (the factory bank) as the processor forwards them. A program the host
// picks is the host's change: applied at once on the host's thread, without gestures, and one
// step of the undo history (as a pick from the editor's menu is). The host hears of the program,
// whoever changed it, through `tellHostLater`, which must post its work to run after the current
// call has returned. Threads: plugin/state/README.md.
class HostPrograms : private PresetManager::Listener
{
public:
    HostPrograms (PresetManager& presets, UndoHistory& history,
                  std::function<void (juce::AudioProcessorListener::ChangeDetails)> tellHostLater);
    ~HostPrograms() override;

    int count() const noexcept { return presets.numPrograms(); }
    int current() const { return presets.currentProgram(); }
    juce::String name (int index) const { return presets.programName (index); }
    void select (int index);

private:
    void loadedPresetChanged() override;

    PresetManager& presets;
    UndoHistory& history;
    std::function<void (juce::AudioProcessorListener::ChangeDetails)> tellHostLater;

    JUCE_DECLARE_NON_COPYABLE (HostPrograms)
};
} // namespace vuruvidad
