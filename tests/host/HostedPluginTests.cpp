#include "../AllocationGuard.h"
#include "../TestHelpers.h"

#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
// JUCE 7.0.5's VST3 host asserts when a plug-in asks it for a restart from a thread other than
// the host's message thread. A JUCE plug-in on Linux has no host run loop until its editor
// opens, so it asks (for its latency) from its own message thread, in any host: that one
// assertion of the test's host is logged as a note. Every other assertion, the plug-ins' own
// included, still prints "JUCE Assertion failure" and fails the test.
class HostSideAssertions : public juce::Logger, public ::testing::Environment
{
public:
    void SetUp() override { juce::Logger::setCurrentLogger (this); }
    void TearDown() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        if (message == "JUCE Assertion failure in juce_VST3PluginFormat.cpp:3635")
            juce::Logger::outputDebugString ("note: the plug-in asked the test's VST3 host for a restart from its own message thread");
        else
            juce::Logger::outputDebugString (message);
    }
};

[[maybe_unused]] auto* const hostSideAssertions = ::testing::AddGlobalTestEnvironment (new HostSideAssertions());

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String identifier;
    juce::String searchPath; // LV2 bundles are found through their folder, then by URI
    juce::String bundle;     // the folder the plug-in's binary must be loaded from
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

// The built plug-ins, or installed copies named by VX_TEST_VST3_DIR / VX_TEST_LV2_DIR (the
// folders holding the bundles).
std::vector<Format> formats()
{
    const juce::String built (VX_PLUGIN_DIR);
    auto folder = [] (const char* variable, const juce::String& fallback)
    {
        const auto* value = std::getenv (variable);
        return value != nullptr && *value != 0 ? juce::String (value) : fallback;
    };
    const auto vst3 = folder ("VX_TEST_VST3_DIR", built + "/VST3") + "/VX Vuruvidad.vst3";
    const auto lv2 = folder ("VX_TEST_LV2_DIR", built + "/LV2");
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, vst3, {}, vst3 },
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, VX_LV2_URI, lv2, lv2 + "/VX Vuruvidad.lv2" },
    };
}

using FormatKeeper = std::vector<std::unique_ptr<juce::AudioPluginFormat>>;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Format& f, FormatKeeper& keeper,
                                                       double rate = 48000.0, int block = 512)
{
    auto format = f.make();
    if (f.searchPath.isNotEmpty())
        format->searchPathsForPlugins (juce::FileSearchPath (f.searchPath), true, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, f.identifier);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    keeper.push_back (std::move (format)); // outlive the instance
    return instance;
}


std::vector<float> testSignal (int length, int channel)
{
    std::vector<float> x ((size_t) length);
    juce::Random rng (42 + channel);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = 0.5f * std::sin (0.031f * (float) i * (float) (channel + 1)) + 0.1f * (rng.nextFloat() - 0.5f);
    return x;
}

// Settings by ID, in the parameter's own units.
const std::vector<std::pair<const char*, float>> kSettings {
    { "modelink", 1.0f }, // first, so the type link leaves the band types below as they are
    { "drive", 15.0f }, { "mid", 160.0f }, { "highmode", 2.0f }, { "lowmode", 1.0f }, { "match", 1.0f }, { "mix", 80.0f },
};

// Applies kSettings to any instance, hosted or not, through the hosted parameter with the same
// name; the normalised value comes from our own parameter's range.
void applySettings (juce::AudioProcessor& p, const juce::String& except = {})
{
    HarmonicsProcessor ours;
    for (auto [id, value] : kSettings)
    {
        if (except == id)
            continue;
        auto* own = ours.parameters.getParameter (id);
        for (auto* param : p.getParameters())
            if (param->getName (100) == own->getName (100))
                param->setValueNotifyingHost (own->convertTo0to1 (value));
    }
}

// LV2 plug-ins exchange parameter values with the host while they run, as in a live session.
void runOneBlock (juce::AudioProcessor& plugin, int blockSize = 64)
{
    plugin.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
// A host learns the plug-in's latency once it runs (VST3 through a restart request from the
// plug-in's own message thread, LV2 through its latency port) and then prepares again, which also
// starts the hosted instance, and the in-process reference if one is given, from a clean state.
void runOnceThenPrepare (juce::AudioProcessor& plugin, int block, HarmonicsProcessor* reference = nullptr)
{
    runOneBlock (plugin);
    plugin.prepareToPlay (48000.0, block);
    if (reference != nullptr)
        reference->prepareToPlay (48000.0, block);
}

// The largest sample difference between two multichannel signals from sample `from` on.
float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, size_t from)
{
    float worst = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = from; i < a[c].size(); ++i)
            worst = std::max (worst, std::abs (a[c][i] - b[c][i]));
    return worst;
}

