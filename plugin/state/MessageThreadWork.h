#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vuruvidad
{
// What the plug-in does on the message thread of its own accord: a periodic tick, and work
// posted to run after the current call (often a host's) has returned. stop() waits for a
// callback under way, holding no lock while one runs, and none runs after it. Without a
// message loop (offline renders) nothing runs. Rules 1, 5 and 9 of plugin/state/README.md.
class MessageThreadWork
{
public:
    MessageThreadWork();
    ~MessageThreadWork();

    void startTicking (int intervalMs, std::function<void()> tick);
    // Runs `work` on the message thread later; any thread, never the audio thread (it allocates).
    void post (std::function<void()> work);
    // Call first thing in the owner's destructor.
    void stop();
    // Whether a message loop has dispatched since the tick started: its timer first calls back at
    // once, so until it has, no slower timer of the owner's can have called back either.
    bool messageLoopSeen() const noexcept;

private:
    struct Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWork)
};
} // namespace vuruvidad
