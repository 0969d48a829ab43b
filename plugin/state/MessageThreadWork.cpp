#include "MessageThreadWork.h"

#include <mutex>

namespace vuruvidad
{
// Shared with the messages posted: a message delivered after stop() finds it stopped.
struct MessageThreadWork::Core : private juce::Timer
{
    std::mutex running; // held while a callback runs; stop() takes it to wait for one
    bool stopped = false;
    std::function<void()> tick;

    void start (int intervalMs, std::function<void()> fn)
    {
        {
            const std::lock_guard lock (running);
            tick = std::move (fn);
        }
        startTimer (intervalMs);
    }

    void run (const std::function<void()>& work)
    {
        const std::lock_guard lock (running);
        if (! stopped && work)
            work();
    }

    void stop()
    {
        stopTimer();
        const std::lock_guard waitForACallbackUnderWay (running);
        stopped = true;
    }

    void timerCallback() override { run (tick); }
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
} // namespace vuruvidad
