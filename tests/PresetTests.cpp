#include "TestHelpers.h"

#include "DemoSignal.h"
#include "PresetSearch.h" // the render tool's lookup, which the library test uses
#include "plugin/state/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <thread>

using namespace testing_support;
using namespace vuruvidad;

namespace
{
float rangeOf (const HarmonicsProcessor& p, size_t index)
{
    const auto& range = p.parameters.getParameter (ids::all[index])->getNormalisableRange();
    return range.end - range.start;
}

// Every parameter a preset sets holds the preset's value.
void expectHolds (const HarmonicsProcessor& p, const PresetValues& expected, const juce::String& what)
{
    const auto now = currentValues (p.parameters);
    for (size_t i = 0; i < now.size(); ++i)
    {
        if (presetLeavesAlone (i))
            continue;
        EXPECT_NEAR (now[i], expected[i], 1.0e-5f * rangeOf (p, i)) << what << ": " << ids::all[i];
    }
}

struct TempFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

PresetValues someValues (const HarmonicsProcessor& p)
{
    auto values = defaultValues (p.parameters);
    values[(size_t) parameterIndex (ids::drive)] = 13.7f;
    values[(size_t) parameterIndex (ids::mid)] = 157.0f;
    values[(size_t) parameterIndex (ids::midmode)] = 2.0f;
    values[(size_t) parameterIndex (ids::modelink)] = 1.0f;
    values[(size_t) parameterIndex (ids::mix)] = 42.5f;
    values[(size_t) parameterIndex (ids::lowsplit)] = 212.5f;
    values[(size_t) parameterIndex (ids::highsplit)] = 6300.25f;
    return values;
}
} // namespace

// Each factory preset loads to exactly its values and, on the -6 dBFS demo, stays under 0 dBFS
// and adds audible harmonics in some band; and what its name and description promise holds
// where it can be measured: a level-matched preset has match on and plays at the input's level,
// a delta preset plays only what the processing adds (far below the input), and a preset for
// some bands adds nothing in the others.
TEST (Presets, FactoryBankOnTheDemo)
{
    HarmonicsProcessor names;
    const auto& bank = names.presets.factoryBank();
    ASSERT_GE (bank.size(), 16u);
    EXPECT_EQ (bank.front().name, "Default");
    EXPECT_EQ (bank.front().values, defaultValues (names.parameters));

    const auto demo = makeDemoSignal (3.0);
    const std::vector<std::vector<float>> input { { demo.getReadPointer (0), demo.getReadPointer (0) + demo.getNumSamples() },
                                                  { demo.getReadPointer (1), demo.getReadPointer (1) + demo.getNumSamples() } };
    // The bands each preset promises to leave alone (0 low, 1 mid, 2 high).
    const std::map<juce::String, std::vector<int>> untouchedBands { { "Bass Weight", { 1, 2 } }, { "Vocal Presence", { 0, 2 } },
                                                                    { "Air", { 0, 1 } }, { "Snare Snap", { 0 } },
                                                                    { "Parallel Low End", { 1, 2 } }, { "Air Lift", { 0, 1 } } };
    for (const auto& [name, bands] : untouchedBands)
        EXPECT_TRUE (std::any_of (bank.begin(), bank.end(), [&name = name] (const Preset& p) { return p.name == name; })) << name;

    // What a preset leaves of the stereo image: 1 when every band is off or shapes the side
    // only (the centre stays the dry path), 2 when every band is off or shapes the mid only.
    auto untouchedHalf = [] (const Preset& preset)
    {
        bool onlySide = true, onlyMid = true;
        for (int b = 0; b < 3; ++b)
        {
            const bool off = preset.values[(size_t) parameterIndex (ids::bandSwitch[b])] == (float) choices::bandOff;
            const auto stereo = (int) preset.values[(size_t) parameterIndex (ids::bandStereo[b])];
            onlySide = onlySide && (off || stereo == choices::sideOnly);
            onlyMid = onlyMid && (off || stereo == choices::midOnly);
        }
        return onlySide ? 1 : (onlyMid ? 2 : 0);
    };
    // The dry path, every band off: what an untouched half must equal.
    std::vector<std::vector<float>> dryOut;
    {
        Settings bandsOff;
        for (auto* id : ids::bandSwitch)
            bandsOff.emplace_back (id, 1.0f);
        auto p = makeProcessor (bandsOff, kDemoRate, 512);
        dryOut = process (*p, input, 512);
    }

    juce::StringArray seen;
    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_FALSE (seen.contains (preset.name)) << "two presets named " << preset.name;
        seen.add (preset.name);
        EXPECT_TRUE (preset.isFactory());
        EXPECT_TRUE (preset.description.isNotEmpty() && ! preset.description.containsAnyOf ("\r\n"));
        EXPECT_FALSE (preset.name.containsAnyOf ("\"\\<>")); // LV2 hosts read the names from Turtle

        auto p = makeProcessor ({}, kDemoRate, 512, true);
        p->presets.apply (preset);
        expectHolds (*p, preset.values, preset.name);
        EXPECT_FALSE (p->presets.isModified());
        EXPECT_EQ (p->presets.loadedName(), preset.name);
        const bool matched = preset.values[(size_t) parameterIndex (ids::match)] == (float) choices::matchOn;
        EXPECT_EQ (matched, preset.description.contains ("level-matched"));

        float peak = 0.0f;
        std::array<float, 3> bandLoudest { -200.0f, -200.0f, -200.0f };
        double outputPower = 0.0, inputPowerHeard = 0.0;
        const int latency = p->getLatencySamples();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        float untouchedDifference = 0.0f; // in the half of the image the preset leaves alone
        const int half = untouchedHalf (preset);
        for (int start = 0; start + 512 <= demo.getNumSamples(); start += 512)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input[(size_t) c].data() + start, 512);
            p->processBlock (buffer, midi);
            for (int i = 0; half != 0 && start >= 4096 && i < 512; ++i) // once the preset's glides are done
            {
                const float sign = half == 1 ? 1.0f : -1.0f; // the mid, or the side
                const float out = buffer.getSample (0, i) + sign * buffer.getSample (1, i);
                const float dry = dryOut[0][(size_t) (start + i)] + sign * dryOut[1][(size_t) (start + i)];
                untouchedDifference = std::max (untouchedDifference, 0.5f * std::abs (out - dry));
            }
            peak = std::max (peak, buffer.getMagnitude (0, 512));
            for (size_t b = 0; b < 3; ++b)
                bandLoudest[b] = std::max (bandLoudest[b], p->taps.bandLevelDb[b].load());
            // Both levels over the same stretch of the signal, once the glides from the previous
            // settings and the match have settled (half a second), past the latency.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    if (start + i >= latency + (int) kDemoRate / 2)
                    {
                        outputPower += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
                        const float x = input[(size_t) c][(size_t) (start + i - latency)];
                        inputPowerHeard += (double) x * x;
                    }
        }
        const float loudestBand = *std::max_element (bandLoudest.begin(), bandLoudest.end());
        EXPECT_LE (peak, 1.0f) << "peak " << juce::Decibels::gainToDecibels (peak) << " dBFS";
        if (half != 0)
        {
            // A preset for one half of the image leaves the other as it came (the demo's sides
            // are too quiet for a sides preset to move the meters).
            EXPECT_LT (untouchedDifference, 1.0e-6f) << (half == 1 ? "the centre" : "the sides") << " changed";
        }
        else if (preset.name != "Default") // the defaults add no harmonics worth a meter at -6 dBFS
        {
            EXPECT_GT (loudestBand, -60.0f);
        }

        const double levelDb = 10.0 * std::log10 (outputPower / inputPowerHeard);
        if (preset.values[(size_t) parameterIndex (ids::delta)] >= 0.5f)
        {
            EXPECT_LT (levelDb, -30.0) << "a delta preset plays only what the processing adds";
        }
        else if (matched)
        {
            EXPECT_NEAR (levelDb, 0.0, 1.5) << "level-matched";
        }
        if (const auto untouched = untouchedBands.find (preset.name); untouched != untouchedBands.end())
        {
            for (int b : untouched->second)
            {
                EXPECT_LE (bandLoudest[(size_t) b], -100.0f) << "band " << b << " adds harmonics"; // the meters' floor
            }
        }
    }
}

