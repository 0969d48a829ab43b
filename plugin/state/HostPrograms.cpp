#include "HostPrograms.h"

namespace vuruvidad
{
HostPrograms::HostPrograms (PresetManager& presetManager, UndoHistory& undoHistory,
                            std::function<void (juce::AudioProcessorListener::ChangeDetails)> tell, bool deferOffMessageThread)
    : presets (presetManager), history (undoHistory), tellHost (std::move (tell)), defer (deferOffMessageThread)
{
    presets.addListener (this);
}

HostPrograms::~HostPrograms()
{
    cancelPendingUpdate();
    presets.removeListener (this);
}

int HostPrograms::current() const
{
    const int pending = pendingProgram.load();
    return pending >= 0 ? pending : presets.currentProgram();
}

// JUCE's VST3 wrapper tells the host at once of values set on the message thread, but queues
// values set on any other thread and hands them over with a later block, where they would
// overwrite a session the host restores in between: there, a program change from another thread
// is made with the next turn of the message loop. Other formats take it at once (JUCE's LV2 host
// may replace the instance before the message loop turns).
void HostPrograms::select (int index)
{
    if (index < 0 || index >= count())
        return;
    if (defer && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingProgram.store (index);
        triggerAsyncUpdate();
        return;
    }
    pendingProgram.store (-1);
    if (index == presets.currentProgram() && ! presets.isModified())
        return;
    {
        const UndoHistory::ScopedIgnore notTheEditors (history);
        presets.selectProgram (index);
    }
    programShown = index;
    // VST3 hosts read every value again.
    tellHost (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true).withParameterInfoChanged (true));
}

void HostPrograms::handleAsyncUpdate()
{
    const std::lock_guard notWhileASessionLoads (deferredChange);
    if (const int pending = pendingProgram.load(); pending >= 0)
        select (pending);
}


// A preset loaded in the editor moves the host's program too (VST3 hosts show it).
void HostPrograms::loadedPresetChanged()
{
    const int program = presets.currentProgram();
    if (program == programShown)
        return;
    programShown = program;
    tellHost (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}
} // namespace vuruvidad
