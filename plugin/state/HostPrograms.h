#pragma once

#include "UndoHistory.h"

namespace vuruvidad
{
// The host's programs (the factory bank) as the processor forwards them. A program the host
// picks is applied at once, without gestures, as one undo step; the host hears of the program,
// whoever changed it, through `tellHostLater`, which must post its work to run after the current
// call has returned. Rules 2 and 8 of plugin/state/README.md.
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