// The presets made for each band's own Mix, Level and Dynamics keep what their names say on the
// demo, against the same preset with the control at its default: Dynamics changes the drums'
// hits (the first 30 ms of each beat) far more than what lies between them; Mix and Level move
// the band's meter by the trim they set.
TEST (Presets, BandControlPresetsOnTheDemo)
{
    const auto demo = makeDemoSignal (4.0);
    const std::vector<std::vector<float>> input { { demo.getReadPointer (0), demo.getReadPointer (0) + demo.getNumSamples() },
                                                  { demo.getReadPointer (1), demo.getReadPointer (1) + demo.getNumSamples() } };
    HarmonicsProcessor names;
    auto preset = [&] (const char* name)
    {
        const auto& bank = names.presets.factoryBank();
        const auto found = std::find_if (bank.begin(), bank.end(), [name] (const Preset& p) { return p.name == name; });
        EXPECT_NE (found, bank.end()) << name;
        return found == bank.end() ? bank.front() : *found;
    };
    auto render = [&] (const Preset& chosen, std::array<float, 3>& meters)
    {
        auto p = makeProcessor ({}, kDemoRate, 512);
        p->presets.apply (chosen);
        const auto out = process (*p, input, 512);
        for (size_t b = 0; b < 3; ++b)
            meters[b] = p->taps.bandLevelDb[b].load();
        return out;
    };
    const auto defaults = defaultValues (names.parameters);
    auto without = [&defaults] (Preset changed, const char* id)
    {
        const auto index = (size_t) parameterIndex (id);
        changed.values[index] = defaults[index];
        return changed;
    };

    for (const char* name : { "Drum Bite Dynamics", "Vocal Smooth Dynamics" })
    {
        SCOPED_TRACE (name);
        auto still = preset (name);
        for (auto* id : ids::bandDynamics)
            still = without (still, id);
        std::array<float, 3> meters {};
        const auto a = render (preset (name), meters);
        const auto b = render (still, meters);
        double hits = 0.0, between = 0.0;
        int hitCount = 0, betweenCount = 0;
        for (size_t i = (size_t) kDemoRate; i < a[0].size(); ++i)
        {
            const double inBeat = std::fmod ((double) i / kDemoRate, 0.5); // the demo's 120 BPM
            const double difference = std::pow ((double) a[0][i] - b[0][i], 2.0);
            if (inBeat < 0.03)
                hits += difference, ++hitCount;
            else if (inBeat > 0.15)
                between += difference, ++betweenCount;
        }
        EXPECT_GT (10.0 * std::log10 ((hits / hitCount) / (between / betweenCount)), 10.0);
    }

    struct Trim
    {
        const char* name;
        const char* id;
        size_t band;
        float db;
    };
    for (const auto& t : { Trim { "Parallel Low End", ids::lowmix, 0, 20.0f * std::log10 (0.35f) },
                           Trim { "Air Lift", ids::highmix, 2, 2.0f + 20.0f * std::log10 (0.7f) } })
    {
        SCOPED_TRACE (t.name);
        const auto untrimmed = without (without (preset (t.name), t.id), ids::highlevel);
        std::array<float, 3> trimmed {}, plain {};
        render (preset (t.name), trimmed);
        render (untrimmed, plain);
        EXPECT_NEAR (trimmed[t.band] - plain[t.band], t.db, 0.3f);
    }
}

