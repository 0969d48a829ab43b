/*
 * Runs the command-line renderer inside the test process and checks its exit status, the text it
 * prints and the files it leaves. A test writes its input into a temporary folder of its own,
 * calls render(), then reads the output back and compares it with a reference: a model of the
 * signal path, a HarmonicsProcessor fed the same audio, or another render. The captured output and
 * error text are shared by the fixture and replaced on each call to render(), so messages must be
 * checked before the next one. The disk-full test launches the built tool as a child process
 * instead, because the size limit it sets must not apply to the test program.
 */
#include "RenderTool.h"
#include "SoundFiles.h"
#include "TestHelpers.h"
#include "plugin/state/Presets.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace testing_support;
using vuruvidad::render::SampleWidth;

namespace
{
// Decoded audio split by channel, indexed [channel][sample]. readAudio() appends whole frames, so
// the channels have equal lengths.
struct Audio
{
    std::vector<std::vector<float>> channels;
    int rate = 0;
    SampleWidth width = SampleWidth::none;

    // The first channel speaks for them all. A file that failed to open has no channels and counts
    // as length 0.
    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Gives each test its own folder and output streams, and the helpers to write fixtures, run the
// tool and read results back.
class RenderTool : public ::testing::Test
{
protected:
    // The random 64-bit suffix keeps test programs running at the same time out of each other's
    // folders. A failed assertion here makes GoogleTest skip the test body, so no test runs
    // without its folder.
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("vx-render-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (dir.createDirectory());
    }
    // GoogleTest calls this after a failed assertion in the test body too, so fixtures and outputs
    // do not pile up in the temporary directory.
    void TearDown() override { dir.deleteRecursively(); }

    std::string path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }

    // Writes a fixture through the same library the tool reads with (type from the extension).
    juce::File writeAudio (const char* name, const std::vector<std::vector<float>>& channels, int rate,
                           SampleWidth width = SampleWidth::float32)
    {
        // The name needs an extension that fileTypeForExtension() knows, because the type it
        // returns is dereferenced directly below.
        const auto file = dir.getChildFile (name);
        const auto type = vuruvidad::render::fileTypeForExtension (file.getFileExtension().toStdString());
        vuruvidad::render::SoundFileWriter writer;
        // open() returns a description of the problem, or nothing on success, so a value here
        // means failure.
        const auto problem = writer.open (file.getFullPathName().toStdString(), *type, width, (int) channels.size(), rate);
        if (problem)
        {
            ADD_FAILURE() << "cannot write the fixture " << name << ": " << *problem;
            return file;
        }
        // The writer takes interleaved samples, for stereo L0 R0 L1 R1 and so on. The first
        // channel sets the frame count, so the others must be at least as long.
        std::vector<float> interleaved;
        for (size_t i = 0; i < channels[0].size(); ++i)
            for (const auto& c : channels)
                interleaved.push_back (c[i]);
        // The count is in frames, not in single values: 100 stereo frames are 200 floats.
        EXPECT_TRUE (writer.write (interleaved.data(), (int64_t) channels[0].size()));
        // Closing is checked as well, so that a fixture that could not be finished is reported
        // here and not as a puzzling failure of the render that reads it.
        EXPECT_TRUE (writer.close());
        return file;
    }

    // Reads a whole file with the tool's own reader. A file that cannot be opened is recorded as a
    // failure without stopping the test, and comes back with no channels.
    static Audio readAudio (const juce::File& file)
    {
        Audio a;
        vuruvidad::render::SoundFileReader reader;
        if (auto problem = reader.open (file.getFullPathName().toStdString(), file.getFileName().toStdString()))
        {
            ADD_FAILURE() << *problem;
            return a;
        }
        a.rate = reader.sampleRate();
        a.width = reader.width();
        a.channels.resize ((size_t) reader.channels());
        std::vector<float> frame ((size_t) reader.channels());
        // Reads one frame at a time until a read comes back short. The length is therefore what
        // could really be decoded, whatever the header claims, which the cut-short test depends
        // on.
        while (reader.read (frame.data(), 1) == 1)
            for (size_t c = 0; c < frame.size(); ++c)
                a.channels[c].push_back (frame[c]);
        return a;
    }

    // Runs the tool with the arguments that would follow the program's name and returns its exit
    // status: 0 for success, 1 or 2 for the failures described below.
    int render (std::vector<std::string> args)
    {
        // Both streams are emptied first, so a test can expect an empty error text even when an
        // earlier render printed a warning.
        out.str ({});
        err.str ({});
        return vuruvidad::render::run (args, out, err, false);
    }

    // Each invocation fails with its exit status and a message holding the text: one line for a
    // bad setting or file (1), the usage after a bad command line (2).
    struct Failure
    {
        // Arguments without the program's name, as render() takes them.
        std::vector<std::string> args;
        int code;
        // A part of the expected error text, not the whole of it.
        std::string message;
    };

    // Uses non-fatal checks, so one wrong case does not hide the ones after it. The trace prints
    // the case's expected text next to a failure, since the line number is the same for every
    // case.
    void expectEachFails (const std::vector<Failure>& cases)
    {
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
        }
    }

    // Lists files in subfolders too, relative to the test folder and sorted. Tests can then
    // compare the joined names with one fixed string, and a stray temporary file shows up by name.
    juce::StringArray filesInDir() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (dir));
        names.sort (false);
        return names;
    }

    juce::File dir;
    // Stand in for standard output and standard error.
    std::ostringstream out, err;
};

// Three tones with noise of up to 0.025 either way. The seed shifts the lowest tone (seed 3 gives
// 93 Hz) and starts the noise generator, so a seed gives the same signal on each run while
// different seeds give files and channels that cannot be mistaken for each other.
std::vector<float> music (int length, double rate, int seed)
{
    auto x = sines ({ 90.0 + seed, 700.0, 6100.0 }, 0.15, rate, length);
    juce::Random rng (seed);
    for (auto& v : x)
        v += 0.05f * (rng.nextFloat() - 0.5f);
    return x;
}
} // namespace

