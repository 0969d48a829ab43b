// A VST3 host written straight against the VST3 interfaces, strict where Ardour 7.3 is: its
// component handler holds the lock of each of the host's own calls into the plug-in, so a plug-in
// that asks it to restart inside such a call would hang it; here that is recorded and the test
// fails instead. Edits are welcome inside the host's own program pick (the program's values,
// reported as the host picks it) and nowhere else inside its calls. The host's UI thread is the
// test's thread: every call the plug-in makes into the host must come on it, and none after the
// host has let go (a null component handler, terminate). The host offers its run loop
// (Steinberg::Linux::IRunLoop) in its context, as Ardour does, or only on the editor's frame, as
// JUCE's hosts do. Needs an X display (CTest runs it under xvfb-run).
#include "plugin/Processor.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi", "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion", "-Wcast-function-type", "-Wdeprecated-declarations")
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <X11/Xlib.h>
#undef None // X11's macros, which gtest's names would meet
#undef Bool
#undef Status
#undef True
#undef False
#undef Success

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
const juce::String kBundle = juce::String (VX_PLUGIN_DIR) + "/VST3/VX Vuruvidad.vst3";

// The host: application, component handler, plug frame and run loop in one object.
class StrictHost : public Vst::IComponentHandler, public IPlugFrame, public Linux::IRunLoop
{
public:
    // One of the host's own calls into the plug-in: holds the host's lock, as Ardour does.
    template <typename Call>
    auto call (const char* what, Call&& fn)
    {
        // The mutex is not recursive, so one call() must not be nested in the function passed to
        // another. The name is stored before the thread id, so callback() finds the right name as
        // soon as the id matches.
        const std::lock_guard hostsLock (callLock);
        callUnderWay = what;
        inCall.store (std::this_thread::get_id());
        // The result is kept in a variable so that inCall can be cleared before returning; fn must
        // therefore return a value, which the tresult methods of the interfaces do.
        auto result = fn();
        inCall.store ({});
        return result;
    }

    // The host's GUI thread between its calls: the run loop's descriptors and timers.
    void runLoop (int milliseconds)
    {
        // Nothing here takes callLock or sets inCall, so a callback the plug-in makes from its
        // descriptors or timers is not counted as reentrant. Work the plug-in posted during a
        // call() gets its turn here, which is why the test runs the loop before checking for
        // restarts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // The pass works on copies of the registrations: a handler that registers or
            // unregisters descriptors while being called changes eventHandlers, not the vectors
            // walked here. The 5 ms limit on poll lets timers be looked at even when no descriptor
            // has data.
            std::vector<pollfd> fds;
            std::vector<Linux::IEventHandler*> handlers;
            for (auto& [handler, fd] : eventHandlers)
            {
                fds.push_back ({ fd, POLLIN, 0 });
                handlers.push_back (handler);
            }
            ::poll (fds.data(), (nfds_t) fds.size(), 5);
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    handlers[i]->onFDIsSet (fds[i].fd);
            const auto now = std::chrono::steady_clock::now();
            for (auto& timer : timers)
                if (now >= timer.next)
                {
                    // The next time counts from now, not from the missed deadline, so a late timer
                    // fires once and does not catch up. With a 10 ms interval, a timer due at 100
                    // and reached at 125 is next due at 135.
                    timer.next = now + std::chrono::milliseconds (timer.interval);
                    timer.handler->onTimer();
                }
        }
    }

    std::vector<std::string> reentries; // "restartComponent inside setParamNormalized (Program)"
    std::vector<std::string> offUiThread, afterLettingGo;
    std::vector<std::pair<Vst::ParamID, double>> edits;
    std::atomic<int> restarts { 0 };
    std::atomic<bool> letGo { false };
    const std::thread::id uiThread = std::this_thread::get_id();

    //==============================================================================
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return callback ("beginEdit"); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const auto result = callback ("performEdit");
        if (std::this_thread::get_id() == uiThread)
            edits.emplace_back (id, value);
        return result;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return callback ("endEdit"); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const auto result = callback ("restartComponent");
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++restarts;
        return result;
    }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        // The new size is confirmed to the view at once, within its own request; the X window
        // keeps the size it was created with.
        return view->onSize (rect);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // One handler may register several descriptors, each becoming an entry of its own;
        // unregistering takes the handler alone and so drops all of them.
        eventHandlers.emplace_back (handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(), [handler] (auto& e) { return e.first == handler; }),
                             eventHandlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // Due immediately: the first onTimer comes on the next pass of runLoop, and the interval
        // applies from then on.
        timers.push_back ({ handler, ms, std::chrono::steady_clock::now() });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (auto& t) { return t.handler == handler; }), timers.end());
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Each interface is a separate base with its own address inside the object, so the cast
        // must name the one asked for; storing plain this would give the caller the wrong method
        // table.
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
            return found (static_cast<Vst::IComponentHandler*> (this), obj);
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
            return found (static_cast<IPlugFrame*> (this), obj);
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return found (static_cast<Linux::IRunLoop*> (this), obj);
        // FUnknown is a base of all three interfaces, so a direct conversion would be ambiguous.
        // Going through IComponentHandler each time also gives the object one stable identity
        // pointer.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            return found (static_cast<Vst::IComponentHandler*> (this), obj);
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

