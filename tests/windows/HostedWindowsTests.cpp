// The built Windows VST3, loaded under Wine the way a Windows host loads it (JUCE's VST3
// hosting, compiled for Windows): it shows itself and its parameters as on Linux, keeps its
// state, follows the oversampling's latency, and renders the sessions of tests/golden to within
// 1e-6 of what the Linux build renders (the golden renders are the Linux engine's, bit for bit).
#include "../GoldenInput.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // JUCE 7.0.5's Windows host takes the module inside the bundle (it looks for a file).
    const auto path = juce::File (VX_WINDOWS_VST3).getChildFile ("Contents/x86_64-win/VX Vuruvidad.vst3").getFullPathName();
    format.findAllTypesForFile (found, path);
    if (found.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << path;
        return {};
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << path << ": " << error;
    return instance;
}

juce::AudioProcessorParameter* byName (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

std::vector<float> renderInterleaved (juce::AudioProcessor& p, const std::vector<std::vector<float>>& input, int block)
{
    const int total = (int) input[0].size();
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back (buffer.getSample (c, i));
    }
    return out;
}
} // namespace

TEST (WindowsVst3, IdentityParametersAndState)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr) << VX_WINDOWS_VST3;
    EXPECT_EQ (plugin->getName(), "VX Vuruvidad");
    EXPECT_EQ (plugin->getParameters().size(), 71); // 70 and JUCE's "Program"
    EXPECT_EQ (plugin->getNumPrograms(), 27);
    ASSERT_NE (byName (*plugin, "Oversampling"), nullptr);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");

    byName (*plugin, "Drive")->setValueNotifyingHost (13.7f / 24.0f);
    byName (*plugin, "Mid Stereo")->setValueNotifyingHost (1.0f);
    byName (*plugin, "Mod 1 Source")->setValueNotifyingHost (1.0f / 3.0f); // "LFO 1"
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto again = loadVst3();
    ASSERT_NE (again, nullptr);
    again->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (byName (*again, "Drive")->getValue(), 13.7f / 24.0f, 1e-5f);
    EXPECT_EQ (byName (*again, "Mid Stereo")->getCurrentValueAsText(), "M/S");
    EXPECT_EQ (byName (*again, "Mod 1 Source")->getCurrentValueAsText(), "LFO 1");
}

TEST (WindowsVst3, LatencyFollowsTheOversampling)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), 61);
    auto* oversampling = byName (*plugin, "Oversampling");
    oversampling->setValueNotifyingHost (oversampling->getValueForText ("16x"));
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 100 && plugin->getLatencySamples() != 68; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    EXPECT_EQ (plugin->getLatencySamples(), 68);
    plugin->releaseResources();
}

TEST (WindowsVst3, GoldenSessionsRenderAsOnLinux)
{
    for (const char* name : { "defaults", "warm", "hot" })
    {
        SCOPED_TRACE (name);
        const auto golden = juce::File (VX_GOLDEN_DIR);
        juce::MemoryBlock session, expected;
        ASSERT_TRUE (golden.getChildFile (juce::String (name) + "-session.bin").loadFileAsData (session));
        ASSERT_TRUE (golden.getChildFile (juce::String (name) + "-render.f32").loadFileAsData (expected));

        auto plugin = loadVst3();
        ASSERT_NE (plugin, nullptr);
        // The session as the plug-in wrote it is the VST3 component's state; JUCE's host keeps
        // that inside a state of its own.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (session.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250); // the type link's first tick
        plugin->prepareToPlay (testing_support::kGoldenRate, 512);
        const auto output = renderInterleaved (*plugin, testing_support::goldenInput(), 512);
        plugin->releaseResources();

        ASSERT_EQ (expected.getSize(), output.size() * sizeof (float));
        const auto [peak, worst] = testing_support::compareWithGolden (output, expected);
        EXPECT_GT (peak, 0.1f);
        EXPECT_LE (worst, 1e-6f);
        std::cout << name << ": largest difference from the Linux render " << worst << " (peak " << peak << ")\n";
    }
}