// Checks the exit status and message for many kinds of unusable input, then that none of the
// failed runs left a file behind.
TEST_F (RenderTool, BadInvocationsAndBadFiles)
{
    const auto x = sines ({ 440.0 }, 0.5, 44100.0, 4410);
    const auto in = writeAudio ("in.wav", { x, x }, 44100, SampleWidth::int24).getFullPathName().toStdString();
    const auto quad = writeAudio ("quad.wav", { x, x, x, x }, 44100).getFullPathName().toStdString();
    // Unusable in different ways: text under an audio extension, bytes offered as a session, and a
    // file of no length at all.
    dir.getChildFile ("text.wav").replaceWithText ("this is not audio");
    dir.getChildFile ("junk.bin").replaceWithText ("VC2!garbage");
    dir.getChildFile ("empty.flac").create();
    {
        // A WAV header that claims a rate of 0, and one with no sample frames.
        juce::MemoryBlock wav;
        // The two damaged WAV files start from a valid one, so the header field under test is what
        // makes the tool refuse them.
        ASSERT_TRUE (juce::File (in).loadFileAsData (wav));
        auto* bytes = static_cast<const char*> (wav.getData());
        // Returns the byte offset of a four-character chunk ID. If the ID is absent, the search
        // ends at the end of the file and the offset equals its size.
        auto find = [&] (const char* id) { return (size_t) (std::search (bytes, bytes + wav.getSize(), id, id + 4) - bytes); };
        // Chunk IDs are four characters long, so the trailing space belongs to the ID.
        const auto fmt = find ("fmt ");
        auto rate0 = wav;
        // The rate starts 12 bytes into the chunk: 4 for the ID, 4 for the chunk's size, 2 for the
        // format tag and 2 for the channel count. The 8 bytes cleared are the 4-byte rate and the
        // 4-byte byte rate after it.
        std::fill_n (static_cast<uint8_t*> (rate0.getData()) + fmt + 12, 8, uint8_t { 0 }); // rate and byte rate
        dir.getChildFile ("rate0.wav").replaceWithData (rate0.getData(), rate0.getSize());
        const auto data = find ("data");
        // Keeps everything up to the data chunk's ID and size, 8 bytes, and drops the samples. The
        // size field is then set to 0, so the header honestly describes an empty file and not a
        // truncated one.
        juce::MemoryBlock noFrames (bytes, data + 8);
        std::fill_n (static_cast<uint8_t*> (noFrames.getData()) + data + 4, 4, uint8_t { 0 });
        // The RIFF size leaves out the 8 bytes of the "RIFF" ID and of the size field itself. It
        // is stored at offset 4 and has to match the shortened file, or the file would look cut
        // off.
        const auto riffSize = (uint32_t) noFrames.getSize() - 8;
        std::memcpy (static_cast<uint8_t*> (noFrames.getData()) + 4, &riffSize, 4);
        dir.getChildFile ("noframes.wav").replaceWithData (noFrames.getData(), noFrames.getSize());
    }
    // None of the cases below may create this file; the listing at the end of the test proves it.
    const auto output = path ("out.wav");

    // A bad --set value ends with 2, like a malformed command line. Sessions, inputs and outputs
    // that cannot be used end with 1.
    expectEachFails ({
        // The command line.
        { {}, 2, "usage:" },
        { { in }, 2, "expected IN and OUT" },
        { { in, output, "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { in, output, "--set" }, 2, "--set needs a value" },
        { { in, output, "--set", "drive" }, 2, "--set takes ID=VALUE" },
        { { in, output, "--block", "0" }, 2, "--block takes a whole number" },
        { { in, output, "--block", "12x" }, 2, "--block takes a whole number" },
        { { in, output, "--bits", "12" }, 2, "--bits takes 16, 24 or 32f" },
        { { "--out-dir", path ("o"), "--jobs", "0", in }, 2, "--jobs takes a whole number" },
        { { "--out-dir", path ("o"), "--format", "xyz", in }, 2, "--format takes one of .wav" },
        { { in, output, "--format", "flac" }, 2, "--format goes with --out-dir" },
        { { "--out-dir", path ("o") }, 2, "--out-dir needs at least one input file" },
        { { "--out-dir", path ("o"), in, "--snapshot", path ("s.png") }, 2, "--snapshot takes one input" },
        // Settings (a malformed command line too) and sessions.
        { { in, output, "--set", "warmth=3" }, 2, "unknown parameter 'warmth' (--list shows them all)" },
        { { in, output, "--set", "lowmxi=30" }, 2, "unknown parameter 'lowmxi'; did you mean 'lowmix'?" },
        { { in, output, "--set", "Low Mxi=30" }, 2, "unknown parameter 'Low Mxi'; did you mean 'lowmix'?" },
        { { in, output, "--set", "drive=30" }, 2, "value 30 for drive is outside 0 to 24" },
        { { in, output, "--set", "mix=-1" }, 2, "value -1 for mix is outside 0 to 100" },
        { { in, output, "--set", "drive=loud" }, 2, "'loud' is not a number for drive" },
        { { in, output, "--set", "lowmode=Tube" }, 2, "'Tube' is not a choice of lowmode (Triode, Pentode, Tape)" },
        { { in, output, "--set", "lowmode=3" }, 2, "'3' is not a choice of lowmode" },
        { { in, output, "--state", path ("junk.bin") }, 1, "junk.bin is not a VX Vuruvidad session" },
        { { in, output, "--state", path ("none.bin") }, 1, "cannot read" },
        // Inputs.
        { { path ("missing.wav"), output }, 1, "missing.wav: no such file" },
        { { path ("text.wav"), output }, 1, "text.wav is not an audio file this tool can read" },
        { { path ("empty.flac"), output }, 1, "empty.flac is empty" },
        { { path ("rate0.wav"), output }, 1, "rate0.wav has a sample rate of 0 Hz" },
        { { path ("noframes.wav"), output }, 1, "noframes.wav contains no audio" },
        { { quad, output }, 1, "quad.wav has 4 channels; VX Vuruvidad takes mono or stereo" },
        // Outputs.
        { { in, in }, 1, "OUT must differ from IN" },
        { { in, path ("sub/../in.wav") }, 1, "OUT must differ from IN" },
        { { in, path ("no/such/folder/out.wav") }, 1, "cannot write to" },
        { { in, path ("") }, 1, "is a folder" },
        { { in, path ("out.xyz") }, 1, "cannot tell the format of out.xyz from its extension" },
        { { in, path ("out.flac"), "--bits", "32f" }, 1, "FLAC cannot store 32-bit float samples" },
        { { in, path ("out.mp3"), "--bits", "16" }, 1, "--bits does not apply to MP3, a lossy format" },
        { { "--out-dir", path ("text.wav/sub"), in }, 1, "cannot make the folder" },
    });
    // Nothing but the fixtures is left behind: no output, no temporary file.
    EXPECT_EQ (filesInDir().joinIntoString (" "), "empty.flac in.wav junk.bin noframes.wav quad.wav rate0.wav text.wav");
}

// Checks that the tool removes the plug-in's latency: the output must have the input's length and
// line up with it sample for sample.
TEST_F (RenderTool, OutputIsAlignedToTheInput)
{
    const double rate = 48000.0;
    const int length = 30000;
    const auto left = sines ({ 70.0, 330.0, 800.0 }, 0.3, rate, length);
    const auto right = sines ({ 120.0, 610.0 }, 0.3, rate, length);
    writeAudio ("in.wav", { left, right }, (int) rate);

    // With mix=0 the output should carry none of the driven signal, so the high drive makes a leak
    // easy to detect.
    ASSERT_EQ (render ({ path ("in.wav"), path ("out.wav"), "--set", "mix=0", "--set", "drive=20", "--block", "300" }), 0) << err.str();
    const auto y = readAudio (dir.getChildFile ("out.wav"));
    EXPECT_EQ (y.rate, (int) rate);
    EXPECT_EQ (y.width, SampleWidth::float32); // the input's
    ASSERT_EQ (y.channels.size(), 2u);
    ASSERT_EQ (y.length(), (size_t) length);

    // The output is compared with the input after two allpasses, not with the bare input, because
    // the signal path still shifts phase at mix=0. The comparison skips the first 4800 samples
    // (0.1 s) and the last 100, where the filters start up and the signal ends.
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (nullDepthDb (y.channels[(size_t) c], referenceChain (c == 0 ? left : right, twoAllpasses (rate), 0), 4800, (size_t) length - 100), -60.0) << c;
    for (const char* text : { "latency: ", "peak in: ", "peak out: ", "added harmonics: low " })
        EXPECT_NE (out.str().find (text), std::string::npos) << out.str();
    // The line is counted by its newline, so an extra message on standard output would fail here.
    const auto summary = out.str();
    EXPECT_EQ (std::count (summary.begin(), summary.end(), '\n'), 1) << "one summary line per file";
}

// Renders the same input with and without --no-trim and checks that the two differ by the latency
// alone.
TEST_F (RenderTool, NoTrimGivesTheRawHostView)
{
    const auto x = sines ({ 200.0, 2000.0 }, 0.4, 44100.0, 5000);
    writeAudio ("mono.wav", { x }, 44100);
    ASSERT_EQ (render ({ path ("mono.wav"), path ("aligned.wav"), "--set", "drive=9", "--set", "highmode=Tape" }), 0) << err.str();
    ASSERT_EQ (render ({ path ("mono.wav"), path ("raw.wav"), "--set", "drive=9", "--set", "highmode=Tape", "--no-trim" }), 0);
    const auto aligned = readAudio (dir.getChildFile ("aligned.wav"));
    const auto raw = readAudio (dir.getChildFile ("raw.wav"));
    ASSERT_EQ (aligned.channels.size(), 1u);
    // The raw render keeps the input's length: it begins with the delay and loses the same number
    // of samples at its end.
    ASSERT_EQ (raw.length(), 5000u);

    // A processor at its default settings can supply the latency, because neither render changes
    // the oversampling.
    HarmonicsProcessor p;
    p.prepareToPlay (44100.0, 512);
    const int latency = p.getLatencySamples();
    // Starts at the latency so that the index into the aligned file begins at 0. The samples must
    // be exactly equal, as both renders do the same processing and differ in what is cut off.
    for (int i = latency; i < 5000; ++i)
        ASSERT_EQ (raw.channels[0][(size_t) i], aligned.channels[0][(size_t) (i - latency)]) << i;
}

// Renders from single settings while saving a session, then renders again from the session alone.
TEST_F (RenderTool, SavedSessionsReproduceARender)
{
    const auto x = sines ({ 150.0, 900.0, 5000.0 }, 0.5, 48000.0, 9600);
    writeAudio ("in.wav", { x, x }, 48000);
    ASSERT_EQ (render ({ path ("in.wav"), path ("a.wav"), "--set", "drive=14.5", "--set", "midmode=Pentode",
                         "--set", "match=On", "--set", "lowbyp=Off", "--save-state", path ("session.bin") }), 0) << err.str();
    ASSERT_EQ (render ({ path ("in.wav"), path ("b.wav"), "--state", path ("session.bin") }), 0) << err.str();

    // Loads the session into a processor as well, which shows that the file is the plug-in's own
    // state and not a format private to the tool.
    juce::MemoryBlock session;
    ASSERT_TRUE (dir.getChildFile ("session.bin").loadFileAsData (session));
    HarmonicsProcessor p;
    ASSERT_TRUE (p.loadState (session.getData(), (int) session.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 14.5f);
    EXPECT_FLOAT_EQ (getParam (p, "match"), 1.0f);
    // "Linked" spreads a type set on one band to all three, as in the plug-in.
    for (auto* id : vuruvidad::ids::bandType)
        EXPECT_FLOAT_EQ (getParam (p, id), 1.0f) << id;

    const auto a = readAudio (dir.getChildFile ("a.wav"));
    const auto b = readAudio (dir.getChildFile ("b.wav"));
    // Compared exactly: a value rounded while being saved would change samples and fail here.
    EXPECT_EQ (a.channels, b.channels);
}

// Integer outputs equal the float render within their step plus TPDF dither (never more than
// 1.5 steps), with the dither's noise actually there; lossy outputs keep rate and channels.
TEST_F (RenderTool, FormatsEqualTheFloatRenderWithinTheirQuantisation)
{
    // Half a second at 48 kHz. Two channels give 48,000 error values, enough for the mean and
    // variance below to settle within their tolerances.
    const int length = 24000;
    writeAudio ("in.wav", { music (length, 48000.0, 1), music (length, 48000.0, 2) }, 48000);
    const std::vector<std::string> settings { "--set", "drive=6", "--set", "mix=80" };
    // Renders the one input with the shared settings and any extra arguments, so the outputs
    // differ in their format alone. The error text must be empty because clipping would add errors
    // that have nothing to do with quantisation.
    auto renderTo = [&] (const char* name, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { path ("in.wav"), path (name) };
        args.insert (args.end(), settings.begin(), settings.end());
        args.insert (args.end(), extra.begin(), extra.end());
        EXPECT_EQ (render (args), 0) << name << ": " << err.str();
        EXPECT_EQ (err.str(), "") << "no clipping in this comparison";
        return readAudio (dir.getChildFile (name));
    };
    // Without --bits the output takes the input's float format, which gives an unquantised
    // reference.
    const auto reference = renderTo ("float.wav");
    ASSERT_EQ (reference.length(), (size_t) length);

    struct Case { const char* name; std::vector<std::string> extra; SampleWidth width; int bits; };
    const std::vector<Case> cases {
        { "int24.wav", { "--bits", "24" }, SampleWidth::int24, 24 },
        { "default.flac", {}, SampleWidth::int24, 24 }, // a float input into FLAC, which holds no floats
        { "int16.flac", { "--bits", "16" }, SampleWidth::int16, 16 },
        { "int16.aiff", { "--bits", "16" }, SampleWidth::int16, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto y = renderTo (c.name, c.extra);
        EXPECT_EQ (y.width, c.width);
        ASSERT_EQ (y.channels.size(), 2u);
        ASSERT_EQ (y.length(), (size_t) length);
        // The size of one quantisation step with full scale at 1.0: 2^(1 - bits), so 1/32768 for
        // 16 bits.
        const double step = std::ldexp (1.0, 1 - c.bits);
        double worst = 0.0, sum = 0.0, squares = 0.0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) length; ++i)
            {
                // Measured in steps, which lets the same limits serve 16 and 24 bits.
                const double e = ((double) y.channels[ch][i] - reference.channels[ch][i]) / step;
                worst = std::max (worst, std::abs (e));
                sum += e;
                squares += e * e;
            }
        const double n = 2.0 * length;
        // Rounding adds up to half a step and TPDF dither up to one, hence 1.5. The small extra
        // leaves room for floating-point error.
        EXPECT_LE (worst, 1.5 + 1e-3);
        // The error must average out to nothing. Truncating instead of rounding would shift it by
        // half a step and fail here.
        EXPECT_NEAR (sum / n, 0.0, 0.02);
        // Rounding alone leaves 1/12 of a step squared; TPDF dither adds 1/6.
        EXPECT_NEAR (squares / n, 0.25, 0.02);
    }

    // Lossy outputs at a bit rate for music (libsndfile's own defaults give 110 to 130 kbps).
    for (const char* lossy : { "lossy.ogg", "lossy.opus", "lossy.mp3" })
    {
        SCOPED_TRACE (lossy);
        const auto y = renderTo (lossy);
        EXPECT_EQ (y.rate, 48000);
        EXPECT_EQ (y.width, SampleWidth::none);
        // The codecs may change the length a little, so only a lower bound is checked next: 90% of
        // 24,000 samples is 21,600.
        EXPECT_EQ (y.channels.size(), 2u);
        EXPECT_GT (y.length(), (size_t) length * 9 / 10);
        // Bytes times 8 over the half second of audio. More than 170 kbps therefore means a file
        // larger than 10,625 bytes.
        const double kbps = (double) dir.getChildFile (lossy).getSize() * 8.0 / (length / 48000.0) / 1000.0;
        EXPECT_GT (kbps, 170.0);
    }

    // The input's own width is the default.
    writeAudio ("in16.wav", { music (4800, 48000.0, 3) }, 48000, SampleWidth::int16);
    // No --bits here, so the 16-bit width has to come from the input file.
    ASSERT_EQ (render ({ path ("in16.wav"), path ("out16.wav") }), 0) << err.str();
    EXPECT_EQ (readAudio (dir.getChildFile ("out16.wav")).width, SampleWidth::int16);
    EXPECT_NE (out.str().find ("16-bit WAV"), std::string::npos) << out.str();
}

// A WAV file cannot pass 4 GiB: a render expected to be longer is written as RF64.
TEST_F (RenderTool, WavOutputsBeyondFourGibibytesAreWrittenAsRf64)
{
    const auto wav = *vuruvidad::render::fileTypeForExtension ("wav");
    // 100 stereo frames, used for both cases.
    const std::vector<float> frames (200, 0.25f);
    // Expected length in frames and the four bytes the file must begin with. At 8 bytes a frame,
    // 48,000 frames come to 384 kB, while 600 million pass the limit of 4,294,967,296 bytes.
    const std::pair<int64_t, const char*> cases[] { { 48000, "RIFF" }, { 600'000'000, "RF64" } }; // 4.8 GB of stereo float
    for (auto [expected, magic] : cases)
    {
        SCOPED_TRACE (magic);
        const auto file = dir.getChildFile (juce::String (magic) + ".wav");
        vuruvidad::render::SoundFileWriter writer;
        // The choice has to be made from the expected length given here, because both cases go on
        // to write the same 100 frames. This keeps the test from needing gigabytes of disk.
        ASSERT_FALSE (writer.open (file.getFullPathName().toStdString(), wav, SampleWidth::float32, 2, 48000, expected));
        ASSERT_TRUE (writer.write (frames.data(), 100));
        ASSERT_TRUE (writer.close());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (juce::String::createStringFromData (bytes.getData(), 4), magic);
        // The finished header must hold the 100 frames written and not the 600 million announced.
        EXPECT_EQ (readAudio (file).length(), 100u);
    }
}

// Overs are reported where the output format cannot hold them, and kept without a word where it
// can.
TEST_F (RenderTool, ClippingIntoAnIntegerFormatIsReported)
{
    // A sine at 0.9 is just below full scale, so with drive at 24 dB the output goes above it.
    writeAudio ("in.wav", { sines ({ 100.0 }, 0.9, 48000.0, 9600) }, 48000);
    const std::vector<std::string> hot { "--set", "drive=24" };
    ASSERT_EQ (render ({ path ("in.wav"), path ("hot.wav"), "--bits", "16", hot[0], hot[1] }), 0);
    EXPECT_NE (err.str().find ("note: hot.wav clipped: "), std::string::npos) << err.str();
    EXPECT_NE (err.str().find ("samples above 0 dBFS (peak +"), std::string::npos) << err.str();

    // Float keeps the overs; a quiet render is silent about clipping.
    ASSERT_EQ (render ({ path ("in.wav"), path ("hot-float.wav"), hot[0], hot[1] }), 0);
    EXPECT_EQ (err.str(), "");
    const auto overs = readAudio (dir.getChildFile ("hot-float.wav")).channels[0];
    // Checks that the same settings really exceed full scale. Without this, the empty error text
    // above could simply mean that nothing was loud.
    EXPECT_GT (*std::max_element (overs.begin(), overs.end()), 1.0f);
    // The same input and the same 16 bits as the first render but no drive, so the note depends on
    // the output's level and not on the format.
    ASSERT_EQ (render ({ path ("in.wav"), path ("quiet.wav"), "--bits", "16" }), 0);
    EXPECT_EQ (err.str(), "");
}

// Inf and NaN in the input: a few are rendered around (the output silent there) and reported
// with their count and the first one's place; an input that is nothing else is refused.
TEST_F (RenderTool, NonFiniteInputIsReportedOrRefused)
{
    // Declares both channels: right starts as a copy of left.
    auto left = sines ({ 440.0 }, 0.3, 48000.0, 9600), right = left;
    // Three bad values in two places. The message counts sample positions and not single values,
    // so the two channels at 4800 count once and the total is 2. Position 4800 at 48 kHz is 0.100
    // s.
    left[4800] = std::numeric_limits<float>::quiet_NaN();
    right[4800] = std::numeric_limits<float>::infinity();
    left[7000] = -std::numeric_limits<float>::infinity();
    // Written as float, the fixture's default, because an integer format has no way to store Inf
    // or NaN.
    writeAudio ("some.wav", { left, right }, 48000);
    ASSERT_EQ (render ({ path ("some.wav"), path ("out.wav") }), 0) << err.str();
    EXPECT_NE (err.str().find ("warning: some.wav holds 2 samples that are Inf or NaN, the first at sample 4800 (0.100 s)"), std::string::npos)
        << err.str();
    const auto rendered = readAudio (dir.getChildFile ("out.wav"));
    // The bad samples are replaced, not dropped, so the length and the timing after them stay as
    // they were.
    ASSERT_EQ (rendered.length(), 9600u);
    for (const auto& channel : rendered.channels)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));

    writeAudio ("nothing.wav", { std::vector<float> (4800, std::numeric_limits<float>::quiet_NaN()) }, 48000);
    EXPECT_EQ (render ({ path ("nothing.wav"), path ("none.wav") }), 1);
    EXPECT_NE (err.str().find ("nothing.wav holds no audio to render: every sample is Inf or NaN"), std::string::npos) << err.str();
    // The refusal must not leave an empty or silent output behind.
    EXPECT_FALSE (dir.getChildFile ("none.wav").exists());
}

