// The built CLAP in a small CLAP host of our own: dlopen the .clap, clap_entry, the plug-in
// factory, create, activate, process, and the params, state, latency and audio-ports extensions;
// the same plug-in as the in-process processor and the VST3.
#include "../AllocationGuard.h"
#include "../TestHelpers.h"

#include <clap/clap.h>
#include <gtest/gtest.h>
#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <atomic>
#include <cstring>
#include <thread>

using namespace testing_support;

namespace
{
// Opening a module, as a host on either system does.
void* openModule (const char* path)
{
   #if JUCE_WINDOWS
    return (void*) LoadLibraryA (path);
   #else
    return dlopen (path, RTLD_NOW | RTLD_LOCAL);
   #endif
}
void* symbolOf (void* module, const char* name)
{
   #if JUCE_WINDOWS
    return (void*) GetProcAddress ((HMODULE) module, name);
   #else
    return dlsym (module, name);
   #endif
}
std::string moduleError()
{
   #if JUCE_WINDOWS
    return "LoadLibrary error " + std::to_string (GetLastError());
   #else
    const char* e = dlerror();
    return e != nullptr ? e : "";
   #endif
}

// The host side: what the plug-in asks of it, counted, and where each request came from.
struct Host
{
    clap_host host {};
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> audioThread {}; // the thread a process() call runs on, while it runs
    std::atomic<bool> inProcess { false };
    std::atomic<int> restartRequests { 0 }, callbackRequests { 0 }, latencyChanges { 0 }, flushRequests { 0 };
    std::atomic<int> callsFromTheAudioThread { 0 }; // requests CLAP forbids there
    std::atomic<int> callsInsideProcess { 0 };

    clap_host_latency latency { [] (const clap_host* h) { ++self (h).latencyChanges; } };
    clap_host_params params { [] (const clap_host*, clap_param_rescan_flags) {}, [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                              [] (const clap_host* h)
                              {
                                  auto& s = self (h);
                                  ++s.flushRequests;
                                  if (s.inProcess.load())
                                      ++s.callsFromTheAudioThread;
                              } };
    clap_host_state state { [] (const clap_host*) {} };
    // The plug-in's JUCE runs its message loop on the host's timers (CLAP on Linux).
    std::vector<clap_id> timers;
    clap_host_timer_support timerSupport { [] (const clap_host* h, uint32_t, clap_id* id)
                                           {
                                               auto& s = self (h);
                                               *id = (clap_id) s.timers.size() + 1;
                                               s.timers.push_back (*id);
                                               return true;
                                           },
                                           [] (const clap_host* h, clap_id id)
                                           {
                                               auto& t = self (h).timers;
                                               t.erase (std::remove (t.begin(), t.end(), id), t.end());
                                               return true;
                                           } };
    clap_host_thread_check threadCheck { [] (const clap_host* h) { return std::this_thread::get_id() == self (h).mainThread; },
                                         [] (const clap_host* h) { return std::this_thread::get_id() == self (h).audioThread.load(); } };

    Host()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "vx-test-host";
        host.vendor = "Corvane Audio";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host* h, const char* id) -> const void*
        {
            auto& s = self (h);
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0) return &s.latency;
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &s.params;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0) return &s.state;
            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0) return &s.threadCheck;
            if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return &s.timerSupport;
            return nullptr;
        };
        host.request_restart = [] (const clap_host* h) { ++self (h).restartRequests; };
        host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host* h) { ++self (h).callbackRequests; };
    }
    static Host& self (const clap_host* h) { return *static_cast<Host*> (h->host_data); }
};

struct Library
{
    Library()
    {
        handle = openModule (VX_CLAP_PATH);
        if (handle == nullptr)
        {
            error = moduleError();
            return;
        }
        entry = static_cast<const clap_plugin_entry*> (symbolOf (handle, "clap_entry"));
        if (entry != nullptr && entry->init (VX_CLAP_PATH))
            factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }
    ~Library()
    {
        if (entry != nullptr)
            entry->deinit();
        // Left loaded: JUCE's statics in the module outlive the test (as hosts keep modules).
    }
    void* handle = nullptr;
    std::string error;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
};