// A state as the host saves it, and given back to an instance (the same or another).
juce::MemoryBlock savedState (juce::AudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void restoreState (juce::AudioProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

class Hosted : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        return loadPlugin (GetParam(), formatsInUse, rate, block);
    }

    static bool isLv2() { return juce::String (GetParam().name) == "LV2"; }

    // JUCE's LV2 host shows the standard "enabled" port as a host bypass parameter of its own;
    // it is not one of ours (it drives our "Bypass").
    static bool isLv2EnabledPort (juce::AudioProcessor& p, juce::AudioProcessorParameter* param)
    {
        return isLv2() && param == p.getBypassParameter();
    }

    // The hosted parameter with this (display) name.
    static juce::AudioProcessorParameter* byName (juce::AudioProcessor& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (100) == name && ! isLv2EnabledPort (p, param))
                return param;
        return nullptr;
    }

    // Changes every setting (fractional ones included), saves through the host, loads into a
    // new instance and expects every parameter back.
    void expectStateRoundTrip()
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin);
        for (auto* name : { "Low On", "Mid Solo", "Bypass", "Tube (old sessions)", "Low", "Low Solo", "Mid On",
                            "Mid Type", "High", "High On", "High Solo", "Delta", "High Stereo" })
            byName (*plugin, name)->setValueNotifyingHost (1.0f);
        byName (*plugin, "Low Stereo")->setValueNotifyingHost (1.0f / 3.0f); // "Mid"
        byName (*plugin, "Mid Stereo")->setValueNotifyingHost (2.0f / 3.0f); // "Side"
        byName (*plugin, "Oversampling")->setValueNotifyingHost (1.0f); // "16x"
        byName (*plugin, "Low Split")->setValueNotifyingHost (0.3f);
        byName (*plugin, "High Split")->setValueNotifyingHost (0.7f);
        byName (*plugin, "Drive")->setValueNotifyingHost (13.7f / 24.0f);
        byName (*plugin, "Mix")->setValueNotifyingHost (0.425f);
        const std::pair<const char*, float> bandControls[] { { "Low Level", 0.3f }, { "Mid Level", 0.65f }, { "High Level", 0.8f },
                                                             { "Low Mix", 0.25f }, { "Mid Mix", 0.0f }, { "High Mix", 0.7f },
                                                             { "Low Dynamics", 0.1f }, { "Mid Dynamics", 0.9f }, { "High Dynamics", 0.2f } };
        for (const auto& [name, value] : bandControls)
            byName (*plugin, name)->setValueNotifyingHost (value);
        HarmonicsProcessor legal; // the modulation: away from every default, at values its parameters can hold
        for (auto* ours : legal.getParameters())
            if (const auto name = ours->getName (100); name.startsWith ("LFO ") || name.startsWith ("Envelope ") || name.startsWith ("Mod "))
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (ours))
                {
                    // In the host's own 0..1: JUCE's LV2 host spreads the plain value evenly over the range.
                    const auto& range = ranged->getNormalisableRange();
                    const auto legal = ranged->convertFrom0to1 (0.6f);
                    byName (*plugin, name)->setValueNotifyingHost (isLv2() ? (legal - range.start) / (range.end - range.start)
                                                                           : ranged->convertTo0to1 (legal));
                }
        runOneBlock (*plugin);
        auto restored = load();
        ASSERT_NE (restored, nullptr);
        restoreState (*restored, savedState (*plugin));
        runOneBlock (*restored);
        HarmonicsProcessor reference;
        for (auto* ours : reference.getParameters())
        {
            const auto name = ours->getName (100);
            auto* saved = byName (*plugin, name);
            auto* loaded = byName (*restored, name);
            ASSERT_TRUE (saved != nullptr && loaded != nullptr) << name;
            if (isLv2() && name == "Bypass")
                continue; // LV2: follows the "enabled" port, a port value the host keeps in its own session
            EXPECT_FLOAT_EQ (loaded->getValue(), saved->getValue()) << name;
            EXPECT_NE (saved->getValue(), ours->getDefaultValue()) << name; // every setting was changed
        }
        EXPECT_NEAR (byName (*restored, "Drive")->getValue(), 13.7f / 24.0f, 1e-5f);
    }

    FormatKeeper formatsInUse;
};

} // namespace

TEST_P (Hosted, IdentityAndParameters)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr) << "could not load " << GetParam().identifier;
    EXPECT_EQ (plugin->getName(), "VX Vuruvidad");

    HarmonicsProcessor reference;
    juce::StringArray ours, hosted;
    for (auto* p : reference.getParameters())
        ours.add (p->getName (100));
    for (auto* p : plugin->getParameters())
        if (! isLv2EnabledPort (*plugin, p))
            hosted.add (p->getName (100));

    // VST3 keeps our order; LV2 parameters carry no order and JUCE lists them by URI.
    if (isLv2())
    {
        ours.sort (false);
        hosted.sort (false);
    }
    // JUCE's VST3 wrapper adds its program parameter, since the factory bank is the programs.
    if (! isLv2())
        ours.add ("Program");
    EXPECT_EQ (hosted, ours);
    EXPECT_EQ (hosted.size(), isLv2() ? 70 : 71);

    // The host's bypass is our "Bypass": VST3 flags it, LV2 drives it from the standard
    // "enabled" port; no wrapper adds a bypass of its own.
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    if (! isLv2())
    {
        EXPECT_EQ (plugin->getParameters().size(), 71);
        EXPECT_EQ (hostBypass->getName (100), "Bypass");
    }
}

// The host's preset menu is the factory bank (LV2 hosts list presets in an order of their own),
// and choosing one there sounds exactly as loading it in the editor.
TEST_P (Hosted, ProgramsAreTheFactoryBank)
{
    HarmonicsProcessor names;
    const auto& bank = names.presets.factoryBank();
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        juce::StringArray listed, ours;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            listed.add (plugin->getProgramName (i));
        for (const auto& preset : bank)
            ours.add (preset.name);
        if (isLv2())
        {
            listed.sort (false);
            ours.sort (false);
        }
        EXPECT_EQ (listed, ours);
    }

    for (const char* name : { "Drum Crunch", "Guitar Body", "Harmonics Only" })
    {
        SCOPED_TRACE (name);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        HarmonicsProcessor inEditor;
        runOnceThenPrepare (*plugin, 512, &inEditor);
        int program = -1;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
                program = i;
        ASSERT_GE (program, 0);
        plugin->setCurrentProgram (program);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        for (const auto& preset : bank)
            if (preset.name == name)
                inEditor.presets.apply (preset);

        std::vector<std::vector<float>> hostedOut { testSignal (24000, 0), testSignal (24000, 1) };
        auto inEditorOut = hostedOut;
        hostedOut = testing_support::process (*plugin, hostedOut, 512);
        inEditorOut = testing_support::process (inEditor, inEditorOut, 512);
        EXPECT_LT (largestDifference (hostedOut, inEditorOut, 512), 1e-6f);
        EXPECT_GT (largestDifference (inEditorOut, { testSignal (24000, 0), testSignal (24000, 1) }, 512), 0.01f);
        plugin->releaseResources();
    }
}