// The presets made for modulation move what their names say on the demo (120 bpm; with the
// transport stopped their LFOs run from the first sample at that tempo), against the same preset
// with every slot's amount at 0: a tempo LFO's difference is loudest where the LFO is furthest
// out (a quarter into its cycle) and quietest where it crosses the middle;
// the follower's on the drums' hits; the two-bar rise's at the start and end of its cycle, not
// halfway, where it crosses the preset's own split.
TEST (Presets, ModulationPresetsMoveWhatTheirNamesSay)
{
    const auto demo = makeDemoSignal (4.0);
    const std::vector<std::vector<float>> drums { { demo.getReadPointer (0), demo.getReadPointer (0) + demo.getNumSamples() },
                                                  { demo.getReadPointer (1), demo.getReadPointer (1) + demo.getNumSamples() } };
    // The LFOs' movements heard on a steady chord, where the drums' own rhythm cannot pass for them.
    const auto chord = sines ({ 55.0, 110.0, 330.0, 1375.0, 4400.0 }, 0.12, kDemoRate, demo.getNumSamples());
    const std::vector<std::vector<float>> steady { chord, chord };
    HarmonicsProcessor names;
    const auto& bank = names.presets.factoryBank();
    enum class Movement { tempo, hits, rise };
    struct Promise
    {
        const char* name;
        Movement movement;
        double cycleSeconds;
    };
    for (const auto& promise : { Promise { "Tempo Pump Drive", Movement::tempo, 0.5 }, Promise { "Bass Wobble Grit", Movement::tempo, 0.25 },
                                 Promise { "Hit Air Opener", Movement::hits, 0.5 }, Promise { "Sweeping Split Build", Movement::rise, 4.0 } })
    {
        SCOPED_TRACE (promise.name);
        const auto found = std::find_if (bank.begin(), bank.end(), [&] (const Preset& p) { return p.name == promise.name; });
        ASSERT_NE (found, bank.end());
        EXPECT_TRUE (found->description.contains ("LFO") || found->description.contains ("follower"));
        auto still = *found;
        for (auto* id : ids::modAmount)
            still.values[(size_t) parameterIndex (id)] = 0.0f;
        auto render = [&] (const Preset& chosen)
        {
            auto p = makeProcessor ({}, kDemoRate, 512);
            p->presets.apply (chosen);
            return process (*p, promise.movement == Movement::hits ? drums : steady, 512);
        };
        const auto moving = render (*found), standing = render (still);
        // The difference's power over the parts of the cycle [from, to), in cycles.
        auto power = [&] (double from, double to)
        {
            double sum = 0.0;
            int count = 0;
            for (size_t i = (size_t) kDemoRate / 4; i < moving[0].size(); ++i)
            {
                const double at = std::fmod ((double) i / kDemoRate, promise.cycleSeconds) / promise.cycleSeconds;
                if (at >= from && at < to)
                    sum += std::pow ((double) moving[0][i] - standing[0][i], 2.0), ++count;
            }
            return sum / std::max (count, 1);
        };
        auto db = [] (double a, double b) { return 10.0 * std::log10 (a / std::max (b, 1.0e-30)); };
        switch (promise.movement)
        {
            case Movement::tempo:
            {
                // (Below the middle the control meets the end of its range: only the upper half tells.)
                EXPECT_GT (db (power (0.1875, 0.3125), power (0.0, 0.0625) + power (0.4375, 0.5625)), 6.0);
                break;
            }
            case Movement::hits:
                EXPECT_GT (db (power (0.0, 0.06), power (0.3, 1.0)), 6.0);
                break;
            case Movement::rise:
                EXPECT_GT (db (power (0.05, 0.2), power (0.45, 0.55)), 6.0);
                EXPECT_GT (db (power (0.8, 0.95), power (0.45, 0.55)), 6.0);
                break;
        }
    }
}