// A file cut short (a copy stopped half-way) keeps its header's length: it renders what is
// there, and says how much was read of how much promised. Formats whose length is exact.
TEST_F (RenderTool, ACutShortInputIsRenderedAndReported)
{
    // The same damage in three containers, which store their lengths in different header layouts.
    for (const char* name : { "cut.wav", "cut.aiff", "cut.w64" })
    {
        SCOPED_TRACE (name);
        writeAudio (name, { sines ({ 200.0 }, 0.3, 48000.0, 9600), sines ({ 300.0 }, 0.3, 48000.0, 9600) }, 48000);
        const auto file = dir.getChildFile (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Cuts 38,402 bytes from the end: 4 bytes times 2 channels times 4800 frames, and 2 bytes
        // more. Of the 9600 frames, 4799 stay whole and the next loses half of its last sample.
        const auto cutAt = bytes.getSize() - 4 * 2 * 4800 - 2; // half the audio, and half a sample more
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), cutAt));

        // A short input is a warning and not a failure, so the exit status stays 0.
        ASSERT_EQ (render ({ path (name), path ("out.wav") }), 0) << err.str();
        // Either count is accepted, depending on what becomes of the damaged frame, but the
        // warning has to give the same number as the output's length.
        const auto read = readAudio (dir.getChildFile ("out.wav")).length();
        EXPECT_GE (read, 4799u);
        EXPECT_LE (read, 4800u);
        EXPECT_NE (err.str().find (std::string ("warning: ") + name + " is shorter than its header says: read " + std::to_string (read) + " of 9600 samples"),
                   std::string::npos) << err.str();
    }
    // A whole file says nothing.
    writeAudio ("whole.wav", { sines ({ 200.0 }, 0.3, 48000.0, 9600) }, 48000);
    ASSERT_EQ (render ({ path ("whole.wav"), path ("out.wav") }), 0);
    EXPECT_EQ (err.str(), "");
}