// The binary that runs is the one in the bundle under test (an installed copy, in the
// install tests), and it processes audio.
TEST_P (Hosted, RunsTheBinaryInItsBundle)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr) << "could not load " << GetParam().identifier;
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    const auto expected = juce::File (GetParam().bundle).getFullPathName() + "/";
    EXPECT_TRUE (maps.contains (expected)) << "no binary mapped from " << expected;

    runOnceThenPrepare (*plugin, 512);
    std::vector<std::vector<float>> audio { testSignal (4096, 0), testSignal (4096, 1) };
    audio = testing_support::process (*plugin, audio, 512);
    float energy = 0.0f;
    for (const auto& channel : audio)
        for (float v : channel)
        {
            ASSERT_TRUE (std::isfinite (v));
            energy += v * v;
        }
    EXPECT_GT (energy, 1.0f);
}

// A host's bypass button keeps the crossover, oversampling and latency in the path and glides
// like the plug-in's own "bypass": the output equals that of an instance with "bypass" on. And
// the plug-in's own "Bypass" (the editor's button, automation, a session) stays on while the
// host leaves its bypass alone: in LV2 only a change of the host's "enabled" port moves it.
TEST_P (Hosted, HostBypassIsThePluginsOwnBypass)
{
    const int block = 256;
    for (const bool hostsOwn : { true, false })
    {
        SCOPED_TRACE (hostsOwn ? "the host's bypass" : "the plug-in's Bypass");
        auto plugin = load (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        HarmonicsProcessor reference;
        runOnceThenPrepare (*plugin, block, &reference);

        applySettings (*plugin);
        applySettings (reference);
        auto* bypass = hostsOwn ? plugin->getBypassParameter() : byName (*plugin, "Bypass");
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);
        reference.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);

        std::vector<std::vector<float>> hostedOut { testSignal (24000, 0), testSignal (24000, 1) };
        const auto input = hostedOut;
        auto inProcessOut = hostedOut;
        hostedOut = testing_support::process (*plugin, hostedOut, block);
        inProcessOut = testing_support::process (reference, inProcessOut, block);

        EXPECT_LT (largestDifference (hostedOut, inProcessOut, (size_t) block), 1e-6f);
        EXPECT_GT (largestDifference (hostedOut, input, (size_t) block), 0.05f)
            << "the bypassed output is delayed by the latency, not the input itself";
        EXPECT_EQ (bypass->getValue(), 1.0f);
    }
}

TEST_P (Hosted, SameLatencyAndOutputAsInProcess)
{
    for (int block : { 512, 100 })
    {
        SCOPED_TRACE (block);
        auto plugin = load (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        HarmonicsProcessor reference;
        runOnceThenPrepare (*plugin, block, &reference);
        EXPECT_EQ (plugin->getLatencySamples(), reference.getLatencySamples());

        applySettings (*plugin);
        applySettings (reference);

        std::vector<std::vector<float>> hostedOut { testSignal (24000, 0), testSignal (24000, 1) };
        auto inProcessOut = hostedOut;
        hostedOut = testing_support::process (*plugin, hostedOut, block);
        inProcessOut = testing_support::process (reference, inProcessOut, block);

        // Some wrappers deliver parameter changes with the first block; compare after it.
        EXPECT_LT (largestDifference (hostedOut, inProcessOut, (size_t) block), 1e-6f);
        plugin->releaseResources();
    }
}

// The host changes "Oversampling" while audio plays: the latency it reads follows to each
// factor's own (VST3 through a restart request, LV2 through the latency port), and the audio
// keeps flowing, finite and at its level, once the switch's short gap has passed.
TEST_P (Hosted, LatencyFollowsTheOversamplingWhilePlaying)
{
    constexpr int block = 256;
    auto plugin = load (48000.0, block);
    ASSERT_NE (plugin, nullptr);
    runOnceThenPrepare (*plugin, block);
    EXPECT_EQ (plugin->getLatencySamples(), 61);

    auto* oversampling = byName (*plugin, "Oversampling");
    ASSERT_NE (oversampling, nullptr);
    const auto signal = testSignal (block, 0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int choice : { 2, 1, 0 })
    {
        SCOPED_TRACE (choice);
        oversampling->setValueNotifyingHost (oversampling->getValueForText (juce::String (4 << choice) + "x"));
        const int expected = (int) std::lround (vuruvidad::oversamplingLatency (choice));
        float lastPeak = 0.0f;
        for (int i = 0; i < 100 && (i < 20 || plugin->getLatencySamples() != expected); ++i) // about a second at most
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data(), block);
            plugin->processBlock (buffer, midi);
            lastPeak = buffer.getMagnitude (0, block);
            EXPECT_TRUE (std::isfinite (lastPeak));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        EXPECT_EQ (plugin->getLatencySamples(), expected);
        EXPECT_GT (lastPeak, 0.1f); // playing again after the switch
    }
    plugin->releaseResources();
}

TEST_P (Hosted, StateSavedThroughTheHostRestoresEveryParameter)
{
    expectStateRoundTrip();
}

// Under a host that runs with the user's decimal-comma locale, a saved session still restores
// every setting (sessions store "13.7", never "13,7").
TEST_P (Hosted, SessionsSurviveADecimalCommaLocale)
{
    testing_support::ScopedCommaLocale comma;
    if (! comma.isActive())
        GTEST_SKIP() << testing_support::ScopedCommaLocale::whyNot();
    expectStateRoundTrip();
}