TEST (Presets, ModifiedMarkerAndPreviousSessions)
{
    HarmonicsProcessor p;
    const auto& bank = p.presets.factoryBank();
    EXPECT_EQ (p.presets.loadedName(), "Default");
    EXPECT_FALSE (p.presets.isModified());

    p.presets.apply (bank[3]);
    EXPECT_FALSE (p.presets.isModified());
    setParam (p, ids::bypass, 1.0f); // the host's bypass is no part of a preset
    EXPECT_FALSE (p.presets.isModified());
    setParam (p, ids::drive, 17.3f);
    EXPECT_TRUE (p.presets.isModified());
    EXPECT_EQ (p.getCurrentProgram(), 3);

    // A session keeps the preset's name and that it was modified, and so does a reload.
    juce::MemoryBlock session;
    p.getStateInformation (session);
    HarmonicsProcessor restored;
    ASSERT_TRUE (restored.loadState (session.getData(), (int) session.getSize()));
    EXPECT_EQ (restored.presets.loadedName(), bank[3].name);
    EXPECT_TRUE (restored.presets.isModified());
    EXPECT_EQ (restored.getCurrentProgram(), 3);
    setParam (restored, ids::drive, bank[3].values[(size_t) parameterIndex (ids::drive)]);
    EXPECT_FALSE (restored.presets.isModified()); // back at the preset's values

    restored.presets.apply (bank[3]);
    EXPECT_FALSE (restored.presets.isModified());
    EXPECT_FLOAT_EQ (getParam (restored, ids::bypass), 1.0f);

    // A session of a release before presets: "Default", modified where it differs from it.
    for (const auto& [file, modified] : { std::pair { "defaults-session.bin", false }, std::pair { "hot-session.bin", true } })
    {
        HarmonicsProcessor q;
        q.presets.apply (bank[5]);
        ASSERT_TRUE (loadSession (q, goldenSession (file)));
        EXPECT_EQ (q.presets.loadedName(), "Default") << file;
        EXPECT_EQ (q.presets.isModified(), modified) << file;
    }

    // A modified preset the session names but nobody has any more reads as modified.
    auto xml = juce::AudioProcessor::getXmlFromBinary (session.getData(), (int) session.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("preset", "Gone Since");
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    HarmonicsProcessor orphan;
    orphan.presets.setLibraryFolder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-vx-folder"));
    ASSERT_TRUE (orphan.loadState (edited.getData(), (int) edited.getSize()));
    EXPECT_EQ (orphan.presets.loadedName(), "Gone Since");
    EXPECT_TRUE (orphan.presets.isModified());
}

// Loading sets each parameter that changes inside a gesture, and no other.
TEST (Presets, LoadingIsOneGesturePerChangedParameter)
{
    HarmonicsProcessor p;
    const auto& preset = p.presets.factoryBank()[1];
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    };
    std::vector<Counter> counters ((size_t) ids::numParameters);
    for (size_t i = 0; i < counters.size(); ++i)
        p.parameters.getParameter (ids::all[i])->addListener (&counters[i]);
    const auto before = currentValues (p.parameters);
    p.presets.apply (preset);
    for (size_t i = 0; i < counters.size(); ++i)
    {
        p.parameters.getParameter (ids::all[i])->removeListener (&counters[i]);
        const int expected = before[i] != preset.values[i] ? 1 : 0;
        EXPECT_EQ (counters[i].begins, expected) << ids::all[i];
        EXPECT_EQ (counters[i].ends, expected) << ids::all[i];
        EXPECT_EQ (counters[i].changes, expected) << ids::all[i];
    }
}

TEST (Presets, FileRoundTripUnderADecimalCommaLocale)
{
    ScopedCommaLocale comma;
    if (! comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::whyNot();

    TempFolder temp;
    HarmonicsProcessor p;
    const PresetLibrary library (temp.folder);
    const auto values = someValues (p);
    const auto saved = library.save ("Round Trip", values);
    ASSERT_TRUE (saved.ok());
    const auto file = saved.file;
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("value=\"13.7\"")) << text;
    EXPECT_TRUE (text.contains ("version=\"")) << text;
    EXPECT_FALSE (text.contains ("13,7"));

    Preset read;
    ASSERT_TRUE (readPresetFile (file, p.parameters, read).wasOk());
    EXPECT_EQ (read.name, "Round Trip");
    EXPECT_EQ (read.values, values);
    EXPECT_EQ (read.file, file);

    p.presets.apply (read);
    expectHolds (p, values, "applied");
}

// Unknown IDs are ignored, missing ones take their default, values are held inside their range
// and a value that is not a number takes the default.
TEST (Presets, ReadingIsForgiving)
{
    HarmonicsProcessor p;
    const auto defaults = defaultValues (p.parameters);
    const juce::String text = "<VXVuruvidadPreset name=\"Odd\" version=\"9.0\">"
                              "<PARAM id=\"drive\" value=\"99\"/>"
                              "<PARAM id=\"low\" value=\"-5\"/>"
                              "<PARAM id=\"mid\" value=\"nan\"/>"
                              "<PARAM id=\"high\" value=\"1e999\"/>"
                              "<PARAM id=\"mix\" value=\"12,5\"/>"
                              "<PARAM id=\"lowsplit\" value=\" 300 \"/>"
                              "<PARAM id=\"highsplit\" value=\"inf\"/>"
                              "<PARAM id=\"lowmode\" value=\"7\"/>"
                              "<PARAM id=\"future\" value=\"3\"/>"
                              "<PARAM value=\"3\"/>"
                              "</VXVuruvidadPreset>";
    Preset read;
    ASSERT_TRUE (readPresetText (text, p.parameters, read).wasOk());
    auto value = [&] (const char* id) { return read.values[(size_t) parameterIndex (id)]; };
    EXPECT_EQ (value (ids::drive), 24.0f);
    EXPECT_EQ (value (ids::low), 0.0f);
    EXPECT_EQ (value (ids::mid), 100.0f);
    EXPECT_EQ (value (ids::high), 100.0f);
    EXPECT_EQ (value (ids::mix), 100.0f);
    EXPECT_EQ (value (ids::lowsplit), 300.0f);
    EXPECT_EQ (value (ids::highsplit), 4000.0f);
    EXPECT_EQ (value (ids::lowmode), 2.0f);
    EXPECT_EQ (value (ids::delta), defaults[(size_t) parameterIndex (ids::delta)]);
}

