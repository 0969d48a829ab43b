#include "RenderJob.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace testing_support;

namespace
{
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("vx-render-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    juce::File writeWav (const char* name, const std::vector<std::vector<float>>& channels, double rate, int bits = 24)
    {
        const auto file = dir.getChildFile (name);
        juce::AudioBuffer<float> audio ((int) channels.size(), (int) channels[0].size());
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, 0, channels[(size_t) c].data(), audio.getNumSamples());
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate,
            juce::AudioChannelSet::canonicalChannelSet (audio.getNumChannels()), bits, {}, 0));
        if (writer == nullptr)
        {
            ADD_FAILURE() << "cannot write the fixture " << name;
            return file;
        }
        stream.release(); // owned by the writer
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (rate != nullptr)
            *rate = reader->sampleRate;
        return audio;
    }

    int render (std::vector<std::string> args)
    {
        out.str ({});
        err.str ({});
        return vuruvidad::render::run (args, out, err, false);
    }

    juce::File dir;
    std::ostringstream out, err;
};
} // namespace

TEST_F (RenderTool, BadInvocations)
{
    const auto x = sines ({ 440.0 }, 0.5, 44100.0, 4410);
    const auto in = writeWav ("in.wav", { x, x }, 44100.0).getFullPathName().toStdString();
    const auto quad = writeWav ("quad.wav", { x, x, x, x }, 44100.0).getFullPathName().toStdString();
    dir.getChildFile ("text.wav").replaceWithText ("this is not audio");
    dir.getChildFile ("junk.bin").replaceWithText ("VC2!garbage");
    const auto output = path ("out.wav").toStdString();

    struct Case { std::vector<std::string> args; int code; const char* message; };
    const std::vector<Case> cases {
        { {}, 2, "usage:" },
        { { in }, 2, "expected IN.wav and OUT.wav" },
        { { in, output, "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { in, output, "--set" }, 2, "--set needs a value" },
        { { in, output, "--set", "drive" }, 2, "--set takes ID=VALUE" },
        { { in, output, "--block", "0" }, 2, "--block takes a whole number" },
        { { in, output, "--block", "12x" }, 2, "--block takes a whole number" },
        { { path ("missing.wav").toStdString(), output }, 1, "no such file" },
        { { path ("text.wav").toStdString(), output }, 1, "text.wav is not a WAV file" },
        { { quad, output }, 1, "quad.wav has 4 channels; VX Vuruvidad takes mono or stereo" },
        { { in, output, "--set", "warmth=3" }, 1, "unknown parameter 'warmth'" },
        { { in, output, "--set", "drive=30" }, 1, "value 30 for drive is outside 0 to 24" },
        { { in, output, "--set", "mix=-1" }, 1, "value -1 for mix is outside 0 to 100" },
        { { in, output, "--set", "drive=loud" }, 1, "'loud' is not a number for drive" },
        { { in, output, "--set", "lowmode=Tube" }, 1, "'Tube' is not a choice of lowmode (Triode, Pentode, Tape)" },
        { { in, output, "--set", "lowmode=3" }, 1, "'3' is not a choice of lowmode" },
        { { in, in }, 1, "OUT must differ from IN" },
        { { in, path ("no/such/folder/out.wav").toStdString() }, 1, "cannot write to" },
        { { in, path ("").toStdString() }, 1, "is a folder" },
        { { in, output, "--state", path ("junk.bin").toStdString() }, 1, "junk.bin is not a VX Vuruvidad session" },
        { { in, output, "--state", path ("none.bin").toStdString() }, 1, "cannot read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (render (c.args), c.code);
        const auto message = err.str();
        EXPECT_NE (message.find (c.message), std::string::npos) << message;
        if (c.code == 1)
            EXPECT_EQ (std::count (message.begin(), message.end(), '\n'), 1) << message; // one line
        else
            EXPECT_NE (message.find ("usage:"), std::string::npos) << message;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
    // Nothing but the fixtures is left behind.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST_F (RenderTool, OutputIsAlignedToTheInput)
{
    const double rate = 48000.0;
    const int length = 30000;
    const auto left = sines ({ 70.0, 330.0, 800.0 }, 0.3, rate, length);
    const auto right = sines ({ 120.0, 610.0 }, 0.3, rate, length);
    writeWav ("in.wav", { left, right }, rate, 32);

    ASSERT_EQ (render ({ path ("in.wav").toStdString(), path ("out.wav").toStdString(), "--set", "mix=0", "--set", "drive=20", "--block", "300" }), 0) << err.str();
    double outRate = 0;
    const auto y = readWav (dir.getChildFile ("out.wav"), &outRate);
    EXPECT_EQ (outRate, rate);
    ASSERT_EQ (y.getNumChannels(), 2);
    ASSERT_EQ (y.getNumSamples(), length);

    for (int c = 0; c < 2; ++c)
    {
        const auto& x = c == 0 ? left : right;
        const std::vector<float> channel (y.getReadPointer (c), y.getReadPointer (c) + length);
        EXPECT_LT (nullDepthDb (channel, referenceChain (x, twoAllpasses (rate), 0), 4800, (size_t) length - 100), -60.0) << c;
    }
    for (const char* line : { "latency: ", "peak in: ", "peak out: ", "added harmonics: low " })
        EXPECT_NE (out.str().find (line), std::string::npos) << out.str();
}

TEST_F (RenderTool, NoTrimGivesTheRawHostView)
{
    const auto x = sines ({ 200.0, 2000.0 }, 0.4, 44100.0, 5000);
    writeWav ("mono.wav", { x }, 44100.0, 32);
    ASSERT_EQ (render ({ path ("mono.wav").toStdString(), path ("aligned.wav").toStdString(), "--set", "drive=9", "--set", "highmode=Tape" }), 0) << err.str();
    ASSERT_EQ (render ({ path ("mono.wav").toStdString(), path ("raw.wav").toStdString(), "--set", "drive=9", "--set", "highmode=Tape", "--no-trim" }), 0);
    const auto aligned = readWav (dir.getChildFile ("aligned.wav"));
    const auto raw = readWav (dir.getChildFile ("raw.wav"));
    ASSERT_EQ (aligned.getNumChannels(), 1);
    ASSERT_EQ (raw.getNumSamples(), 5000);

    HarmonicsProcessor p;
    p.prepareToPlay (44100.0, 512);
    const int latency = p.getLatencySamples();
    for (int i = latency; i < 5000; ++i)
        ASSERT_EQ (raw.getSample (0, i), aligned.getSample (0, i - latency)) << i;
}

TEST_F (RenderTool, SavedSessionsReproduceARender)
{
    const auto x = sines ({ 150.0, 900.0, 5000.0 }, 0.5, 48000.0, 9600);
    writeWav ("in.wav", { x, x }, 48000.0, 32);
    ASSERT_EQ (render ({ path ("in.wav").toStdString(), path ("a.wav").toStdString(), "--set", "drive=14.5", "--set", "midmode=Pentode",
                         "--set", "match=On", "--set", "lowbyp=Off", "--save-state", path ("session.bin").toStdString() }), 0) << err.str();
    ASSERT_EQ (render ({ path ("in.wav").toStdString(), path ("b.wav").toStdString(), "--state", path ("session.bin").toStdString() }), 0) << err.str();

    juce::MemoryBlock session;
    ASSERT_TRUE (dir.getChildFile ("session.bin").loadFileAsData (session));
    HarmonicsProcessor p;
    ASSERT_TRUE (p.loadState (session.getData(), (int) session.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 14.5f);
    EXPECT_FLOAT_EQ (getParam (p, "match"), 1.0f);
    // "Linked" spreads a type set on one band to all three, as in the plug-in.
    for (auto* id : vuruvidad::ids::bandType)
        EXPECT_FLOAT_EQ (getParam (p, id), 1.0f) << id;

    const auto a = readWav (dir.getChildFile ("a.wav"));
    const auto b = readWav (dir.getChildFile ("b.wav"));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}