// A host and the offline render tool give the same audio for the same input and settings.
// JUCE's LV2 host makes a new plug-in instance when it prepares and hands it the settings with
// the first block, so that block glides into them; "match" is left off here because its 50 ms
// gain would carry that first block's difference on. (The in-process comparison above covers
// "match", with both sides gliding alike.)
TEST_P (Hosted, SameOutputAsTheRenderTool)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("vx-host-render-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (dir.createDirectory());
    const int length = 24000, block = 512;
    std::vector<std::vector<float>> hostedOut { testSignal (length, 0), testSignal (length, 1) };

    {
        juce::AudioBuffer<float> audio (2, length);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, hostedOut[(size_t) c].data(), length);
        auto stream = std::make_unique<juce::FileOutputStream> (dir.getChildFile ("in.wav"));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    juce::StringArray command { VX_RENDER_TOOL, dir.getChildFile ("in.wav").getFullPathName(),
                                dir.getChildFile ("out.wav").getFullPathName(), "--no-trim", "--block", juce::String (block) };
    for (auto [id, value] : kSettings)
        if (juce::String (id) != "match")
            command.addArray ({ "--set", juce::String (id) + "=" + juce::String (value) });
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (command));
    const auto toolOutput = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (30000)); // the exit code is known only once it has
    ASSERT_EQ (tool.getExitCode(), 0u) << toolOutput;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (dir.getChildFile ("out.wav")), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> rendered (2, length);
    reader->read (&rendered, 0, length, 0, true, true);
    reader.reset();
    dir.deleteRecursively();

    auto plugin = load (48000.0, block);
    ASSERT_NE (plugin, nullptr);
    applySettings (*plugin, "match");
    runOnceThenPrepare (*plugin, block); // the settings reach the plug-in, and its latency the host
    EXPECT_NE (toolOutput.indexOf ("latency: " + juce::String (plugin->getLatencySamples()) + " samples"), -1) << toolOutput;
    hostedOut = testing_support::process (*plugin, hostedOut, block);

    // Past the first blocks: an LV2 host hands the settings over with the first run after it
    // activates the plug-in, and they glide in (at most 50 ms).
    const int settled = 2 * block + (int) (0.05 * 48000.0);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = settled; i < length; ++i)
            worst = std::max (worst, std::abs (hostedOut[(size_t) c][(size_t) i] - rendered.getSample (c, i)));
    EXPECT_LT (worst, 1e-6f);
}

// A host that unloads the plug-in gets its code unmapped (nothing pins the module in memory),
// and loads it again into a working plug-in.
TEST_P (Hosted, UnloadsCleanlyAndLoadsAgain)
{
    const bool vst3 = ! isLv2();
    const auto binary = juce::File (GetParam().bundle)
                            .getChildFile (vst3 ? "Contents/x86_64-linux/VX Vuruvidad.so" : "libVX Vuruvidad.so")
                            .getFullPathName();
    ASSERT_TRUE (juce::File (binary).existsAsFile()) << binary;
    auto isMapped = [&binary] { return juce::File ("/proc/self/maps").loadFileAsString().contains (binary); };
    if (isMapped())
        GTEST_SKIP() << "an earlier test in this process loaded the plug-in already";

    for (int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE (cycle);
        void* module = dlopen (binary.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();
        EXPECT_TRUE (isMapped());

        if (vst3)
        {
            auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
            auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
            auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
            ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
            ASSERT_TRUE (entry (module));
            auto* factory = getFactory();
            ASSERT_NE (factory, nullptr);
            Steinberg::PFactoryInfo info {};
            EXPECT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
            EXPECT_STREQ (info.vendor, "Corvane Audio");
            EXPECT_EQ (factory->countClasses(), 2);
            factory->release();
            EXPECT_TRUE (exit());
        }
        else
        {
            struct DescriptorHead { const char* uri; }; // both descriptors start with their URI
            auto plugin = reinterpret_cast<const DescriptorHead* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
            auto ui = reinterpret_cast<const DescriptorHead* (*) (uint32_t)> (dlsym (module, "lv2ui_descriptor"));
            ASSERT_TRUE (plugin != nullptr && ui != nullptr);
            ASSERT_NE (plugin (0), nullptr);
            ASSERT_NE (ui (0), nullptr);
            EXPECT_STREQ (plugin (0)->uri, VX_LV2_URI);
            EXPECT_STREQ (ui (0)->uri, VX_LV2_URI ":UI");
        }

        EXPECT_EQ (dlclose (module), 0);
        EXPECT_FALSE (isMapped()) << "still mapped after dlclose";
    }

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    runOnceThenPrepare (*plugin, 512);
    const auto audio = testing_support::process (*plugin, { testSignal (4096, 0), testSignal (4096, 1) }, 512);
    float energy = 0.0f;
    for (const auto& channel : audio)
        for (float v : channel)
            energy += std::isfinite (v) ? v * v : 1.0e30f;
    EXPECT_GT (energy, 1.0f);
    EXPECT_LT (energy, 1.0e6f);
}

// The host changes the factor while audio plays: whenever the plug-in is heard, an impulse comes
// out exactly as late as the latency the host had read when it sent the block (VST3 from the
// restart requests that reached it, LV2 from the latency port the blocks before wrote). The audio
// stays silent until the host has been told a new latency.
TEST_P (Hosted, TheLatencyTheHostReadsIsTheAudios)
{
    constexpr int block = 1024;
    auto plugin = load (48000.0, block);
    ASSERT_NE (plugin, nullptr);
    for (auto* name : { "Low On", "Mid On", "High On" })
        byName (*plugin, name)->setValueNotifyingHost (1.0f); // the bands off: the delayed dry signal alone
    runOnceThenPrepare (*plugin, block);
    auto* factor = byName (*plugin, "Oversampling");
    ASSERT_NE (factor, nullptr);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::map<int, int> heardAt; // latency → blocks heard with it
    int silent = 0;
    const float choices[] = { 1.0f, 0.5f, 0.0f, 1.0f };
    for (int n = 0; n < 160; ++n)
    {
        if (n % 40 == 10)
            factor->setValueNotifyingHost (choices[n / 40]);
        const int told = plugin->getLatencySamples();
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, 0, 1.0f);
        plugin->processBlock (buffer, midi);
        // A VST3 host applies a latency when the plug-in's restart request reaches its message
        // loop (JUCE's defers one that comes from another thread): time for that on a busy machine.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (isLv2() ? 5 : 40);
        const auto* out = buffer.getReadPointer (0);
        const auto peak = std::max_element (out, out + block, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out;
        if (std::abs (out[peak]) < 0.2f)
        {
            ++silent;
            continue;
        }
        EXPECT_LE (std::abs ((int) peak - told), 1) << "block " << n << ": heard " << peak << " samples late, the host read " << told;
        ++heardAt[told];
    }
    EXPECT_EQ (heardAt.size(), 3u) << "every factor heard";
    EXPECT_GT (silent, 0) << "the switches' silent gaps";
    EXPECT_LT (silent, 40);
}

// A host destroys the plug-in on a thread of its own, with work pending in the plug-in (a
// program's notifications, the tick, the parameter tree's timer, the editor just closed):
// whatever its timers and posted work were doing, nothing runs on a destroyed instance (the
// sanitized runs catch a use after free or a data race). Nothing here makes the plug-in ask the
// host to restart (a latency change, a state restored): JUCE's VST3 host defers such a request
// when it arrives off its message thread and may run it after the instance is gone, which is
// that host's defect, not the plug-in's. For the same reason a VST3 program's notification is
// delivered before the worker starts: VST3 terminates its edit controller on the UI thread, and a
// host that does it elsewhere races every call made into that controller on the message thread
// (JUCE's wrapper frees its parameters while the call reads them), which no plug-in can prevent.
TEST_P (Hosted, DestroyedOnAWorkerWithWorkPending)
{
    juce::Random rng (8);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        auto plugin = load (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        if (round % 3 == 0 && ! isLv2()) // JUCE's LV2 host embeds its editor in an X window: no display here
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            if (editor != nullptr)
                plugin->editorBeingDeleted (editor.get());
        }
        // JUCE's hosting prepares and picks programs on its message thread only.
        plugin->prepareToPlay (48000.0, 256);
        plugin->setCurrentProgram (1 + round % (plugin->getNumPrograms() - 1));
        if (! isLv2()) // the pick's notification, and the tick's (every 100 ms) of the preset it loaded
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int i = 0; i < 2; ++i)
            {
                buffer.clear();
                plugin->processBlock (buffer, midi);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (rng.nextInt (120)));
            plugin.reset();
            done.store (true);
        });
        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        host.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