// What is not a preset is refused in one line, and the preset being read into stays as it was.
TEST (Presets, NotAPresetIsRefused)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const juce::String valid = presetFileText ("Valid", defaultValues (p.parameters));
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "empty", "" },
        { "blank", "  \n " },
        { "not XML", "drive=3" },
        { "a session", "<VXHarmonics><PARAM id=\"drive\" value=\"3\"/></VXHarmonics>" },
        { "another root", "<svg/>" },
        { "no name", "<VXVuruvidadPreset><PARAM id=\"drive\" value=\"3\"/></VXVuruvidadPreset>" },
        { "blank name", "<VXVuruvidadPreset name=\"  \"/>" },
        { "cut short", valid.substring (0, valid.length() / 2) },
    };
    for (const auto& [what, text] : cases)
    {
        Preset out;
        out.name = "untouched";
        const auto result = readPresetText (text, p.parameters, out);
        EXPECT_TRUE (result.failed()) << what;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty() && ! result.getErrorMessage().containsAnyOf ("\r\n")) << what;
        EXPECT_EQ (out.name, "untouched") << what;
    }

    const auto binary = temp.folder.getChildFile ("binary.vxpreset");
    const unsigned char bytes[] = { 0xff, 0xfe, 0x00, 0x3c, 0x80 };
    binary.replaceWithData (bytes, sizeof (bytes));
    const auto huge = temp.folder.getChildFile ("huge.vxpreset");
    huge.replaceWithText (valid + juce::String::repeatedString ("<!-- padding -->", 100000));
    for (const auto& file : { binary, huge, temp.folder.getChildFile ("missing.vxpreset"), temp.folder })
    {
        Preset out;
        const auto result = readPresetFile (file, p.parameters, out);
        EXPECT_TRUE (result.failed()) << file.getFileName();
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
        EXPECT_TRUE (out.name.isEmpty());
    }
}

// Corrupted preset files (truncations, bit flips, random bytes): read fully or refused in one
// line; never a crash, never a value outside its range.
TEST (Presets, FuzzedFiles)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto valid = presetFileText ("Fuzz", someValues (p)).toStdString();
    juce::Random rng (20261217);
    int read = 0, refused = 0;
    for (int round = 0; round < 10000; ++round)
    {
        std::string bytes = valid;
        switch (round % 3)
        {
            case 0: bytes.resize ((size_t) rng.nextInt ((int) valid.size())); break;
            case 1:
                for (int flips = 1 + rng.nextInt (8); flips > 0; --flips)
                    bytes[(size_t) rng.nextInt ((int) bytes.size())] ^= (char) (1 << rng.nextInt (8));
                break;
            default:
                bytes.resize ((size_t) rng.nextInt (2048));
                for (auto& b : bytes)
                    b = (char) rng.nextInt (256);
                break;
        }
        const auto file = temp.folder.getChildFile ("fuzz.vxpreset");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        Preset out;
        out.name = "untouched";
        const auto result = readPresetFile (file, p.parameters, out);
        if (result.failed())
        {
            ++refused;
            ASSERT_TRUE (result.getErrorMessage().isNotEmpty());
            ASSERT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
            ASSERT_EQ (out.name, "untouched");
            continue;
        }
        ++read;
        for (size_t i = 0; i < out.values.size(); ++i)
        {
            const auto& range = p.parameters.getParameter (ids::all[i])->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (out.values[i]) && out.values[i] >= range.start && out.values[i] <= range.end) << ids::all[i];
        }
    }
    EXPECT_GT (read, 100);
    EXPECT_GT (refused, 1000);
}

// Names a user may type never lead outside the preset folder, and come back as typed.
TEST (Presets, UnsafeNamesStayInTheFolder)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto folder = temp.folder.getChildFile ("Presets");
    const PresetLibrary library (folder);
    const std::vector<juce::String> names {
        "../x", "a/b", "..", "...", "/etc/passwd", "C:\\evil\\name", "line\nbreak\r", "tab\there", ".hidden",
        juce::String::repeatedString ("long", 75), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe9\x9f\xb3 \xf0\x9f\x8e\xb8"),
        "star*?<>|\"", "   spaced   ",
    };
    for (const auto& name : names)
    {
        const auto saved = library.save (name, defaultValues (p.parameters));
        ASSERT_TRUE (saved.ok()) << name;
        const auto file = saved.file;
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        const auto stem = file.getFileNameWithoutExtension();
        EXPECT_LE (stem.length(), PresetLibrary::kMaxFileNameLength);
        EXPECT_FALSE (stem.isEmpty() || stem.startsWith (".") || stem.containsAnyOf ("/\\\n\r\t:*?<>|\"")) << stem;
        Preset read;
        ASSERT_TRUE (readPresetFile (file, p.parameters, read).wasOk()) << name;
        EXPECT_EQ (read.name, name);
    }
    // Nothing but the folder was made beside it, and no temporary file is left in it.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"), 1);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        EXPECT_TRUE (entry.getFile().hasFileExtension ("vxpreset")) << entry.getFile().getFileName();
    // Names that come out the same ("..", "...") share a file: the later save replaced it.
    std::set<juce::String> files;
    for (const auto& name : names)
        files.insert (library.fileFor (name).getFileName());
    EXPECT_EQ (library.userPresets (p.parameters).size(), files.size());
    EXPECT_LT (files.size(), names.size());
}

