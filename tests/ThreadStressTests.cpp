// Every thread a host runs against one instance at once, with no sleeps: the audio thread, an
// automation thread, a thread saving and loading sessions, and the message thread with the
// editor open. Run under ThreadSanitizer by scripts/tsan.sh; here it checks that nothing breaks.
#include "TestHelpers.h"
#include "gui/GuiTestSupport.h"
#include "plugin/editor/EditorAssembly.h"
#include "plugin/editor/HarmonicsEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace testing_support;

namespace
{
double secondsFromEnvironment (const char* name, double fallback)
{
    const char* value = std::getenv (name);
    const double seconds = value != nullptr ? std::atof (value) : fallback;
    return seconds > 0.0 ? seconds : fallback;
}

// Every thread runs for the stress time and then on until it has done its share of the work, so
// a slow machine (ThreadSanitizer on a busy 2-core one) makes the test longer, not red; past the
// cap the test fails and says which thread fell short.
struct Schedule
{
    double start = juce::Time::getMillisecondCounterHiRes();
    double minimumEnd = start + 1000.0 * secondsFromEnvironment ("VX_STRESS_SECONDS", 10.0);
    double cap = start + 1000.0 * secondsFromEnvironment ("VX_STRESS_CAP_SECONDS", 600.0);
    std::atomic<bool> capped { false };

    bool keepGoing (int done, int minimum)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now >= cap)
            capped.store (true);
        return ! capped.load() && (now < minimumEnd || done < minimum);
    }
};

constexpr int kMinimumBlocks = 200, kMinimumChanges = 200, kMinimumSessions = 20, kMinimumPaints = 40;
} // namespace

TEST (ThreadStress, AudioAutomationSessionsAndEditorAtOnce)
{
    HarmonicsProcessor processor;
    const int maxBlock = 512;
    processor.setRateAndBufferSizeDetails (48000.0, maxBlock);
    processor.prepareToPlay (48000.0, maxBlock);

    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("vx-stress-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".txt");
    std::unique_ptr<juce::AudioProcessorEditor> editor (vuruvidad::view::createEditor (processor, settings));
    ASSERT_NE (editor, nullptr);

    Schedule schedule;
    // A host opens no gesture on a parameter whose last one is still open (JUCE's Debug build
    // checks): automation and preset loads take turns.
    std::mutex hostGestures;
    std::atomic<int> blocks { 0 }, changes { 0 }, sessions { 0 }, nonFinite { 0 }, badSessions { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        const int sizes[] = { 512, 256, 64, 480, 1, 333, 128 };
        double phase = 0.0;
        for (int n = 0; schedule.keepGoing (blocks.load(), kMinimumBlocks); ++n)
        {
            const int size = sizes[n % 7];
            buffer.setSize (2, size, false, false, true);
            for (int i = 0; i < size; ++i, phase += 0.031)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.6f * (float) std::sin (phase * (c + 1)));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        juce::Random rng (17);
        const auto& params = processor.getParameters();
        while (schedule.keepGoing (changes.load(), kMinimumChanges))
        {
            auto* param = params[rng.nextInt (params.size())];
            const bool gesture = rng.nextBool();
            const std::lock_guard oneGestureAtATime (hostGestures);
            if (gesture)
                param->beginChangeGesture();
            param->setValueNotifyingHost (rng.nextFloat());
            if (gesture)
                param->endChangeGesture();
            ++changes;
        }
    });

    // Sessions, and a host's program changes, from a thread of the host's.
    std::thread sessionsThread ([&]
    {
        for (int n = 0; schedule.keepGoing (sessions.load(), kMinimumSessions); ++n)
        {
            {
                const std::lock_guard oneGestureAtATime (hostGestures);
                processor.setCurrentProgram (n % processor.getNumPrograms());
            }
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            if (! processor.loadState (state.getData(), (int) state.getSize()))
                ++badSessions;
            ++sessions;
        }
    });

    // The message thread: the editor's timers and the type link run, the editor paints, the
    // preset bar loads presets, and the user switches A/B and undoes.
    auto& product = *static_cast<vuruvidad::view::HarmonicsEditor*> (static_cast<vx::ScaledEditor*> (editor.get())->getContent());
    auto& presetBar = product.getPresetBar();
    auto& historyBar = product.getHistoryBar();
    int paints = 0;
    while (schedule.keepGoing (paints, kMinimumPaints))
    {
        gui_testing::pump (1);
        gui_testing::paintToImage (*editor);
        const std::lock_guard oneGestureAtATime (hostGestures);
        if (++paints % 16 == 0) // and the user steps through the presets
            presetBar.step (1);
        else if (paints % 16 == 6)
            historyBar.selectSlot (1 - processor.comparison.active());
        else if (paints % 16 == 11)
            historyBar.undo();
    }

    for (auto* t : { &audio, &automation, &sessionsThread })
        t->join();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    settings.deleteFile();

    EXPECT_FALSE (schedule.capped.load())
        << "the time cap passed before every thread had done its share: " << blocks.load() << " of " << kMinimumBlocks
        << " blocks, " << changes.load() << " of " << kMinimumChanges << " automation changes, " << sessions.load() << " of "
        << kMinimumSessions << " sessions, " << paints << " of " << kMinimumPaints << " paints (VX_STRESS_CAP_SECONDS raises the cap)";
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (badSessions.load(), 0);
    for (auto* param : processor.getParameters())
        EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f) << param->getName (100);
}

