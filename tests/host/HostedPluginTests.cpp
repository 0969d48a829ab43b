#include "../TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String identifier;
    juce::String searchPath; // LV2 bundles are found through their folder, then by URI
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

std::vector<Format> formats()
{
    const juce::String dir (VX_PLUGIN_DIR);
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, dir + "/VST3/VX Vuruvidad.vst3", {} },
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, VX_LV2_URI, dir + "/LV2" },
    };
}

class Hosted : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        const auto& f = GetParam();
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
        formatsInUse.push_back (std::move (format)); // outlive the instance
        return instance;
    }

    // The hosted parameter with this (display) name; wrappers may add their own, e.g. a host bypass.
    static juce::AudioProcessorParameter* byName (juce::AudioProcessor& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (100) == name && param != p.getBypassParameter())
                return param;
        return nullptr;
    }

    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formatsInUse;
};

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
        if (p != plugin->getBypassParameter()) // the wrapper's own host bypass
            hosted.add (p->getName (100));

    // VST3 keeps our order; LV2 parameters carry no order and JUCE lists them by URI.
    if (juce::String (GetParam().name) == "LV2")
    {
        ours.sort (false);
        hosted.sort (false);
    }
    EXPECT_EQ (hosted, ours);
}

TEST_P (Hosted, SameLatencyAndOutputAsInProcess)
{
    for (int block : { 512, 100 })
    {
        SCOPED_TRACE (block);
        auto plugin = load (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        HarmonicsProcessor reference;

        // The host learns the plug-in's latency once it runs (VST3 through a restart request from
        // the plug-in's own message thread, LV2 through its latency port); a host then prepares
        // again, which also starts both instances from a clean state.
        runOneBlock (*plugin);
        plugin->prepareToPlay (48000.0, block);
        reference.prepareToPlay (48000.0, block);
        EXPECT_EQ (plugin->getLatencySamples(), reference.getLatencySamples());

        applySettings (*plugin);
        applySettings (reference);

        std::vector<std::vector<float>> hostedOut { testSignal (24000, 0), testSignal (24000, 1) };
        auto inProcessOut = hostedOut;
        hostedOut = testing_support::process (*plugin, hostedOut, block);
        inProcessOut = testing_support::process (reference, inProcessOut, block);

        // Some wrappers deliver parameter changes with the first block; compare after it.
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (size_t i = (size_t) block; i < hostedOut[0].size(); ++i)
                worst = std::max (worst, std::abs (hostedOut[(size_t) c][i] - inProcessOut[(size_t) c][i]));
        EXPECT_LT (worst, 1e-6f);
        plugin->releaseResources();
    }
}

TEST_P (Hosted, StateSavedThroughTheHostRestoresEveryParameter)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    applySettings (*plugin);
    for (auto* name : { "Low On", "Mid Solo", "Bypass", "Tube (old sessions)", "Low", "Low Solo", "Mid On",
                        "Mid Type", "High", "High On", "High Solo" })
        byName (*plugin, name)->setValueNotifyingHost (1.0f);

    runOneBlock (*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*restored);
    HarmonicsProcessor reference;
    for (auto* ours : reference.getParameters())
    {
        const auto name = ours->getName (100);
        auto* saved = byName (*plugin, name);
        auto* loaded = byName (*restored, name);
        ASSERT_TRUE (saved != nullptr && loaded != nullptr) << name;
        EXPECT_FLOAT_EQ (loaded->getValue(), saved->getValue()) << name;
        EXPECT_NE (saved->getValue(), ours->getDefaultValue()) << name; // every setting was changed
    }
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
    runOneBlock (*plugin); // the settings reach the plug-in, and its latency reaches the host
    plugin->prepareToPlay (48000.0, block);
    EXPECT_NE (toolOutput.indexOf ("latency: " + juce::String (plugin->getLatencySamples()) + " samples"), -1) << toolOutput;
    hostedOut = testing_support::process (*plugin, hostedOut, block);

    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 2 * block; i < length; ++i) // past the first block and the filters' memory of it
            worst = std::max (worst, std::abs (hostedOut[(size_t) c][(size_t) i] - rendered.getSample (c, i)));
    EXPECT_LT (worst, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::ValuesIn (formats()),
                          [] (const auto& info) { return std::string (info.param.name); });