Library& library()
{
    static Library lib;
    return lib;
}

// Events in a block, in time order.
struct EventList
{
    std::vector<clap_event_param_value> events;
    clap_input_events list { this, [] (const clap_input_events* l) { return (uint32_t) static_cast<const EventList*> (l->ctx)->events.size(); },
                             [] (const clap_input_events* l, uint32_t i) { return &static_cast<const EventList*> (l->ctx)->events[i].header; } };
};

clap_output_events ignoredOutput { nullptr, [] (const clap_output_events*, const clap_event_header_t*) { return true; } };

class Instance
{
public:
    explicit Instance (Host& h) : host (h)
    {
        auto* f = library().factory;
        if (f == nullptr)
            return;
        plugin = f->create_plugin (f, &host.host, VX_CLAP_ID);
        if (plugin == nullptr || ! plugin->init (plugin))
        {
            plugin = nullptr;
            return;
        }
        params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
        ports = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
        timer = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    }
    ~Instance()
    {
        if (plugin == nullptr)
            return;
        deactivate();
        plugin->destroy (plugin);
    }

    bool activate (double rate = 48000.0, uint32_t block = 512)
    {
        active = plugin->activate (plugin, rate, 1, block);
        return active;
    }
    void deactivate()
    {
        if (! active)
            return;
        if (processing)
            onAudioThread ([this] { plugin->stop_processing (plugin); });
        processing = false;
        plugin->deactivate (plugin);
        active = false;
    }
    // As hosts do: processing on a thread of its own (a new one each time: any thread can be the
    // audio thread while it processes).
    template <typename Work>
    void onAudioThread (Work&& work)
    {
        std::thread audio ([&]
        {
            host.audioThread = std::this_thread::get_id();
            host.inProcess = true;
            work();
            host.inProcess = false;
            host.audioThread = std::thread::id {};
        });
        audio.join();
    }

    clap_param_info info (uint32_t index) const
    {
        clap_param_info i {};
        params->get_info (plugin, index, &i);
        return i;
    }
    std::optional<clap_param_info> infoNamed (const juce::String& name) const
    {
        for (uint32_t i = 0; i < params->count (plugin); ++i)
            if (const auto p = info (i); name == p.name)
                return p;
        return std::nullopt;
    }
    double value (clap_id id) const
    {
        double v = -1.0;
        params->get_value (plugin, id, &v);
        return v;
    }
    // A parameter event at `time` of the next block, in the host's units for it.
    clap_event_param_value event (const juce::String& name, double value, uint32_t time) const
    {
        const auto p = *infoNamed (name);
        clap_event_param_value e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = p.id;
        e.cookie = p.cookie;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        return e;
    }
    // Values set outside processing, as a host's flush does.
    void flush (std::vector<clap_event_param_value> events)
    {
        EventList in { std::move (events) };
        params->flush (plugin, &in.list, &ignoredOutput);
    }

    // One block through the plug-in, in place, with its events.
    void process (std::vector<std::vector<float>>& audio, size_t start, uint32_t frames, std::vector<clap_event_param_value> events = {})
    {
        std::vector<float> out0 (frames), out1 (frames);
        float* in[2] = { audio[0].data() + start, audio[1].data() + start };
        float* out[2] = { out0.data(), out1.data() };
        clap_audio_buffer input { in, nullptr, 2, 0, 0 }, output { out, nullptr, 2, 0, 0 };
        EventList list { std::move (events) };
        clap_process p {};
        p.steady_time = (int64_t) start;
        p.frames_count = frames;
        p.audio_inputs = &input;
        p.audio_outputs = &output;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = &list.list;
        p.out_events = &ignoredOutput;
        onAudioThread ([&]
        {
            if (! std::exchange (processing, true))
                plugin->start_processing (plugin);
            const AllocationGuard noAllocations;
            plugin->process (plugin, &p);
            allocationsInLastProcess = noAllocations.allocations();
        });
        std::copy (out0.begin(), out0.end(), audio[0].begin() + (long) start);
        std::copy (out1.begin(), out1.end(), audio[1].begin() + (long) start);
    }