private:
    // A registered timer; next is the earliest moment at which runLoop may fire it.
    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval interval;
        std::chrono::steady_clock::time_point next;
    };

    template <typename Interface>
    static tresult found (Interface* i, void** obj)
    {
        *obj = i;
        // No reference is added, because addRef and release count nothing on this object.
        return kResultOk;
    }

    tresult callback (const char* name)
    {
        const std::lock_guard guard (recording);
        const std::string call (name);
        if (letGo.load())
            afterLettingGo.push_back (call);
        if (std::this_thread::get_id() != uiThread)
            offUiThread.push_back (call);
        else if (inCall.load() == uiThread)
        {
            const bool programsOwnEdit = callUnderWay == "setParamNormalized (Program)" && call != "restartComponent";
            if (! programsOwnEdit)
                reentries.push_back (call + " inside " + callUnderWay);
        }
        return kResultOk;
    }

    std::mutex callLock, recording;
    // Thread now inside call(), or the default id when there is none; atomic because callbacks may
    // read it from other threads.
    std::atomic<std::thread::id> inCall {};
    // Read in callback() only after the thread id has matched, hence on the thread that wrote it.
    std::string callUnderWay;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> eventHandlers;
    std::vector<Timer> timers;
};

// Enough of an application for a plug-in that needs no messages from its host; it offers the
// host's run loop when given one.
struct MinimalApplication : public Vst::IHostApplication
{
    Linux::IRunLoop* runLoop = nullptr;

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Strict test host";
        for (int i = 0; i < 128; ++i)
            if ((name[i] = (Vst::TChar) text[i]) == 0)
                break;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        if (runLoop != nullptr && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = runLoop;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The plug-in module, its component and controller connected; the editor opens on a window.
struct LoadedPlugin
{
    LoadedPlugin (StrictHost& h, bool runLoopInContext) : host (h)
    {
        if (runLoopInContext)
            application.runLoop = &host;
        const auto so = kBundle + "/Contents/x86_64-linux/VX Vuruvidad.so";
        module = ::dlopen (so.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return;
        using Entry = bool (*) (void*);
        using Factory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<Factory> (::dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            return;
        factory = getFactory();
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
        }
        if (component == nullptr || component->initialize (&application) != kResultOk)
            return;
        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller->initialize (&application) != kResultOk)
            return;
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        controller->setComponentHandler (&host);
    }

    ~LoadedPlugin()
    {
        closeEditor();
        if (component != nullptr)
            component->setActive (false);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* p : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (p != nullptr)
                p->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            host.letGo = true;
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit")))
                exit();
            ::dlclose (module);
        }
        if (display != nullptr)
        {
            ::XDestroyWindow (display, window);
            ::XCloseDisplay (display);
        }
    }

    bool ready() const { return controller != nullptr; }

    bool openEditor()
    {
        display = ::XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        // Creating and mapping merely queue requests in Xlib; the flush sends them, so that the
        // server is told of the window before the view receives its id.
        window = ::XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 700, 0, 0, 0);
        ::XMapWindow (display, window);
        ::XFlush (display);
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return false;
        // The frame comes before attached(), because the plug-in reaches the host's run loop by
        // querying the frame for IRunLoop.
        view->setFrame (&host);
        return view->attached ((void*) window, kPlatformTypeX11EmbedWindowID) == kResultOk;
    }