// Renders three files one by one and then as a batch, and requires identical bytes.
TEST_F (RenderTool, BatchInParallelEqualsOneAtATime)
{
    const int rate = 44100;
    // The files differ in length, format, sample width and channel count, so state carried over
    // from one file to another would show in the comparison.
    writeAudio ("a.wav", { music (30000, rate, 1), music (30000, rate, 2) }, rate, SampleWidth::int24);
    writeAudio ("b.flac", { music (20000, rate, 3) }, rate, SampleWidth::int16);
    writeAudio ("c.wav", { music (25000, rate, 4), music (25000, rate, 5) }, rate);
    const std::vector<std::string> settings { "--set", "drive=10", "--set", "highmode=Tape", "--set", "mix=90" };

    auto withSettings = [&] (std::vector<std::string> args)
    {
        args.insert (args.end(), settings.begin(), settings.end());
        return args;
    };
    for (const char* name : { "a.wav", "b.flac", "c.wav" })
        ASSERT_EQ (render (withSettings ({ path (name), path (juce::String ("single-") + name) })), 0) << err.str();

    // Fewer jobs than files, so the batch cannot simply run them all at once.
    ASSERT_EQ (render (withSettings ({ "--out-dir", path ("batch"), "--jobs", "2", path ("a.wav"), path ("b.flac"), path ("c.wav") })), 0) << err.str();
    const auto summary = out.str();
    EXPECT_EQ (std::count (summary.begin(), summary.end(), '\n'), 3) << summary;
    for (const char* name : { "a.wav", "b.flac", "c.wav" })
    {
        // Whole files are compared, headers included. Two of them have integer samples, which the
        // tool dithers, so the dither noise has to repeat from run to run and not depend on which
        // job renders the file.
        juce::MemoryBlock single, batch;
        ASSERT_TRUE (dir.getChildFile (juce::String ("single-") + name).loadFileAsData (single));
        ASSERT_TRUE (dir.getChildFile ("batch").getChildFile (name).loadFileAsData (batch)) << name;
        EXPECT_TRUE (single == batch) << name << " differs between the batch and a single render";
        // Nothing in the file depends on when it was written (libsndfile would stamp a PEAK chunk).
        const auto* bytes = static_cast<const char*> (batch.getData());
        EXPECT_EQ (std::search (bytes, bytes + batch.getSize(), "PEAK", "PEAK" + 4), bytes + batch.getSize()) << name;
    }
}

