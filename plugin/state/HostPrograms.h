#pragma once

#include "UndoHistory.h"

#include <mutex>

namespace vuruvidad
{
// The host's programs (the factory bank) as the processor forwards them: a program the host
// picks is the host's change, not a step of the editor's history; the host is told when the
// program or its values change, whoever changed them.
class HostPrograms : private juce::AsyncUpdater,
                     private PresetManager::Listener
{
public:
    // `tellHost` passes a change on to the host (AudioProcessor::updateHostDisplay);
    // `deferOffMessageThread` says whether a program change from another thread waits for the
    // message thread.
    HostPrograms (PresetManager& presets, UndoHistory& history, std::function<void (juce::AudioProcessorListener::ChangeDetails)> tellHost,
                  bool deferOffMessageThread);
    ~HostPrograms() override;

    int count() const noexcept { return presets.numPrograms(); }
    int current() const;
    juce::String name (int index) const { return presets.programName (index); }
    void select (int index);
    // A session restored after a program change that has not been made yet wins over it: held
    // while a session loads, this keeps the message thread from making the change meanwhile,
    // and a session that loads cancels it.
    [[nodiscard]] std::unique_lock<std::mutex> sessionLoading() { return std::unique_lock (deferredChange); }
    void sessionLoaded() noexcept { pendingProgram.store (-1); }

private:
    void handleAsyncUpdate() override;
    void loadedPresetChanged() override;

    PresetManager& presets;
    UndoHistory& history;
    std::function<void (juce::AudioProcessorListener::ChangeDetails)> tellHost;
    const bool defer;
    std::atomic<int> pendingProgram { -1 }; // a host's program change, made on the message thread
    std::mutex deferredChange;              // a deferred change is made, or a session loads
    int programShown = 0;                   // the program the host was last told of

    JUCE_DECLARE_NON_COPYABLE (HostPrograms)
};
} // namespace vuruvidad