    void closeEditor()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame (nullptr);
        view->release();
        // Clearing the pointer makes a second call do nothing: the test closes the editor itself
        // and the destructor calls this again.
        view = nullptr;
    }

    Vst::ParamID idNamed (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            if (controller->getParameterInfo (i, info) == kResultOk && toString (info.title) == title)
                return info.id;
        }
        // No title matched; the test asserts against this value before using an id.
        return Vst::kNoParamId;
    }

    static juce::String toString (const Vst::String128 s)
    {
        juce::String text;
        // The bound of 128 ends the loop even when the array has no terminating zero.
        for (int i = 0; i < 128 && s[i] != 0; ++i)
            text += (juce::juce_wchar) s[i];
        return text;
    }

    StrictHost& host;
    MinimalApplication application;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    Display* display = nullptr;
    Window window {};
};
} // namespace

namespace
{
struct HostSetup
{
    bool runLoopInContext, editorOpen;
    const char* name;
};

class RawVst3Host : public ::testing::TestWithParam<HostSetup>
{
};

// What the host shows: every value as it last read or was told it.
std::map<Vst::ParamID, double> shownBy (Vst::IEditController& controller)
{
    std::map<Vst::ParamID, double> shown;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info;
        if (controller.getParameterInfo (i, info) == kResultOk)
            shown[info.id] = controller.getParamNormalized (info.id);
    }
    return shown;
}
} // namespace