// Checks that a batch written into its inputs' folder leaves the inputs alone, and that one bad
// file does not stop the rest.
TEST_F (RenderTool, BatchNeverOverwritesAnInputAndReportsEachFile)
{
    writeAudio ("a.wav", { music (9000, 48000.0, 1) }, 48000);
    writeAudio ("b.wav", { music (9000, 48000.0, 2) }, 48000);
    // Placed between the two good files on the command line, so the second good one shows that the
    // batch carries on after a failure.
    dir.getChildFile ("broken.wav").replaceWithText ("not audio");
    juce::MemoryBlock original;
    ASSERT_TRUE (dir.getChildFile ("a.wav").loadFileAsData (original));

    // Rendered into the inputs' own folder, as FLAC and as WAV.
    EXPECT_EQ (render ({ "--out-dir", path (""), "--json", path ("a.wav"), path ("broken.wav"), path ("b.wav") }), 1);
    juce::MemoryBlock after;
    ASSERT_TRUE (dir.getChildFile ("a.wav").loadFileAsData (after));
    EXPECT_TRUE (after == original);
    // The output would have had its input's own path, so it gets a suffix instead.
    EXPECT_TRUE (dir.getChildFile ("a-vuruvidad.wav").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("b-vuruvidad.wav").existsAsFile());
    EXPECT_FALSE (dir.getChildFile ("broken-vuruvidad.wav").exists());
    EXPECT_NE (err.str().find ("broken.wav is not an audio file"), std::string::npos) << err.str();
    EXPECT_NE (err.str().find ("1 of 3 files failed"), std::string::npos) << err.str();

    // The JSON summary: one entry per input, in order.
    const auto json = juce::JSON::parse (juce::String (out.str()));
    ASSERT_TRUE (json.isArray()) << out.str();
    // The failed file keeps its place in the array, so entries can be matched to inputs by index.
    ASSERT_EQ (json.size(), 3);
    EXPECT_TRUE ((bool) json[0]["ok"]);
    EXPECT_FALSE ((bool) json[1]["ok"]);
    EXPECT_TRUE (json[1]["error"].toString().contains ("broken.wav"));
    // Supplies the latency to expect, at the inputs' rate and with default settings, as the batch
    // set none.
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Skips entry 1, the broken file, which has an error in place of measurements.
    for (int i : { 0, 2 })
    {
        const auto& entry = json[i];
        EXPECT_EQ ((int) entry["latency_samples"], p.getLatencySamples());
        EXPECT_EQ ((int) entry["samples"], 9000);
        // music() adds three tones at 0.15 and noise of up to 0.025, so its peak is at most 0.475,
        // about -6.5 dBFS. The tolerance allows for tones whose peaks do not coincide.
        EXPECT_NEAR ((double) entry["peak_in_dbfs"], -6.0, 3.0);
        EXPECT_GT ((double) entry["real_time_factor"], 0.0);
        for (const char* band : { "low", "mid", "high" })
            EXPECT_FALSE (entry["added_harmonics_db"][band].isVoid()) << band;
        EXPECT_TRUE (entry["output"].toString().endsWith ("-vuruvidad.wav"));
    }

    // A different output folder holds no input to collide with, so the names have no suffix and
    // change their extension alone.
    ASSERT_EQ (render ({ "--out-dir", path ("flac"), "--format", "flac", path ("a.wav"), path ("b.wav") }), 0) << err.str();
    EXPECT_EQ (readAudio (dir.getChildFile ("flac/a.flac")).length(), 9000u);
}