//==============================================================================
// Programs as a host sees them: after the host picks one, or restores a state, every value the
// host reads (and may write back) is the value the plug-in plays with.
namespace
{
// Our parameters (not the VST3 wrapper's "Program", not the LV2 host's "enabled" port), in our order.
struct HostView
{
    juce::StringArray names;
    std::vector<float> values;
};
} // namespace

class HostedPrograms : public Hosted
{
protected:
    juce::AudioProcessorParameter* programParameter (juce::AudioProcessor& p) const
    {
        return isLv2() ? nullptr : byName (p, "Program");
    }

    int programNamed (juce::AudioProcessor& p, const juce::String& name) const
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == name)
                return i;
        return -1;
    }

    // VST3: through the wrapper's "Program" parameter, as a host's program menu or automation
    // lane sets it. LV2 has no such parameter; its hosts load the program's preset.
    void pickProgram (juce::AudioProcessor& p, int program)
    {
        if (auto* param = programParameter (p))
            param->setValueNotifyingHost ((float) program / (float) (p.getNumPrograms() - 1));
        else
            p.setCurrentProgram (program);
    }

    // A value as the plug-in takes it: on the parameter's grid (a host may hold 0.67 for a
    // switch that is on). JUCE's LV2 host spreads a value evenly between the Turtle's minimum
    // and maximum, where ours follows the parameter's skew, and sends a choice as the integer
    // below its value and a switch as on above one half.
    static float asOurs (juce::AudioProcessorParameter& ours, float hostedValue)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&ours);
        if (ranged == nullptr)
            return hostedValue;
        const auto& range = ranged->getNormalisableRange();
        if (! isLv2())
            return ranged->convertTo0to1 (range.snapToLegalValue (ranged->convertFrom0to1 (hostedValue)));
        float plain = range.start + hostedValue * (range.end - range.start);
        if (ours.isBoolean())
            plain = plain > 0.5f ? 1.0f : 0.0f;
        else if (dynamic_cast<juce::AudioParameterChoice*> (&ours) != nullptr)
            plain = std::trunc (plain);
        return ranged->convertTo0to1 (range.snapToLegalValue (plain));
    }

    HostView hostView (juce::AudioProcessor& p) const
    {
        HostView view;
        for (auto* ours : reference.getParameters())
        {
            auto* hosted = byName (p, ours->getName (100));
            EXPECT_NE (hosted, nullptr) << ours->getName (100);
            if (hosted == nullptr || (isLv2() && ours->getName (100) == "Bypass"))
                continue; // LV2: the "enabled" port, which the host keeps
            view.names.add (ours->getName (100));
            view.values.push_back (asOurs (*ours, hosted->getValue()));
        }
        return view;
    }

    // How many values differ, naming each.
    static int differences (const HostView& got, const HostView& expected, const juce::String& context)
    {
        int count = 0;
        for (int i = 0; i < expected.names.size(); ++i)
        {
            const int at = got.names.indexOf (expected.names[i]);
            const float value = at >= 0 ? got.values[(size_t) at] : -1.0f;
            if (std::abs (value - expected.values[(size_t) i]) > 1.0e-6f)
            {
                ++count;
                ADD_FAILURE() << context << ": " << expected.names[i] << " reads " << value << ", expected "
                              << expected.values[(size_t) i];
            }
        }
        return count;
    }

    // Every parameter but the host's bypass at a random value, in the host's order, where the
    // VST3 "Program" comes last. (LV2 has no program parameter: its hosts load a program as a
    // preset state, not as a value among the others.)
    // A VST3 program picked by the host is applied at once and the host is asked, after its call
    // has returned, to read every value again; JUCE's host hands values it queued before the
    // program to the next block, so it reads them again before that block, as its GUI thread
    // does when it turns between the program pick and the audio thread's next block.
    void randomise (juce::AudioProcessor& p, juce::Random& rng)
    {
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter())
                param->setValueNotifyingHost (rng.nextFloat());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // A few blocks and the message loop between them, as a playing host runs (prepared once:
    // JUCE's LV2 host makes a new instance each time it prepares).
    static void play (juce::AudioProcessor& p)
    {
        if (p.getBlockSize() != 64)
            p.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> reloaded (juce::AudioProcessor& from)
    {
        auto plugin = load();
        if (plugin != nullptr)
        {
            restoreState (*plugin, savedState (from));
            play (*plugin);
        }
        return plugin;
    }

    // The values of a factory program, as a host reads them.
    HostView valuesOfProgram (const juce::String& name)
    {
        HarmonicsProcessor inEditor;
        for (const auto& preset : inEditor.presets.factoryBank())
            if (preset.name == name)
                inEditor.presets.apply (preset);
        HostView view;
        for (auto* ours : inEditor.getParameters())
        {
            if (isLv2() && ours->getName (100) == "Bypass")
                continue;
            view.names.add (ours->getName (100));
            view.values.push_back (ours->getValue());
        }
        return view;
    }

    // A new instance, playing, with a factory program the host picked (none if it has no such).
    std::unique_ptr<juce::AudioPluginInstance> playingWithProgram (const juce::String& name, int& program)
    {
        auto plugin = load();
        if (plugin == nullptr)
            return nullptr;
        play (*plugin);
        program = programNamed (*plugin, name);
        if (program < 0)
            return nullptr;
        pickProgram (*plugin, program);
        play (*plugin);
        return plugin;
    }

    HarmonicsProcessor reference; // our parameter list
};