    // The main thread's share: the plug-in's timers (its message loop) and the callbacks it
    // asked for.
    void runMainThread (int ms)
    {
        for (int i = 0; i < ms / 5; ++i)
        {
           #if JUCE_WINDOWS
            // The plug-in's JUCE gets its messages through this thread's window messages.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
           #else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
           #endif
            if (timer != nullptr)
                for (auto id : std::vector<clap_id> (host.timers))
                    timer->on_timer (plugin, id);
            if (host.callbackRequests.exchange (0) > 0)
                plugin->on_main_thread (plugin);
        }
    }

    std::vector<uint8_t> save() const
    {
        std::vector<uint8_t> bytes;
        clap_ostream out { &bytes, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
                           {
                               auto* b = static_cast<std::vector<uint8_t>*> (s->ctx);
                               b->insert (b->end(), (const uint8_t*) data, (const uint8_t*) data + size);
                               return (int64_t) size;
                           } };
        EXPECT_TRUE (state->save (plugin, &out));
        return bytes;
    }
    bool load (const std::vector<uint8_t>& bytes)
    {
        struct Reader { const std::vector<uint8_t>& bytes; size_t at = 0; } reader { bytes };
        clap_istream in { &reader, [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
                          {
                              auto* r = static_cast<Reader*> (s->ctx);
                              const auto n = std::min<uint64_t> (size, r->bytes.size() - r->at);
                              std::memcpy (buffer, r->bytes.data() + r->at, n);
                              r->at += n;
                              return (int64_t) n;
                          } };
        return state->load (plugin, &in);
    }

    Host& host;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_timer_support* timer = nullptr;
    bool active = false, processing = false;
    std::size_t allocationsInLastProcess = 0;
};

std::vector<std::vector<float>> music (int length)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) length));
    juce::Random rng (9);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            x[(size_t) c][(size_t) i] = 0.4f * std::sin (0.021f * (float) i * (float) (c + 1)) + 0.05f * (rng.nextFloat() - 0.5f);
    return x;
}

float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float most = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            most = std::max (most, std::abs (a[c][i] - b[c][i]));
    return most;
}
} // namespace

// What a CLAP host's browser and generic view show: the id, the features, our parameters in
// our order with ids that are the hash of our parameter IDs (stable as long as those are), the
// choices stepped from 0 to their last, the bypass flagged as the host's, texts in our units.
TEST (ClapHost, IdentityParametersAndPorts)
{
    ASSERT_NE (library().factory, nullptr) << VX_CLAP_PATH << ": " << library().error;
    auto* factory = library().factory;
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* d = factory->get_plugin_descriptor (factory, 0);
    EXPECT_STREQ (d->id, VX_CLAP_ID);
    EXPECT_STREQ (d->name, "VX Vuruvidad");
    EXPECT_STREQ (d->vendor, "Corvane Audio");
    juce::StringArray features;
    for (auto* f = d->features; *f != nullptr; ++f)
        features.add (*f);
    EXPECT_TRUE (features.contains (CLAP_PLUGIN_FEATURE_AUDIO_EFFECT) && features.contains (CLAP_PLUGIN_FEATURE_DISTORTION)
                 && features.contains (CLAP_PLUGIN_FEATURE_STEREO)) << features.joinIntoString (", ").toStdString();

    Host host;
    Instance clap (host);
    ASSERT_NE (clap.plugin, nullptr);
    HarmonicsProcessor ours;
    const auto& parameters = ours.getParameters();
    ASSERT_EQ ((int) clap.params->count (clap.plugin), parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (param, nullptr);
        const auto p = clap.info ((uint32_t) i);
        SCOPED_TRACE (p.name);
        EXPECT_EQ (juce::String (p.name), param->getName (100));
        EXPECT_EQ (p.id, (clap_id) param->getParameterID().hashCode());
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, param->isAutomatable());
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_BYPASS) != 0, param == ours.getBypassParameter());
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            EXPECT_TRUE (p.flags & CLAP_PARAM_IS_STEPPED);
            EXPECT_EQ (p.min_value, 0.0);
            EXPECT_EQ (p.max_value, choice->choices.size() - 1.0);
            EXPECT_EQ (p.default_value, (double) choice->getIndex());
            char text[64] {};
            ASSERT_TRUE (clap.params->value_to_text (clap.plugin, p.id, p.max_value, text, sizeof (text)));
            EXPECT_EQ (juce::String (text), choice->choices[choice->choices.size() - 1]);
        }
        else
        {
            EXPECT_FALSE (p.flags & CLAP_PARAM_IS_STEPPED);
            EXPECT_EQ (p.min_value, 0.0);
            EXPECT_EQ (p.max_value, 1.0);
            EXPECT_FLOAT_EQ ((float) p.default_value, param->getDefaultValue());
            char text[64] {};
            ASSERT_TRUE (clap.params->value_to_text (clap.plugin, p.id, 0.75, text, sizeof (text)));
            EXPECT_EQ (juce::String (text).trim(), (param->getText (0.75f, 64) + " " + param->getLabel()).trim());
        }
    }
    ASSERT_NE (clap.ports, nullptr);
    for (bool isInput : { true, false })
    {
        ASSERT_EQ (clap.ports->count (clap.plugin, isInput), 1u);
        clap_audio_port_info port {};
        ASSERT_TRUE (clap.ports->get (clap.plugin, 0, isInput, &port));
        EXPECT_EQ (port.channel_count, 2u);
        EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    }
}