TEST_F (RenderTool, ListShowsEveryParameter)
{
    ASSERT_EQ (render ({ "--list" }), 0);
    const auto lines = juce::StringArray::fromLines (juce::String (out.str()).trim());
    // One heading line and then one line for each parameter.
    ASSERT_EQ (lines.size(), 1 + vuruvidad::ids::numParameters) << out.str();
    // The listing must follow the order of ids::all, and i + 1 steps over the heading. The space
    // after the ID matters: without it, "low" would also accept the line for "lowmix".
    for (int i = 0; i < vuruvidad::ids::numParameters; ++i)
        EXPECT_TRUE (lines[i + 1].startsWith (juce::String (vuruvidad::ids::all[i]) + " ")) << lines[i + 1];
    EXPECT_TRUE (out.str().find ("0 to 24 in steps of 0.1") != std::string::npos);
    EXPECT_TRUE (out.str().find ("Triode | Pentode | Tape") != std::string::npos);
    EXPECT_TRUE (out.str().find ("1000 to 16000, in octaves") != std::string::npos) << out.str();
    EXPECT_TRUE (out.str().find ("Off | LFO 1 | LFO 2 | Envelope    Off") != std::string::npos) << out.str();
    EXPECT_TRUE (out.str().find ("| 2 bars | 4 bars | 8 bars  (default Off)\n") != std::string::npos) << out.str();
}

// A disk that fills up during the write: the tool fails with one line and removes its partial
// file. (A file-size limit on the tool's process makes its writes fail the same way.)
TEST_F (RenderTool, AFullDiskLeavesNoPartialFile)
{
    // Two seconds of stereo float take 768,000 bytes, far more than the limit set below allows.
    writeAudio ("in.wav", { music (96000, 48000.0, 1), music (96000, 48000.0, 2) }, 48000);
    for (const char* name : { "out.wav", "out.flac" })
    {
        juce::ChildProcess tool;
        // The words after the script become $0, $1 and $2, which spares the paths from shell
        // quoting. exec replaces the shell with the tool, so the limit and the exit code are the
        // tool's own. The limit is 100 blocks, or 51,200 bytes with the POSIX block of 512.
        ASSERT_TRUE (tool.start (juce::StringArray { "sh", "-c", "ulimit -f 100 && exec \"$0\" \"$1\" \"$2\"", VX_RENDER_TOOL,
                                                     path ("in.wav"), path (name) },
                                 juce::ChildProcess::wantStdErr));
        // The output is read to its end before waiting for the exit, so a full pipe cannot hold
        // the tool up.
        auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
        ASSERT_TRUE (tool.waitForProcessToFinish (30000));
        lines.removeString (juce::SystemStats::getJUCEVersion()); // Debug builds greet
        // Going over the limit also raises SIGXFSZ, which by default kills a process. An exit code
        // of 1 shows that the tool lived on to report the error and clean up.
        EXPECT_EQ (tool.getExitCode(), 1u) << lines.joinIntoString ("\n");
        // Stops the test if nothing was printed, because lines[0] is read next.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("vuruvidad-render: cannot write " + juce::String (path (name)))) << lines[0];
        // Checked inside the loop, so a partial file is blamed on the format that left it.
        EXPECT_EQ (filesInDir().joinIntoString (" "), "in.wav");
    }
}