TEST_P (HostedPrograms, AProgramPickedByTheHostShowsItsValues)
{
    int program = -1;
    auto plugin = playingWithProgram ("Pentode Bite", program);
    ASSERT_NE (plugin, nullptr);

    const auto expected = valuesOfProgram ("Pentode Bite");
    EXPECT_EQ (differences (hostView (*plugin), expected, "after the program change"), 0);
    EXPECT_EQ (plugin->getCurrentProgram(), program);

    // A host that writes its copy of every value back changes nothing.
    for (auto* param : plugin->getParameters())
        if (param != programParameter (*plugin) && ! isLv2EnabledPort (*plugin, param))
            param->setValueNotifyingHost (param->getValue());
    play (*plugin);
    auto again = reloaded (*plugin);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (differences (hostView (*again), expected, "after the host wrote its values back and reloaded"), 0);
}

// The plug-in validators' randomised state test: an earlier state restored over random values
// (the program among them) gives back exactly the earlier values. JUCE's LV2 host does not always
// hand its own random values on to the plug-in, so its cached view can differ from what the
// plug-in holds before the restore as well as after it: there, what the plug-in holds is read
// from a new instance loaded with its state.
TEST_P (HostedPrograms, RestoringAStateOverRandomValuesGivesItBack)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    play (*plugin);
    auto held = [this] (juce::AudioProcessor& p) { return isLv2() ? hostView (*reloaded (p)) : hostView (p); };
    juce::Random rng (20261217);
    for (int round = 0; round < 3; ++round)
    {
        randomise (*plugin, rng);
        play (*plugin);
        const auto recorded = held (*plugin);
        const auto state = savedState (*plugin);

        randomise (*plugin, rng);
        play (*plugin);
        restoreState (*plugin, state);
        play (*plugin);
        EXPECT_EQ (differences (held (*plugin), recorded, "restored, round " + juce::String (round)), 0);
    }
}

// Random values with the program set last: a new instance loaded from the saved state holds
// what the saving instance reported to its host.
TEST_P (HostedPrograms, WhatTheHostSawIsWhatReloads)
{
    juce::Random rng (17);
    for (int round = 0; round < 3; ++round)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        play (*plugin);
        randomise (*plugin, rng);
        play (*plugin);
        const auto reported = hostView (*plugin);
        auto again = reloaded (*plugin);
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (differences (hostView (*again), reported, "reloaded, round " + juce::String (round)), 0);
    }
}

// Every value set at once with the program among them (first, in the middle or last; on the
// host's thread or another), one block, then the message loop: what the host shows, what the
// plug-in plays and what it saves agree.
TEST_P (HostedPrograms, WhatTheHostShowsPlaysAndIsSaved)
{
    struct Order
    {
        const char* name;
        int programAt; // among the parameters, in the host's order; -1: last
        bool otherThread;
    };
    const Order orders[] { { "program first", 0, false }, { "program in the middle", 12, false },
                           { "program last", -1, false }, { "program last, from another thread", -1, true },
                           { "program in the middle, from another thread", 20, true } };
    juce::Random rng (4141);
    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        if (order.otherThread && isLv2())
            continue; // LV2 hosts load a program's preset on their UI thread, never elsewhere
        auto plugin = load (48000.0, 64);
        ASSERT_NE (plugin, nullptr);
        play (*plugin);

        std::vector<juce::AudioProcessorParameter*> ours;
        // LV2: "Bypass" follows the "enabled" port, which the host keeps and does not show.
        for (auto* param : plugin->getParameters())
            if (param != plugin->getBypassParameter() && param != programParameter (*plugin)
                && ! (isLv2() && param->getName (100) == "Bypass"))
                ours.push_back (param);
        // Every value at random, but the slots' sources stay off: a running LFO's phase is the
        // instance's own history, which two instances never share with the transport stopped.
        std::vector<float> values;
        for (auto* param : ours)
        {
            const float value = rng.nextFloat();
            const auto name = param->getName (100);
            values.push_back (name.startsWith ("Mod ") && name.endsWith (" Source") ? 0.0f : value);
        }
        const int program = rng.nextInt (plugin->getNumPrograms());
        const size_t programAt = order.programAt < 0 ? ours.size() : (size_t) order.programAt;
        auto setEverything = [&]
        {
            for (size_t i = 0; i <= ours.size(); ++i)
            {
                if (i == programAt)
                    pickProgram (*plugin, program);
                if (i < ours.size())
                    ours[i]->setValueNotifyingHost (values[i]);
            }
        };
        if (order.otherThread)
            std::thread (setEverything).join();
        else
            setEverything();

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        play (*plugin);

        const auto shown = hostView (*plugin);
        auto again = reloaded (*plugin);
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (differences (hostView (*again), shown, "saved"), 0);

        // What plays: the same audio as our own processor given the values the host shows.
        HarmonicsProcessor inProcess;
        inProcess.prepareToPlay (48000.0, 64);
        for (int i = 0; i < shown.names.size(); ++i)
            for (auto* param : inProcess.getParameters())
                if (param->getName (100) == shown.names[i])
                    param->setValueNotifyingHost (shown.values[(size_t) i]);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        const std::vector<std::vector<float>> settle (2, std::vector<float> (24000, 0.0f));
        testing_support::process (*plugin, settle, 64);
        testing_support::process (inProcess, settle, 64);
        const std::vector<std::vector<float>> input { testSignal (4800, 0), testSignal (4800, 1) };
        EXPECT_LT (largestDifference (testing_support::process (*plugin, input, 64), testing_support::process (inProcess, input, 64), 0), 1e-5f)
            << "plays other values than the host shows";
    }
}

