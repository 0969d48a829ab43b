#include "MessageThreadWork.h"

#include <thread>

namespace vuruvidad
{
// Shared with the messages posted: a message delivered after stop() finds it stopped. No lock
// is held while a callback runs (callbacks may call into the host, which may hold locks of its
// own while it destroys the plug-in); stop() waits on a count of callbacks under way instead.
struct MessageThreadWork::Core : private juce::Timer
{
    std::atomic<bool> stopped { false };
    std::atomic<int> underWay { 0 };
    std::atomic<bool> loopSeen { false };
    std::function<void()> tick; // set before the timer starts, read on the message thread only
    int interval = 100;

    // The timer first calls back at once, only to note that a message loop dispatches (long
    // before any other timer of the owner's, the parameter tree's at 10 Hz, could call back);
    // the first tick comes an interval later, once the host has finished setting the plug-in up.
    void start (int intervalMs, std::function<void()> fn)
    {
        tick = std::move (fn);
        interval = intervalMs;
        startTimer (1);
    }

    void run (const std::function<void()>& work)
    {
        ++underWay; // before looking at `stopped`: stop() either sees this or we see it stopped
        if (! stopped.load() && work)
            work();
        --underWay;
    }

    void stop()
    {
        stopped.store (true);
        stopTimer();
        // A callback on the message thread may be under way; on that thread it is our caller.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            while (underWay.load() > 0)
                std::this_thread::yield();
    }

    void timerCallback() override
    {
        if (! loopSeen.exchange (true))
        {
            startTimer (interval);
            return;
        }
        run (tick);
    }
};

MessageThreadWork::MessageThreadWork() : core (std::make_shared<Core>()) {}

MessageThreadWork::~MessageThreadWork()
{
    stop();
    // The timer's last reference goes on the message thread, where its callbacks run.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync ([last = std::move (core)] {});
}

void MessageThreadWork::startTicking (int intervalMs, std::function<void()> tick)
{
    core->start (intervalMs, std::move (tick));
}

void MessageThreadWork::post (std::function<void()> work)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return; // no message loop: nobody to tell
    juce::MessageManager::callAsync ([shared = core, work = std::move (work)] { shared->run (work); });
}

void MessageThreadWork::stop()
{
    if (core != nullptr)
        core->stop();
}

bool MessageThreadWork::messageLoopSeen() const noexcept
{
    return core != nullptr && core->loopSeen.load();
}
} // namespace vuruvidad