// --preset takes a factory name, a user preset's name or a preset file; a factory preset renders
// the same bytes as its values given by --set, and --set after it overrides single values.
TEST_F (RenderTool, PresetsByNameAndFile)
{
    // Kept so that the end of the test can put the variable back; the environment is shared with
    // the other tests in this program.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // Points the search for user presets into the test folder before the first render. Presets on
    // the machine running the test then cannot change the result, and the test writes nothing
    // among them.
    setenv ("XDG_DATA_HOME", path ("data").c_str(), 1);
    const auto x = music (24000, 48000.0, 3);
    const auto in = writeAudio ("in.wav", { x, x }, 48000).getFullPathName().toStdString();

    ASSERT_EQ (render ({ in, path ("preset.wav"), "--preset", "Drum Crunch" }), 0) << err.str();
    // Spells out the factory preset's values by hand, so a change to that preset must be made here
    // as well.
    ASSERT_EQ (render ({ in, path ("set.wav"), "--set", "drive=17", "--set", "lowmode=Pentode", "--set", "midmode=Pentode",
                         "--set", "highmode=Pentode", "--set", "low=140", "--set", "mid=120", "--set", "match=On" }), 0) << err.str();
    juce::MemoryBlock byPreset, bySet, unprocessed;
    ASSERT_TRUE (dir.getChildFile ("preset.wav").loadFileAsData (byPreset));
    ASSERT_TRUE (dir.getChildFile ("set.wav").loadFileAsData (bySet));
    ASSERT_TRUE (dir.getChildFile ("in.wav").loadFileAsData (unprocessed));
    EXPECT_TRUE (byPreset == bySet);
    // Guards against both renders being equal because neither did anything to the input.
    EXPECT_FALSE (byPreset == unprocessed);

    // Stored without any audio, then used by file and, once in the user's folder, by name.
    ASSERT_EQ (render ({ "--preset", "Drum Crunch", "--set", "drive=5", "--save-preset", path ("Soft Crunch.vxpreset") }), 0) << err.str();
    // The preset takes its name from the file it is saved to, without the extension.
    EXPECT_NE (out.str().find ("wrote the preset \"Soft Crunch\""), std::string::npos) << out.str();
    ASSERT_EQ (render ({ in, path ("file.wav"), "--preset", path ("Soft Crunch.vxpreset") }), 0) << err.str();
    ASSERT_EQ (render ({ in, path ("override.wav"), "--preset", "Drum Crunch", "--set", "drive=5" }), 0) << err.str();
    juce::MemoryBlock byFile, byOverride;
    ASSERT_TRUE (dir.getChildFile ("file.wav").loadFileAsData (byFile));
    ASSERT_TRUE (dir.getChildFile ("override.wav").loadFileAsData (byOverride));
    // The saved file must carry the override as well as the preset's other values.
    EXPECT_TRUE (byFile == byOverride);
    // Shows that drive=5 took effect over the preset's 17; otherwise the comparison above would
    // also pass with the override ignored in both.
    EXPECT_FALSE (byFile == byPreset);

    // The user's preset folder below the redirected data directory. It has to match the place
    // where the tool looks, or the lookup by name that follows fails.
    const auto userFolder = dir.getChildFile ("data/Corvane Audio/VX Vuruvidad/Presets");
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    ASSERT_TRUE (dir.getChildFile ("Soft Crunch.vxpreset").copyFileTo (userFolder.getChildFile ("Soft Crunch.vxpreset")));
    ASSERT_EQ (render ({ in, path ("user.wav"), "--preset", "Soft Crunch" }), 0) << err.str();
    juce::MemoryBlock byName;
    ASSERT_TRUE (dir.getChildFile ("user.wav").loadFileAsData (byName));
    EXPECT_TRUE (byName == byFile);

    ASSERT_EQ (render ({ "--list-presets" }), 0);
    const auto listed = juce::String (out.str());
    // Supplies the factory bank, so presets added to it are covered without changing this test.
    HarmonicsProcessor p;
    for (const auto& preset : p.presets.factoryBank())
        EXPECT_TRUE (listed.contains (preset.name) && listed.contains (preset.description)) << preset.name;
    EXPECT_TRUE (listed.contains (userFolder.getFullPathName()));
    EXPECT_TRUE (listed.contains ("Soft Crunch  (Soft Crunch.vxpreset)")) << listed;

    // Stops in the middle of an attribute, so it cannot be parsed as XML.
    dir.getChildFile ("broken.vxpreset").replaceWithText ("<VXVuruvidadPreset name=\"cut");
    // A preset that cannot be found, read or written ends with 1, while a missing or blank name
    // and a value out of range end with 2. Factory names are reserved regardless of case.
    expectEachFails ({
        { { in, path ("o.wav"), "--preset", "Nope" }, 1, "no preset named \"Nope\" (see --list-presets)" },
        { { in, path ("o.wav"), "--preset", path ("missing.vxpreset") }, 1, "no preset file" },
        { { in, path ("o.wav"), "--preset", path ("broken.vxpreset") }, 1, "broken.vxpreset: not a preset" },
        { { in, path ("o.wav"), "--preset", in }, 1, "in.wav: not a preset" },
        { { in, path ("o.wav"), "--preset", " " }, 2, "--preset takes a preset's name or a .vxpreset file" },
        { { in, path ("o.wav"), "--preset" }, 2, "--preset needs a value" },
        { { "--preset", "Air", "--save-preset", path ("no/such/folder/x.vxpreset") }, 1, "cannot write" },
        { { "--preset", "Air", "--save-preset", path ("data") }, 1, "cannot write" },
        { { "--preset", "Air", "--set", "drive=99", "--save-preset", path ("x.vxpreset") }, 2, "value 99 for drive is outside 0 to 24" },
        { { "--preset", "Air", "--save-preset", path ("Drum Crunch.vxpreset") }, 1, "\"Drum Crunch\" is a factory preset's name; choose another" },
        { { "--preset", "Air", "--save-preset", path ("drum crunch.vxpreset") }, 1, "\"drum crunch\" is a factory preset's name; choose another" },
    });
    // The refused saves and renders must not have created their files.
    EXPECT_FALSE (dir.getChildFile ("Drum Crunch.vxpreset").exists());
    EXPECT_FALSE (dir.getChildFile ("o.wav").exists());
    EXPECT_FALSE (dir.getChildFile ("x.vxpreset").exists());

    // An unset variable was read as empty text, so it is removed again rather than set to nothing.
    if (previous.isNotEmpty())
        setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}

// Values as a host's text box takes them, presets by name in any case with the nearest names
// offered on a miss, and stored values as short as their parameter's steps.
TEST_F (RenderTool, ValuesInTheirOwnTextAndPresetNamesAsTyped)
{
    // The text given to --set, the parameter it should reach and the value that should be stored.
    struct Case { const char* setting; const char* id; float expected; };
    // A k multiplies by 1000, so 4.3k is 4300. Units are accepted with or without a space before
    // them.
    for (auto [setting, id, expected] : { Case { "highsplit=4.3k", "highsplit", 4300.0f }, Case { "highsplit=4 kHz", "highsplit", 4000.0f },
                                          Case { "lowsplit=212 Hz", "lowsplit", 212.0f }, Case { "lowsplit=0.5k", "lowsplit", 500.0f },
                                          Case { "drive=11.4 dB", "drive", 11.4f }, Case { "mix=80 %", "mix", 80.0f },
                                          Case { "low=150%", "low", 150.0f }, Case { "lowmix=30", "lowmix", 30.0f },
                                          Case { "highlevel=+2dB", "highlevel", 2.0f }, Case { "midlevel=-7.5 dB", "midlevel", -7.5f },
                                          Case { "lowdynamics=-40", "lowdynamics", -40.0f },
                                          // IDs and names in any case: as --list and a host's generic view show them.
                                          Case { "LOWMIX=30", "lowmix", 30.0f }, Case { "Low Mix=30", "lowmix", 30.0f },
                                          Case { "high split=5k", "highsplit", 5000.0f } })
    {
        SCOPED_TRACE (setting);
        // Saving a preset needs no audio, which makes it a quick way to see how a setting was
        // understood.
        ASSERT_EQ (render ({ "--set", setting, "--save-preset", path ("v.vxpreset") }), 0) << err.str();
        HarmonicsProcessor p;
        vuruvidad::Preset stored;
        ASSERT_TRUE (vuruvidad::readPresetFile (dir.getChildFile ("v.vxpreset"), p.parameters, stored).wasOk());
        // The tolerance is relative: 4.3 for 4300 and 0.0075 for -7.5. The absolute value keeps it
        // positive for negative settings.
        EXPECT_NEAR (stored.values[(size_t) vuruvidad::parameterIndex (id)], expected, 1.0e-3f * std::abs (expected));
    }
    // Written as the parameter's steps have it, not as the float holds it (11.400001).
    ASSERT_EQ (render ({ "--set", "drive=11.4", "--set", "mix=33.3", "--save-preset", path ("steps.vxpreset") }), 0) << err.str();
    // Looks for the exact text, closing quote included, so extra digits after 11.4 would fail.
    const auto text = dir.getChildFile ("steps.vxpreset").loadFileAsString();
    EXPECT_TRUE (text.contains ("id=\"drive\" value=\"11.4\"") && text.contains ("id=\"mix\" value=\"33.3\"")) << text;

    ASSERT_EQ (render ({ "--preset", "drum crunch", "--save-preset", path ("lower.vxpreset") }), 0) << err.str();
    ASSERT_EQ (render ({ "--preset", "Drum Crunch", "--save-preset", path ("exact.vxpreset") }), 0) << err.str();
    // Compared from the first parameter on, because what comes before holds the preset's name, and
    // the two files were saved under different ones.
    EXPECT_EQ (dir.getChildFile ("lower.vxpreset").loadFileAsString().fromFirstOccurrenceOf ("<PARAM", true, false),
               dir.getChildFile ("exact.vxpreset").loadFileAsString().fromFirstOccurrenceOf ("<PARAM", true, false));

    // A number followed by a wrong unit or by further words is refused, not cut down to the part
    // that could be read, and the message names the unit expected.
    expectEachFails ({
        { { "--set", "highsplit=4 kHz loud", "--save-preset", path ("x.vxpreset") }, 2, "is not a number for highsplit (in Hz)" },
        { { "--set", "drive=12 dBFS", "--save-preset", path ("x.vxpreset") }, 2, "is not a number for drive (in dB)" },
        { { "--preset", "Drum Crunsh", "--save-preset", path ("x.vxpreset") }, 1,
          "no preset named \"Drum Crunsh\"; did you mean \"Drum Crunch\"?" },
        { { "--preset", "Triode", "--save-preset", path ("x.vxpreset") }, 1, "did you mean \"Triode Warmth\"?" },
    });
}