// The host automates one band's type while the types are linked: from the next block every band
// has that type, the host is told of the other two, and a reload holds all three.
TEST_P (HostedPrograms, AHostsChangeOfOneLinkedTypeCarriesTheOthers)
{
    auto plugin = load (48000.0, 64);
    ASSERT_NE (plugin, nullptr);
    play (*plugin);
    byName (*plugin, "Mid Type")->setValueNotifyingHost (1.0f); // Tape
    play (*plugin);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250); // the plug-in's tick tells a VST3 host
    for (auto* name : { "Low Type", "Mid Type", "High Type" })
        EXPECT_FLOAT_EQ (asOurs (*reference.parameters.getParameter ("lowmode"), byName (*plugin, name)->getValue()), 1.0f) << name;
    const auto shown = hostView (*plugin);
    auto again = reloaded (*plugin);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (differences (hostView (*again), shown, "reloaded"), 0);
}

// A program picked, then one value changed: the session reloads with the change, whether the
// host restores the program before the state or after it.
TEST_P (HostedPrograms, AnEditAfterAProgramSurvivesEitherRestoreOrder)
{
    int program = -1;
    auto plugin = playingWithProgram ("Tape Saturation", program);
    ASSERT_NE (plugin, nullptr);
    auto* drive = byName (*plugin, "Drive");
    drive->beginChangeGesture();
    drive->setValueNotifyingHost (5.0f / 24.0f);
    drive->endChangeGesture();
    play (*plugin);
    const auto saved = hostView (*plugin);
    const auto state = savedState (*plugin);

    for (const bool programFirst : { true, false })
    {
        SCOPED_TRACE (programFirst ? "program, then state" : "state, then program");
        auto restored = load();
        ASSERT_NE (restored, nullptr);
        play (*restored);
        if (programFirst)
            pickProgram (*restored, program);
        restoreState (*restored, state);
        play (*restored);
        if (! programFirst && programParameter (*restored) != nullptr)
            programParameter (*restored)->setValueNotifyingHost (programParameter (*plugin)->getValue());
        play (*restored);
        EXPECT_EQ (differences (hostView (*restored), saved, "restored"), 0);
        EXPECT_NEAR (byName (*restored, "Drive")->getValue(), 5.0f / 24.0f, 1e-6f);
    }
}

// The factory bank as the VST3 preset files earlier releases installed (a user may still have
// them): each, read as a host's preset browser reads it (JUCE's VST3 hosting hands the file's
// component state to the plug-in), gives exactly the program's values and is the same as picking
// the program, the host's bypass left as it was.
TEST (HostedVst3, PresetFilesAreThePrograms)
{
    const juce::File folder (VX_VST3_PRESET_DIR);
    FormatKeeper keeper;
    HarmonicsProcessor names;
    int checked = 0;
    for (const auto& preset : names.presets.factoryBank())
    {
        SCOPED_TRACE (preset.name);
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();

        auto fromFile = loadPlugin (formats()[0], keeper);
        auto picked = loadPlugin (formats()[0], keeper);
        ASSERT_TRUE (fromFile != nullptr && picked != nullptr);
        for (auto* p : { fromFile.get(), picked.get() })
        {
            p->prepareToPlay (48000.0, 64);
            p->getBypassParameter()->setValueNotifyingHost (1.0f);
        }
        struct PresetBrowser : juce::ExtensionsVisitor
        {
            explicit PresetBrowser (const juce::MemoryBlock& b) : file (b) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
            const juce::MemoryBlock& file;
            bool loaded = false;
        } browser (bytes);
        fromFile->getExtensions (browser);
        ASSERT_TRUE (browser.loaded);
        int program = -1;
        for (int i = 0; i < picked->getNumPrograms(); ++i)
            if (picked->getProgramName (i) == preset.name)
                program = i;
        picked->setCurrentProgram (program);
        for (auto* p : { fromFile.get(), picked.get() })
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            for (int i = 0; i < 3; ++i)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            }
        }

        // What the plug-in holds, as a host that restores its state reads it: JUCE's own preset
        // browser reads no value back after a preset file (hosts that load one, Ardour among them,
        // read every value after setComponentState; the plug-in asks no restart there, which
        // JUCE's hosts would defer and might run on an instance already deleted).
        auto reloaded = loadPlugin (formats()[0], keeper);
        ASSERT_NE (reloaded, nullptr);
        restoreState (*reloaded, savedState (*fromFile));
        EXPECT_EQ (reloaded->getCurrentProgram(), program);
        for (auto* ours : names.getParameters())
        {
            const auto name = ours->getName (100);
            const auto index = (size_t) vuruvidad::parameterIndex (dynamic_cast<juce::RangedAudioParameter*> (ours)->paramID);
            // The host's BYPASS, which a preset leaves alone, as the host holds it.
            auto* loaded = (name == "Bypass" ? fromFile : reloaded)->getParameters()[(int) index];
            ASSERT_EQ (loaded->getName (100), name);
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (ours);
            const float expected = name == "Bypass" ? 1.0f : vuruvidad::presetLeavesAlone (index) ? ours->getDefaultValue()
                                                                                                 : ranged->convertTo0to1 (preset.values[index]);
            EXPECT_NEAR (loaded->getValue(), expected, 1e-6f) << name;
            EXPECT_NEAR (loaded->getValue(), picked->getParameters()[(int) index]->getValue(), 1e-6f) << name;
        }
        ++checked;
    }
    EXPECT_EQ (checked, (int) names.presets.factoryBank().size());
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPrograms, ::testing::ValuesIn (formats()),
                          [] (const auto& info) { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::ValuesIn (formats()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Defects of the JUCE 7.0.5 plug-in wrappers that reach users, seen as a host sees them.
namespace
{
std::vector<float> parameterValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

bool processesFinite (juce::AudioProcessor& p, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, 0.8f * std::sin (0.01f * (float) i));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace

TEST (HostedVst3, ProcessesBlocksWithoutAllocating)
{
    // The loaded plug-in's own allocations land in this executable's counting operator new.
    EXPECT_EQ (dlsym (RTLD_DEFAULT, "_Znwm"), reinterpret_cast<void*> (static_cast<void* (*) (std::size_t)> (&::operator new)));

    FormatKeeper keeper;
    const int block = 512;
    auto plugin = loadPlugin (formats()[0], keeper, 48000.0, block);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, block);
    applySettings (*plugin);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    for (int n = 0; n < 24; ++n)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.02f * (float) (n * block + i)));
        AllocationGuard guard;
        plugin->processBlock (buffer, midi);
        if (n >= 4) // the first blocks deliver the settings to the plug-in
            allocations += guard.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}