// A state saved by one instance loads in another with every value, and in the processor as the
// other formats hand it over (and back); a corrupt state is refused (and said to be), the
// instance keeps its settings and plays on.
TEST (ClapHost, StateRoundTripAndACorruptStateRefused)
{
    Host host;
    Instance a (host), b (host);
    ASSERT_TRUE (a.plugin != nullptr && b.plugin != nullptr);
    a.flush ({ a.event ("Drive", 13.7 / 24.0, 0), a.event ("Mid Type", 2.0, 0), a.event ("Mod 1 Source", 1.0, 0),
               a.event ("Low Split", 0.3, 0), a.event ("Mix", 0.425, 0) });
    EXPECT_NEAR (a.value (a.infoNamed ("Drive")->id), 13.7 / 24.0, 1e-6);
    const auto saved = a.save();
    ASSERT_TRUE (b.load (saved));
    for (uint32_t i = 0; i < a.params->count (a.plugin); ++i)
    {
        const auto p = a.info (i);
        EXPECT_FLOAT_EQ ((float) b.value (p.id), (float) a.value (p.id)) << p.name; // values are floats
    }

    // The same state as every other format's: what the CLAP saved loads in the processor as a VST3
    // or LV2 host hands it over, and what the processor saved loads in the CLAP.
    HarmonicsProcessor inProcess;
    ASSERT_TRUE (inProcess.loadState (saved.data(), (int) saved.size()));
    EXPECT_FLOAT_EQ (getParam (inProcess, "drive"), 13.7f);
    EXPECT_FLOAT_EQ (getParam (inProcess, "mod1source"), 1.0f);
    setParam (inProcess, "highlevel", -3.5f);
    juce::MemoryBlock fromProcessor;
    inProcess.getStateInformation (fromProcessor);
    Instance c (host);
    ASSERT_TRUE (c.load (std::vector<uint8_t> ((const uint8_t*) fromProcessor.getData(), (const uint8_t*) fromProcessor.getData() + fromProcessor.getSize())));
    char text[64] {};
    ASSERT_TRUE (c.params->value_to_text (c.plugin, c.infoNamed ("High Level")->id, c.value (c.infoNamed ("High Level")->id), text, sizeof (text)));
    EXPECT_EQ (juce::String (text), "-3.5 dB");

    for (const auto& corrupt : { std::vector<uint8_t> { 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' },
                                 std::vector<uint8_t> (saved.begin(), saved.begin() + (long) saved.size() / 2) })
    {
        EXPECT_FALSE (b.load (corrupt)) << "a corrupt state is refused";
        EXPECT_NEAR (b.value (b.infoNamed ("Drive")->id), 13.7 / 24.0, 1e-6) << "the settings stay";
        EXPECT_EQ (b.value (b.infoNamed ("Mod 1 Source")->id), 1.0);
    }
    ASSERT_TRUE (b.activate());
    auto audio = music (2048);
    for (size_t start = 0; start < 2048; start += 512)
        b.process (audio, start, 512);
    for (const auto& channel : audio)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

// The same sound as the processor in process (and so as the VST3, which the other hosted tests
// hold to it): a render with a parameter event inside a block, which lands at its sample (the
// processor in process gets the change between two blocks cut there).
TEST (ClapHost, RendersAsInProcessWithEventsAtTheirSample)
{
    Host host;
    Instance clap (host);
    ASSERT_NE (clap.plugin, nullptr);
    clap.flush ({ clap.event ("Drive", 15.0 / 24.0, 0), clap.event ("Mid Type", 1.0, 0) });
    ASSERT_TRUE (clap.activate (48000.0, 512));
    auto viaClap = music (512 * 94);
    const double mixAt = 0.6; // Mix from 100 % to 60 %, 300 samples into the block at 24576
    for (size_t start = 0; start < viaClap[0].size(); start += 512)
        clap.process (viaClap, start, 512, start == 24576 ? std::vector { clap.event ("Mix", mixAt, 300) } : std::vector<clap_event_param_value> {});

    HarmonicsProcessor ours;
    setParam (ours, "drive", 15.0f);
    setParam (ours, "midmode", 1.0f);
    ours.setRateAndBufferSizeDetails (48000.0, 512);
    ours.prepareToPlay (48000.0, 512);
    auto inProcess = music (512 * 94);
    juce::MidiBuffer midi;
    auto run = [&] (size_t start, int frames)
    {
        float* channels[2] = { inProcess[0].data() + start, inProcess[1].data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, frames);
        ours.processBlock (buffer, midi);
    };
    for (size_t start = 0; start < inProcess[0].size(); start += 512)
    {
        if (start == 24576)
        {
            run (start, 300);
            ours.parameters.getParameter ("mix")->setValueNotifyingHost ((float) mixAt);
            run (start + 300, 212);
        }
        else
            run (start, 512);
    }
    EXPECT_LT (largestDifference (viaClap, inProcess), 1.0e-6f);
}

// The latency of each oversampling factor, as in process; a change while active asks the host
// to restart (CLAP lets latency change only while deactivated), after which it reads the new
// one. Nothing of the plug-in's requests comes from the audio thread, and processing allocates
// nothing.
TEST (ClapHost, LatencyPerFactorAndNothingForbiddenOnTheAudioThread)
{
    Host host;
    Instance clap (host);
    ASSERT_NE (clap.plugin, nullptr);
    ASSERT_TRUE (clap.activate (48000.0, 512));
    EXPECT_EQ ((int) clap.latency->get (clap.plugin), vuruvidad::AudioEngine::latencyOf (0));
    auto audio = music (512 * 40);
    int told = 0;
    for (int factor : { 2, 1 })
    {
        for (size_t start = 0; start < audio[0].size(); start += 512)
        {
            // (A linked band's type changed by the host: the plug-in carries it to the other two
            // on the audio thread, and the host hears of them from the next block's output.)
            clap.process (audio, start, 512, start == 0 ? std::vector { clap.event ("Oversampling", factor, 17), clap.event ("Drive", 0.5, 100),
                                                                         clap.event ("Mid Type", 3.0 - factor, 200) }
                                                        : std::vector<clap_event_param_value> {});
            EXPECT_EQ (clap.allocationsInLastProcess, 0u) << "block at " << start;
            clap.runMainThread (10);
        }
        EXPECT_GT (host.restartRequests.load(), told) << "the host is asked to restart for the new latency";
        told = host.restartRequests.load();
        clap.deactivate();
        ASSERT_TRUE (clap.activate (48000.0, 512));
        EXPECT_EQ ((int) clap.latency->get (clap.plugin), vuruvidad::AudioEngine::latencyOf (factor)) << factor;
    }
    EXPECT_EQ (host.callsFromTheAudioThread.load(), 0);
}

// The factory bank in a CLAP host's preset browser: the preset-discovery factory has one
// provider, which declares the bank inside the plug-in and lists every program with its
// name, description and our plug-in's id; loading one by its key sets the program's values.
TEST (ClapHost, TheFactoryBankInTheHostsPresetBrowser)
{
    auto* entry = library().entry;
    ASSERT_NE (entry, nullptr);
    const auto* factory = static_cast<const clap_preset_discovery_factory*> (entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), factory);
    ASSERT_EQ (factory->count (factory), 1u);
    const auto* descriptor = factory->get_descriptor (factory, 0);
    ASSERT_NE (descriptor, nullptr);

    struct Indexer
    {
        std::vector<clap_preset_discovery_location> locations;
        struct Found { std::string name, key, description, pluginId; uint32_t flags = 0; };
        std::vector<Found> presets;
    } seen;
    clap_preset_discovery_indexer indexer {};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "vx-test-indexer";
    indexer.indexer_data = &seen;
    indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
    indexer.declare_location = [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
    {
        static_cast<Indexer*> (i->indexer_data)->locations.push_back (*l);
        return true;
    };
    indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
    indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };
    const auto* provider = factory->create (factory, &indexer, descriptor->id);
    ASSERT_NE (provider, nullptr);
    ASSERT_TRUE (provider->init (provider));
    ASSERT_EQ (seen.locations.size(), 1u);
    EXPECT_EQ (seen.locations[0].kind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ (seen.locations[0].location, nullptr);

    clap_preset_discovery_metadata_receiver receiver {};
    receiver.receiver_data = &seen;
    receiver.on_error = [] (const clap_preset_discovery_metadata_receiver*, int32_t, const char* message) { ADD_FAILURE() << message; };
    receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
    {
        static_cast<Indexer*> (r->receiver_data)->presets.push_back ({ name, key, {}, {}, 0 });
        return true;
    };
    receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
    { static_cast<Indexer*> (r->receiver_data)->presets.back().pluginId = std::string (id->abi) + ":" + id->id; };
    receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver* r, uint32_t flags)
    { static_cast<Indexer*> (r->receiver_data)->presets.back().flags = flags; };
    receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_description = [] (const clap_preset_discovery_metadata_receiver* r, const char* d)
    { static_cast<Indexer*> (r->receiver_data)->presets.back().description = d; };
    receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
    receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
    ASSERT_TRUE (provider->get_metadata (provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
    provider->destroy (provider);

    HarmonicsProcessor ours;
    const auto& bank = ours.presets.factoryBank();
    ASSERT_EQ (seen.presets.size(), bank.size());
    for (size_t i = 0; i < bank.size(); ++i)
    {
        EXPECT_EQ (seen.presets[i].name, bank[i].name.toStdString());
        EXPECT_EQ (seen.presets[i].description, bank[i].description.toStdString());
        EXPECT_EQ (seen.presets[i].pluginId, std::string ("clap:") + VX_CLAP_ID);
        EXPECT_EQ (seen.presets[i].flags, (uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }

    // The host loads one by its key: the plug-in plays the program's values; a key it never
    // listed, or a file location, is refused.
    Host host;
    Instance clap (host);
    ASSERT_NE (clap.plugin, nullptr);
    const auto* load = static_cast<const clap_plugin_preset_load*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_PRESET_LOAD));
    ASSERT_NE (load, nullptr);
    const size_t picked = bank.size() - 4; // "Tempo Pump Drive"
    ASSERT_TRUE (load->from_location (clap.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, seen.presets[picked].key.c_str()));
    for (size_t i = 0; i < (size_t) vuruvidad::ids::numParameters; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (ours.parameters.getParameter (vuruvidad::ids::all[i]));
        const auto p = *clap.infoNamed (param->getName (100));
        if (vuruvidad::presetLeavesAlone (i))
            continue;
        const bool choice = dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr;
        const double expected = choice ? (double) bank[picked].values[i] : (double) param->convertTo0to1 (bank[picked].values[i]);
        EXPECT_NEAR (clap.value (p.id), expected, 1e-5) << p.name;
    }
    EXPECT_FALSE (load->from_location (clap.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "999"));
    EXPECT_FALSE (load->from_location (clap.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x.vxpreset", "0"));
}