// Two instances saving the same name at once leave one complete file, and a reader never sees
// a torn one.
TEST (Presets, ConcurrentSavesOfOneName)
{
    TempFolder temp;
    HarmonicsProcessor first, second;
    first.presets.setLibraryFolder (temp.folder);
    second.presets.setLibraryFolder (temp.folder);
    const PresetLibrary library (temp.folder);
    auto a = someValues (first);
    auto b = defaultValues (first.parameters);
    b[0] = 3.0f;
    std::atomic<bool> writing { true };
    std::atomic<int> torn { 0 }, failedSaves { 0 };
    auto writer = [&] (const HarmonicsProcessor& instance, const PresetValues& values)
    {
        for (int i = 0; i < 300; ++i)
            if (! instance.presets.library().save ("Shared", values).ok())
                ++failedSaves;
    };
    std::thread one (writer, std::cref (first), a), two (writer, std::cref (second), b);
    std::thread reader ([&]
    {
        while (writing)
        {
            Preset read;
            const auto file = library.fileFor ("Shared");
            if (file.existsAsFile() && (readPresetFile (file, first.parameters, read).failed() || (read.values != a && read.values != b)))
                ++torn;
        }
    });
    one.join();
    two.join();
    writing = false;
    reader.join();
    EXPECT_EQ (failedSaves.load(), 0);
    EXPECT_EQ (torn.load(), 0);
    const auto presets = library.userPresets (second.parameters);
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_TRUE (presets[0].values == a || presets[0].values == b);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (Presets, LibraryRenameDeleteAndLookup)
{
    TempFolder temp;
    HarmonicsProcessor p;
    p.presets.setLibraryFolder (temp.folder);
    const auto& library = p.presets.library();
    ASSERT_TRUE (library.save ("Mine", someValues (p)).ok());
    auto mine = findPreset ("Mine", p.parameters, library);
    ASSERT_TRUE (mine.found());
    EXPECT_FALSE (mine.preset.isFactory());

    const auto renamed = library.rename (mine.preset, "Yours");
    ASSERT_TRUE (renamed.ok());
    EXPECT_FALSE (mine.preset.file.exists());
    const auto yours = findPreset ("Yours", p.parameters, library);
    ASSERT_TRUE (yours.found());
    EXPECT_EQ (yours.preset.values, mine.preset.values);
    EXPECT_EQ (yours.preset.file, renamed.file);
    EXPECT_EQ (findPreset ("Mine", p.parameters, library).problem, PresetSearch::Problem::noSuchName);
    EXPECT_TRUE (findPreset (renamed.file.getFullPathName(), p.parameters, library).found());
    EXPECT_EQ (findPreset ("missing.vxpreset", p.parameters, library).problem, PresetSearch::Problem::unreadableFile);

    // The library keeps the rules itself, whichever view or tool calls it.
    const auto factory = findPreset ("Bus Glue", p.parameters, library);
    ASSERT_TRUE (factory.found());
    EXPECT_TRUE (factory.preset.isFactory());
    EXPECT_EQ (library.rename (factory.preset, "X").problem, PresetProblem::factoryPreset);
    EXPECT_EQ (library.remove (factory.preset).problem, PresetProblem::factoryPreset);
    for (const char* taken : { "Bus Glue", "bus glue", "  Default " })
        EXPECT_EQ (library.save (taken, someValues (p)).problem, PresetProblem::factoryName) << taken;
    EXPECT_EQ (library.rename (yours.preset, "Air").problem, PresetProblem::factoryName);
    EXPECT_EQ (library.save ("   ", someValues (p)).problem, PresetProblem::noName);
    EXPECT_EQ (library.userPresets (p.parameters).size(), 1u);

    ASSERT_TRUE (library.remove (yours.preset).ok());
    EXPECT_TRUE (library.userPresets (p.parameters).empty());

    // Files copied in by hand under factory names (any case), one beside a user's own
    // "Air (user)": each shows with a name of its own, and a factory name still means the factory's.
    const auto theirs = someValues (p);
    for (const char* name : { "Drum Crunch", "air", "Air (user)" })
        ASSERT_TRUE (writePresetFile (temp.folder.getChildFile (juce::String (name) + "-copy.vxpreset"), name, theirs));
    juce::StringArray shown;
    for (const auto& preset : p.presets.list())
        if (! preset.isFactory())
            shown.add (preset.name);
    EXPECT_EQ (shown.joinIntoString ("|"), "air (user 2)|Air (user)|Drum Crunch (user)") << shown.joinIntoString ("|");
    for (const char* name : { "Drum Crunch", "drum crunch", "AIR" })
    {
        const auto picked = findPreset (name, p.parameters, library);
        ASSERT_TRUE (picked.found()) << name;
        EXPECT_TRUE (picked.preset.isFactory()) << name;
    }
    const auto copied = findPreset ("Drum Crunch (user)", p.parameters, library);
    ASSERT_TRUE (copied.found());
    EXPECT_FALSE (copied.preset.isFactory());
    EXPECT_EQ (copied.preset.values, theirs);
    for (const auto& file : temp.folder.findChildFiles (juce::File::findFiles, false, "*-copy.vxpreset"))
        file.deleteFile();

    // A folder that cannot be made (a file stands in its way): a clear reason, no crash.
    const auto blocker = temp.folder.getChildFile ("file");
    blocker.replaceWithText ("x");
    const PresetLibrary blocked (blocker.getChildFile ("Presets"));
    const auto result = blocked.save ("Anything", someValues (p));
    EXPECT_EQ (result.problem, PresetProblem::cannotCreateFolder);
    EXPECT_TRUE (result.message().startsWith ("Cannot create the preset folder")) << result.message();
    EXPECT_TRUE (blocked.userPresets (p.parameters).empty());
}

TEST (Presets, UserFolderFollowsXdgDataHome)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const bool had = std::getenv ("XDG_DATA_HOME") != nullptr;
    setenv ("XDG_DATA_HOME", "/tmp/vx-data", 1);
    EXPECT_EQ (PresetLibrary::defaultFolder().getFullPathName(), "/tmp/vx-data/Corvane Audio/VX Vuruvidad/Presets");
    setenv ("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored, as the XDG rules say
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (PresetLibrary::defaultFolder(), home.getChildFile (".local/share/Corvane Audio/VX Vuruvidad/Presets"));
    if (had)
        setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}

// A session finds the user preset it names in the user's folder, by name only: a name that is
// a path is never opened.
TEST (Presets, SessionsFindTheirUserPresetByName)
{
    TempFolder temp;
    HarmonicsProcessor p;
    p.presets.setLibraryFolder (temp.folder);
    const auto saved = p.presets.library().save ("Mine", someValues (p));
    ASSERT_TRUE (saved.ok());
    const auto file = saved.file;
    Preset mine;
    ASSERT_TRUE (readPresetFile (file, p.parameters, mine).wasOk());
    p.presets.apply (mine);

    auto reload = [&temp] (HarmonicsProcessor& from)
    {
        juce::MemoryBlock session;
        from.getStateInformation (session);
        auto to = std::make_unique<HarmonicsProcessor>();
        to->presets.setLibraryFolder (temp.folder);
        EXPECT_TRUE (to->loadState (session.getData(), (int) session.getSize()));
        return to;
    };
    auto unmodified = reload (p);
    EXPECT_EQ (unmodified->presets.loaded().preset.file, file);
    EXPECT_FALSE (unmodified->presets.isModified());

    setParam (p, ids::drive, 2.0f);
    auto modified = reload (p);
    EXPECT_EQ (modified->presets.loaded().preset.file, file);
    EXPECT_TRUE (modified->presets.isModified());
    setParam (*modified, ids::drive, 13.7f); // back at the preset's value
    EXPECT_FALSE (modified->presets.isModified());

    Preset asPath = mine;
    asPath.name = file.getFullPathName();
    p.presets.apply (asPath);
    setParam (p, ids::drive, 2.0f);
    auto byPath = reload (p);
    EXPECT_EQ (byPath->presets.loadedName(), file.getFullPathName());
    EXPECT_EQ (byPath->presets.loaded().preset.file, juce::File());
    EXPECT_TRUE (byPath->presets.isModified());
}

// Every factory preset's description tells the truth: each number and control it names is the
// preset's own value, and each band control the preset moves off its default (a band's Level,
// Mix or Dynamics) is named.
TEST (Presets, DescriptionsNameTheirOwnValues)
{
    HarmonicsProcessor p;
    const auto& bank = p.presets.factoryBank();
    const char* bandNames[] = { "Low", "Mid", "High" };
    const char* typeNames[] = { "Triode", "Pentode", "Tape" };
    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);
        const std::string text = preset.description.toStdString();
        auto value = [&] (const char* id) { return preset.values[(size_t) parameterIndex (id)]; };
        auto number = [] (const std::string& s) { return std::stof (s); };
        std::smatch m;
        int claims = 0;

        if (std::regex_search (text, m, std::regex (R"((\d+(\.\d+)?) dB (into|of drive))")))

        {
            EXPECT_FLOAT_EQ (value ("drive"), number (m[1]));
            ++claims;

        }
        if (std::regex_search (text, m, std::regex (R"((Triode|Pentode|Tape) on every band)")))
        {
            ++claims;
            for (int b = 0; b < 3; ++b)
                EXPECT_STREQ (typeNames[(int) value (ids::bandType[b])], m[1].str().c_str()) << bandNames[b];
        }
        if (std::regex_search (text, m, std::regex (R"(at (\d+) % on every band)")))
        {
            ++claims;
            for (int b = 0; b < 3; ++b)
                EXPECT_FLOAT_EQ (value (ids::bandAmount[b]), number (m[1])) << bandNames[b];
        }
        if (std::regex_search (text, m, std::regex (R"(at (\d+) % under the dry)")))
        {
            EXPECT_FLOAT_EQ (value ("mix"), number (m[1]));
            ++claims;
        }
        if (std::regex_search (text, m, std::regex (R"(from (\d+) Hz to (\d+(\.\d+)?) kHz)")))
        {
            ++claims;
            EXPECT_FLOAT_EQ (value ("lowsplit"), number (m[1]));
            EXPECT_FLOAT_EQ (value ("highsplit"), 1000.0f * number (m[2]));
        }
        else
        {
            if (std::regex_search (text, m, std::regex (R"(under (\d+) Hz)")))
            {
                EXPECT_FLOAT_EQ (value ("lowsplit"), number (m[1]));
                ++claims;
            }
            if (std::regex_search (text, m, std::regex (R"(above (\d+(\.\d+)?) kHz)")))
            {
                EXPECT_FLOAT_EQ (value ("highsplit"), 1000.0f * number (m[1]));
                ++claims;
            }
        }
        if (text.find ("Delta on") != std::string::npos)
        {
            EXPECT_FLOAT_EQ (value ("delta"), 1.0f);
            ++claims;
        }

        // Each band's Level, Mix and Dynamics: "Low Mix 35 %", "High Level +2 dB",
        // "Mid and High Dynamics +70 %"; every one off its default is named, and as it is.
        const struct { const char* control; const char* const* ids; float neutral; } bandControls[] {
            { "Level", ids::bandLevel, 0.0f }, { "Mix", ids::bandMix, 100.0f }, { "Dynamics", ids::bandDynamics, 0.0f } };
        for (const auto& control : bandControls)
        {
            std::map<int, float> named;
            const std::regex claim (std::string (R"(((Low|Mid|High)( and (Low|Mid|High))*) )") + control.control + R"( ([+-]?\d+(\.\d+)?) (%|dB))");
            for (auto it = std::sregex_iterator (text.begin(), text.end(), claim); it != std::sregex_iterator(); ++it)
                for (int b = 0; b < 3; ++b)
                    if ((*it)[1].str().find (bandNames[b]) != std::string::npos)
                        named[b] = number ((*it)[5]);
            for (int b = 0; b < 3; ++b)
            {
                const float held = value (control.ids[b]);
                if (named.count (b) != 0)
                {
                    EXPECT_FLOAT_EQ (held, named[b]) << bandNames[b] << " " << control.control;
                    ++claims;
                }
                else
                {
                    EXPECT_FLOAT_EQ (held, control.neutral) << bandNames[b] << " " << control.control << " is moved but not named";
                }
            }
        }
        // Modulation: "moves Drive by 40 %", "raises by up to 80 %" (the control named just
        // before), "on 1/4 notes", "over 2 bars": every slot in use is named, as it is.
        int slotsNamed = 0, slotsInUse = 0;
        for (int slot = 0; slot < ids::numSlots; ++slot)
            slotsInUse += value (ids::modSource[slot]) != 0.0f && value (ids::modAmount[slot]) != 0.0f;
        const std::regex moves (R"((Drive|Low Split|High Split|(Low|Mid|High) (Level|Mix|Dynamics)|Low|Mid|High|Mix)\b[^:]*? (moves|raises|sweeps)( \w+)*? by (up to )?(\d+) %)");
        const std::regex moved (R"((moves|raises|sweeps) (Drive|Low Split|High Split|(Low|Mid|High) (Level|Mix|Dynamics)|Low|Mid|High|Mix) (\w+ )*?by (up to )?(\d+) %)");
        auto slotMoving = [&] (const std::string& target, float amount)
        {
            for (int slot = 0; slot < ids::numSlots; ++slot)
                if (value (ids::modSource[slot]) != 0.0f && target == modulation::targets[(int) value (ids::modTarget[slot])].name
                    && value (ids::modAmount[slot]) == amount)
                    return true;
            return false;
        };
        if (std::regex_search (text, m, moved))
            slotsNamed += slotMoving (m[2].str(), number (m[7])) ? 1 : (ADD_FAILURE() << "no slot moves " << m[2] << " by " << m[7], 0);
        else if (std::regex_search (text, m, moves))
            slotsNamed += slotMoving (m[1].str(), number (m[7])) ? 1 : (ADD_FAILURE() << "no slot moves " << m[1] << " by " << m[7], 0);
        EXPECT_EQ (slotsNamed, slotsInUse) << "every slot in use is named";
        claims += slotsNamed;
        if (std::regex_search (text, m, std::regex (R"((LFO [12])\b[^:]*? (on (1/\d+) notes|over (\d+ bars)))")))
        {
            const int lfo = m[1].str() == "LFO 1" ? 0 : 1;
            const auto sync = m[3].matched ? m[3].str() : m[4].str();
            EXPECT_STREQ (modulation::noteLengths[(size_t) value (ids::lfoSync[lfo])].name, sync.c_str()) << m[1];
        }
        if (preset.name != "Default")
        {
            EXPECT_GT (claims + (int) (text.find ("level-matched") != std::string::npos), 0) << "a description that names nothing";
        }
    }
}