// A host picks programs, restores states and sets parameters, each inside its own lock: the
// plug-in reports a program's values inside the pick, as edits on the host's thread, asks for
// no restart inside any call, reports none of the host's other changes as edits, and calls the
// host only on its UI thread and never after it has let go.
TEST_P (RawVst3Host, CalledOnlyOnItsUiThreadAndNeverInsideItsOwnCall)
{
    const auto setup = GetParam();
    StrictHost host;
    {
        LoadedPlugin plugin (host, setup.runLoopInContext);
        ASSERT_TRUE (plugin.ready()) << "cannot load " << kBundle;

        // A host reads the latency right after setupProcessing (JUCE's does); a change of it
        // comes later, as a posted restart request.
        Vst::IAudioProcessor* processor = nullptr;
        ASSERT_EQ (plugin.component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor), kResultOk);
        Vst::ProcessSetup processSetup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        host.call ("setupProcessing", [&] { return processor->setupProcessing (processSetup); });
        EXPECT_EQ (processor->getLatencySamples(), 61u);
        processor->release();
        host.call ("setActive", [&] { return plugin.component->setActive (true); });

        if (setup.editorOpen)
            ASSERT_TRUE (plugin.openEditor()) << "no editor (is there an X display?)";
        host.runLoop (300);

        auto* controller = plugin.controller;
        const auto program = plugin.idNamed ("Program");
        const auto drive = plugin.idNamed ("Drive");
        ASSERT_NE (program, Vst::kNoParamId);
        ASSERT_NE (drive, Vst::kNoParamId);
        Vst::ParameterInfo programInfo;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
            if (controller->getParameterInfo (i, programInfo) == kResultOk && programInfo.id == program)
                break;
        const int programs = programInfo.stepCount + 1;
        ASSERT_GT (programs, 2);

        // Programs are picked from the host's menu, not automated; nor is the oversampling,
        // whose every change moves the latency.
        EXPECT_NE (programInfo.flags & Vst::ParameterInfo::kIsProgramChange, 0);
        EXPECT_EQ (programInfo.flags & Vst::ParameterInfo::kCanAutomate, 0);
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            if (controller->getParameterInfo (i, info) == kResultOk && LoadedPlugin::toString (info.title) != "Program")
                EXPECT_EQ ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0, LoadedPlugin::toString (info.title) != "Oversampling")
                    << LoadedPlugin::toString (info.title);
        }

        HarmonicsProcessor reference; // the factory bank and the parameters' ranges
        const auto& bank = reference.presets.factoryBank();
        ASSERT_EQ ((int) bank.size(), programs);
        auto* driveParameter = reference.parameters.getParameter ("drive");
        const auto driveIndex = (size_t) vuruvidad::parameterIndex ("drive");

        auto shown = shownBy (*controller);
        for (int pick : { 3, 7, 7, 1, programs - 1 })
        {
            SCOPED_TRACE ("program " + std::to_string (pick));
            host.edits.clear();
            const int restartsBefore = host.restarts;
            host.call ("setParamNormalized (Program)", [&] { return controller->setParamNormalized (program, (double) pick / (programs - 1)); });
            shown[program] = (double) pick / (programs - 1);
            for (auto [id, value] : host.edits)
                shown[id] = value;
            // Right after the call, from the edits alone, the host shows what the plug-in holds.
            for (auto [id, value] : shownBy (*controller))
                EXPECT_NEAR (shown[id], value, 1e-9) << "parameter " << id;
            const double expected = driveParameter->convertTo0to1 (bank[(size_t) pick].values[driveIndex]);
            EXPECT_NEAR (shown[drive], expected, 1e-6);
            host.runLoop (250);
            EXPECT_EQ (host.restarts, restartsBefore) << "a restart asked for after the program's values were reported";
            EXPECT_NEAR (controller->getParamNormalized (drive), expected, 1e-6);
            EXPECT_NEAR (controller->getParamNormalized (program), (double) pick / (programs - 1), 1e-9);
        }

        // A state saved now, then the host's parameter changes, then the state restored.
        auto* saved = new MemoryStream();
        host.call ("getState", [&] { return plugin.component->getState (saved); });
        const double savedDrive = controller->getParamNormalized (drive);
        for (double value : { 0.1, 0.9, 0.4 })
        {
            host.call ("setParamNormalized (Drive)", [&] { return controller->setParamNormalized (drive, value); });
            host.runLoop (50);
        }
        saved->seek (0, IBStream::kIBSeekSet, nullptr);
        host.call ("setState", [&] { return plugin.component->setState (saved); });
        saved->seek (0, IBStream::kIBSeekSet, nullptr);
        host.call ("setComponentState", [&] { return controller->setComponentState (saved); });
        host.runLoop (250);
        EXPECT_NEAR (controller->getParamNormalized (drive), savedDrive, 1e-6);

        // Work left pending as the host lets go: a restored state's restart, a new program.
        saved->seek (0, IBStream::kIBSeekSet, nullptr);
        host.call ("setComponentState", [&] { return controller->setComponentState (saved); });
        host.call ("setParamNormalized (Program)", [&] { return controller->setParamNormalized (program, 2.0 / (programs - 1)); });
        saved->release();
        plugin.closeEditor();
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    EXPECT_TRUE (host.reentries.empty()) << host.reentries.size() << " calls back, the first: " << host.reentries.front();
    EXPECT_TRUE (host.afterLettingGo.empty()) << host.afterLettingGo.size() << " calls after the host let go, the first: " << host.afterLettingGo.front();
    if (setup.runLoopInContext)
        EXPECT_TRUE (host.offUiThread.empty()) << host.offUiThread.size() << " calls off the host's UI thread, the first: " << host.offUiThread.front();
    else // while no run loop is offered (the editor closed) the plug-in's own thread may ask for restarts, and nothing else
        for (const auto& call : host.offUiThread)
            EXPECT_EQ (call, "restartComponent");
}

INSTANTIATE_TEST_SUITE_P (Hosts, RawVst3Host,
                          ::testing::Values (HostSetup { true, false, "RunLoopInContextEditorClosed" },
                                             HostSetup { true, true, "RunLoopInContextEditorOpen" },
                                             HostSetup { false, true, "RunLoopOnTheEditorsFrame" },
                                             HostSetup { false, false, "NoRunLoop" }),
                          [] (const auto& info) { return std::string (info.param.name); });
