#include "HostPrograms.h"

namespace vuruvidad
{
HostPrograms::HostPrograms (PresetManager& presetManager, UndoHistory& undoHistory,
                            std::function<void (juce::AudioProcessorListener::ChangeDetails)> tell)
    : presets (presetManager), history (undoHistory), tellHostLater (std::move (tell))
{
    presets.addListener (this);
}

HostPrograms::~HostPrograms()
{
    presets.removeListener (this);
}

void HostPrograms::select (int index)
{
    if (index < 0 || index >= count())
        return;
    bool picked = false;
    // One step of the history, undone as a whole, like a pick from the editor's own menu.
    history.recordHostChange ([&]
    {
        if (index == presets.currentProgram() && ! presets.isModified())
            return false;
        presets.selectProgram (index); // the host's own change: no gestures
        picked = true;
        return true;
    });
    if (picked)
        tellHostLater (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

// A preset loaded in the editor moves the host's program too (VST3 hosts show it); the wrapper
// tells the host only when its program differs.
void HostPrograms::loadedPresetChanged()
{
    tellHostLater (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}
} // namespace vuruvidad