// Hosts may create, play and destroy the plug-in on a thread of their own while the message loop
// runs its tick and posted notifications: destruction waits for a callback under way, and none
// runs after it (the sanitized run catches a callback that touches a destroyed instance).
TEST (ThreadStress, DestroyedOnAWorkerWhileTheMessageLoopRuns)
{
    // Hears the notifications the plug-in posts for the message thread (the program change).
    struct Host : juce::AudioProcessorListener
    {
        std::atomic<bool> destroyed { false };
        std::atomic<int> heard { 0 }, heardAfterDestruction { 0 };
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            ++heard;
            if (destroyed.load())
                ++heardAfterDestruction;
        }
    };

    juce::Random rng (5);
    int heardWhileAlive = 0;
    for (int round = 0; round < 25; ++round)
    {
        const int lifeMs = rng.nextInt (250);
        std::atomic<bool> done { false };
        Host listener;
        std::thread host ([&]
        {
            {
                HarmonicsProcessor p;
                p.addListener (&listener);
                p.prepareToPlay (48000.0, 256);
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                buffer.clear();
                p.processBlock (buffer, midi);
                p.setCurrentProgram (round % p.getNumPrograms()); // posts the host's notification
                setParam (p, "oversampling", (float) (round % 3));  // the tick reports a new latency
                std::this_thread::sleep_for (std::chrono::milliseconds (lifeMs));
                p.processBlock (buffer, midi);
            }
            listener.destroyed.store (true);
            done.store (true);
        });
        while (! done.load())
            gui_testing::pump (1);
        host.join();
        gui_testing::pump (5); // messages posted by the destroyed instance find it stopped
        EXPECT_EQ (listener.heardAfterDestruction.load(), 0) << "round " << round;
        heardWhileAlive += listener.heard.load();
    }
    // The message loop ran the posted notifications while the instances lived (the longer-lived
    // ones at least): the test raced destruction against real callbacks.
    EXPECT_GT (heardWhileAlive, 0);
}

// A whole-settings change on the message thread (an A/B switch, a preset, an undo step) tells the
// host only after releasing the plug-in's settings lock, which a host's thread takes to restore a
// session: a host that holds its own lock while it restores, and takes that lock when told of a
// change, never waits on the plug-in's lock. (JUCE 7.0.5's parameters hold a listener lock of
// their own while they tell the host; that one is JUCE's.)
TEST (ThreadStress, NoLockHeldWhileTheHostIsCalled)
{
    struct Host : juce::AudioProcessorListener
    {
        std::function<void()> whenCalled;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            if (whenCalled)
                whenCalled();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    enum class Change { abSwitch, preset, undo };
    for (const auto change : { Change::abSwitch, Change::preset, Change::undo })
    {
        SCOPED_TRACE ((int) change);
        HarmonicsProcessor p;
        ProcessorInternals::messageThreadWork (p).stop();
        setParam (p, "drive", 3.0f);
        p.comparison.copyToOther();
        setParam (p, "drive", 17.0f);
        if (change == Change::undo)
        {
            const vuruvidad::UndoHistory::ScopedStep step (p.history);
            setParam (p, "mix", 40.0f);
        }

        Host host;
        int calls = 0, heldByThePlugin = 0;
        std::vector<std::thread> restores;
        host.whenCalled = [&]
        {
            ++calls;
            // Another of the host's threads, as it starts restoring a session.
            auto started = std::make_shared<std::atomic<bool>> (false);
            restores.emplace_back ([&p, started] { const auto settingsLock = p.presets.replacingSettings(); started->store (true); });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            while (! started->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (! started->load())
                ++heldByThePlugin;
        };
        p.addListener (&host);
        if (change == Change::abSwitch)
            p.comparison.select (vuruvidad::Comparison::B);
        else if (change == Change::preset)
            p.presets.apply (p.presets.factoryBank()[3]);
        else
            p.history.undo();
        p.removeListener (&host);
        for (auto& t : restores)
            t.join();
        EXPECT_GT (calls, 0) << "the host was never told";
        EXPECT_EQ (heldByThePlugin, 0) << "the host was called while the plug-in held its settings lock";
    }
}