// Whole VST3 states as a host stores them, with the plug-in's part corrupted: truncated, with
// flipped bits (often in the wrapper's size trailer), or overwritten with random bytes.
TEST (HostedVst3, CorruptedSessionsNeitherCrashNorLeaveBadValues)
{
    FormatKeeper keeper;
    const int block = 128;
    auto plugin = loadPlugin (formats()[0], keeper, 48000.0, block);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, block);
    applySettings (*plugin);
    runOneBlock (*plugin, block);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock original;
    ASSERT_TRUE (original.fromBase64Encoding (component->getAllSubText()));
    ASSERT_GT (original.getSize(), 40u);

    juce::Random rng (20261216);
    const int numCases = 100000;
    int badValues = 0, badOutputs = 0;
    for (int n = 0; n < numCases; ++n)
    {
        juce::MemoryBlock corrupted (original);
        auto* bytes = static_cast<juce::uint8*> (corrupted.getData());
        const int size = (int) corrupted.getSize();
        switch (n % 4)
        {
            case 0: corrupted.setSize ((size_t) rng.nextInt (size)); break;
            case 1: // the trailer holds the wrapper's size field
                for (int k = 1 + rng.nextInt (3); --k >= 0;)
                    bytes[size - 1 - rng.nextInt (32)] ^= (juce::uint8) (1 << rng.nextInt (8));
                break;
            case 2:
                for (int k = 1 + rng.nextInt (8); --k >= 0;)
                    bytes[rng.nextInt (size)] ^= (juce::uint8) (1 << rng.nextInt (8));
                break;
            default:
            {
                const int from = rng.nextInt (size), count = 1 + rng.nextInt (size - from);
                for (int i = from; i < from + count; ++i)
                    bytes[i] = (juce::uint8) rng.nextInt (256);
                break;
            }
        }

        component->deleteAllTextElements();
        component->addTextElement (corrupted.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        for (float v : parameterValues (*plugin))
            if (! (v >= 0.0f && v <= 1.0f))
                ++badValues;
        if (n % 1000 == 0 && ! processesFinite (*plugin, block))
            ++badOutputs;
    }
    EXPECT_EQ (badValues, 0);
    EXPECT_EQ (badOutputs, 0);
    EXPECT_TRUE (processesFinite (*plugin, block));
}

// The LV2 bundle's choice parameters list their choices in order, and each value a host picks
// from that list selects the same choice in the plug-in.
TEST (HostedLv2, ChoiceParametersShowAndSelectTheirChoices)
{
    FormatKeeper keeper;
    auto plugin = loadPlugin (formats()[1], keeper);
    ASSERT_NE (plugin, nullptr);
    HarmonicsProcessor ours;

    auto hostedByName = [&] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == name && p != plugin->getBypassParameter())
                return p;
        return nullptr;
    };

    // The plug-in's session, as the LV2 host saved it (a base64 string in its Turtle).
    auto pluginSession = [&]
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto text = hostState.toString();
        const auto afterKey = text.fromFirstOccurrenceOf ("StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock session;
        session.fromBase64Encoding (afterKey.upToFirstOccurrenceOf ("\"", false, false));
        return session;
    };

    int checked = 0;
    for (int choiceIndex = 0; choiceIndex < 3; ++choiceIndex)
    {
        for (auto* param : ours.getParameters())
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
            // "bypass" follows the host's "enabled" port in LV2 (see the identity test).
            if (choice == nullptr || choice->paramID == "bypass" || choiceIndex >= choice->choices.size())
                continue;
            auto* hosted = hostedByName (choice->name);
            ASSERT_NE (hosted, nullptr) << choice->name;
            EXPECT_EQ (hosted->getAllValueStrings(), choice->choices) << choice->name;
            const float value = hosted->getValueForText (choice->choices[choiceIndex]);
            hosted->setValueNotifyingHost (value);
            EXPECT_EQ (hosted->getText (value, 100), choice->choices[choiceIndex]) << choice->name;
        }

        runOneBlock (*plugin);
        const auto session = pluginSession();
        HarmonicsProcessor restored;
        ASSERT_TRUE (restored.loadState (session.getData(), (int) session.getSize())) << "choice " << choiceIndex;
        for (auto* param : restored.getParameters())
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
            if (choice == nullptr || choice->paramID == "bypass" || choiceIndex >= choice->choices.size())
                continue;
            EXPECT_EQ (choice->getIndex(), choiceIndex) << choice->name;
            ++checked;
        }
    }
    // 17 + 21 choice parameters besides "bypass" (the modulation's 21: two LFO shapes and syncs,
    // the envelope's source, eight slot sources and targets), 8 + 21 of them with three or more choices.
    EXPECT_EQ (checked, 38 + 38 + 29);
}