// "--set oversampling=16x" renders at 16x: the summary and the JSON give that factor's latency,
// the trimmed output lines up with the input as at 4x, and a saved session keeps the factor.
TEST_F (RenderTool, OversamplingIsChosenAndItsLatencyReported)
{
    const auto x = sines ({ 300.0, 7000.0 }, 0.4, 48000.0, 6000);
    writeAudio ("in.wav", { x, x }, 48000);
    // Index 2 is the choice that --set calls 16x. The latency is rounded because the tool reports
    // and trims whole samples.
    const int latency16 = (int) std::lround (vuruvidad::oversamplingLatency (2));
    ASSERT_EQ (render ({ path ("in.wav"), path ("a.wav"), "--set", "oversampling=16x", "--set", "drive=12",
                         "--save-state", path ("session.bin") }), 0) << err.str();
    EXPECT_NE (out.str().find ("latency: " + std::to_string (latency16) + " samples"), std::string::npos) << out.str();

    auto p = makeProcessor ({ { "oversampling", 2 }, { "drive", 12 } }, 48000.0, 512);
    // Silence as long as the latency is added to the end, so the delayed last samples of the
    // signal still come out of the processor.
    std::vector<std::vector<float>> padded { x, x };
    for (auto& channel : padded)
        channel.resize (x.size() + (size_t) latency16, 0.0f);
    const auto expected = process (*p, padded, 512);
    const auto a = readAudio (dir.getChildFile ("a.wav"));
    ASSERT_EQ (a.length(), x.size());
    // Sample i of the trimmed file must be sample i + latency16 of the processor's raw output.
    // Trimming by another factor's latency would shift the two against each other.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (a.channels[0][i], expected[0][i + (size_t) latency16], 1e-6f) << i;

    out.str ("");
    // The factor is not given again, so the latency in the JSON has to come from the saved
    // session.
    ASSERT_EQ (render ({ path ("in.wav"), path ("b.wav"), "--state", path ("session.bin"), "--json" }), 0) << err.str();
    const auto json = juce::JSON::parse (juce::String (out.str()));
    ASSERT_TRUE (json.isArray()) << out.str();
    EXPECT_EQ ((int) json[0]["latency_samples"], latency16);
    const auto b = readAudio (dir.getChildFile ("b.wav"));
    EXPECT_EQ (b.channels[0], a.channels[0]);
}

// With --bpm the transport plays from bar 1, as in a host: an LFO synced to quarter notes repeats
// every beat of that tempo (the input repeating with it), whatever the block size, and choices
// are set by their names. The controls move in straight lines between control steps, which the
// host's blocks cut: "the same" is within 60 dB of the peak.
TEST_F (RenderTool, BpmPlaysTheSongSoSyncedLfosFollowItsTempo)
{
    constexpr int rate = 48000;
    // A beat lasts 0.5 s at 120 bpm and 2/3 s at 90, which is 75 and 100 cycles of 150 Hz.
    const auto tone = sines ({ 150.0 }, 0.4, rate, 2 * rate); // a whole number of cycles in a beat at 120 and at 90 bpm
    const auto in = writeAudio ("tone.wav", { tone, tone }, rate).getFullPathName().toStdString();
    // Puts tempo and block size into the output's name, so the renders do not overwrite each
    // other.
    auto renderAt = [&] (const char* bpm, const char* block)
    {
        const auto output = path (juce::String ("out-") + bpm + "-" + block + ".wav");
        EXPECT_EQ (render ({ in, output, "--set", "drive=12", "--set", "mod1source=LFO 1", "--set", "mod1target=Drive",
                             "--set", "mod1amount=60", "--set", "lfo1sync=1/4", "--bpm", bpm, "--block", block }), 0) << err.str();
        return readAudio (juce::File (output)).channels[0];
    };
    // The largest difference between two stretches (after the slots' fade-in), against the peak.
    auto unlike = [] (const std::vector<float>& a, const std::vector<float>& b, int lag)
    {
        float most = 0.0f, peak = 0.0f;
        // Skips the first quarter of a second, 12,000 samples, and stops where either index would
        // run past its signal.
        for (size_t i = (size_t) rate / 4; i + (size_t) lag < a.size() && i + (size_t) lag < b.size(); ++i)
        {
            most = std::max (most, std::abs (a[i] - b[i + (size_t) lag]));
            peak = std::max (peak, std::abs (a[i]));
        }
        // The lower limit on the peak avoids dividing by zero if a render is silent.
        return most / std::max (peak, 1.0e-9f);
    };
    const auto at120 = renderAt ("120", "512");
    EXPECT_LT (unlike (at120, at120, rate / 2), 1.0e-3f) << "a beat at 120 bpm is half a second";
    // A third of a second is 50 whole cycles of the tone, so the tone matches itself and the
    // difference comes from the LFO. Without this check, an LFO that did nothing would pass the
    // one above.
    EXPECT_GT (unlike (at120, at120, rate / 3), 0.1f) << "the LFO moves the sound at all";
    const auto at90 = renderAt ("90", "512");
    // The lag is 32,000 samples, one beat at 90 bpm.
    EXPECT_LT (unlike (at90, at90, rate * 2 / 3), 1.0e-3f);
    // Half a second was a full beat at 120 bpm but is three quarters of one at 90, so the match
    // found there must now be gone. An LFO that ignored --bpm would fail here.
    EXPECT_GT (unlike (at90, at90, rate / 2), 0.1f);
    // Blocks of 37 samples fall at quite different places from blocks of 512, yet with no lag
    // between them the two renders must agree.
    EXPECT_LT (unlike (at120, renderAt ("120", "37"), 0), 1.0e-3f) << "the song position, not the blocks, sets the LFO";

    // Zero, a word and text that merely starts like a number are refused as command-line errors.
    expectEachFails ({
        { { in, path ("x.wav"), "--bpm", "0" }, 2, "--bpm takes a tempo from 20 to 999" },
        { { in, path ("x.wav"), "--bpm", "fast" }, 2, "--bpm takes a tempo from 20 to 999" },
        { { in, path ("x.wav"), "--bpm", "1.2.3" }, 2, "--bpm takes a tempo" },
    });
}
