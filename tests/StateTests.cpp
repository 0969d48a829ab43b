#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_support;

namespace
{
std::vector<float> allValues (HarmonicsProcessor& p)
{
    std::vector<float> v;
    for (auto* id : vuruvidad::ids::all)
        v.push_back (getParam (p, id));
    return v;
}

juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

const std::vector<std::pair<const char*, float>> kNonDefaults {
    { "drive", 13.7f }, { "low", 150 }, { "mid", 20 }, { "high", 199 }, { "mode", 2 }, { "bypass", 1 },
    { "lowbyp", 1 }, { "lowmode", 1 }, { "lowsolo", 1 }, { "midbyp", 1 }, { "midmode", 2 }, { "midsolo", 1 },
    { "highbyp", 1 }, { "highmode", 1 }, { "highsolo", 1 }, { "modelink", 1 }, { "match", 1 }, { "mix", 42.5f },
    { "lowsplit", 123.4f }, { "highsplit", 5678.9f }, { "delta", 1 }, { "lowstereo", 3 }, { "oversampling", 2 },
    { "lowlevel", -7.3f }, { "midlevel", 2.5f }, { "highlevel", 18 }, { "lowmix", 30.5f }, { "midmix", 0 }, { "highmix", 99.9f },
    { "lowdynamics", -40 }, { "middynamics", 60 }, { "highdynamics", 100 },
};
} // namespace

TEST (State, RoundTripThroughTheByteForm)
{
    HarmonicsProcessor source;
    for (auto [id, value] : kNonDefaults)
        setParam (source, id, value);
    const auto block = sessionOf (source);

    // "VC2!", the text length, one line of XML and a closing zero byte.
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VXHarmonics ")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The session's form, the loaded preset's name and whether it was modified; the parameters
    // are the children, then the A/B slot that is not playing.
    EXPECT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getStringAttribute ("version"), "2");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("presetModified"), "1");
    EXPECT_EQ (xml->getNumChildElements(), vuruvidad::ids::numParameters + 1);
    for (int i = 0; i < xml->getNumChildElements(); ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), i < vuruvidad::ids::numParameters ? "PARAM" : "COMPARISON");
    EXPECT_NEAR (xml->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 13.7, 1e-5);

    HarmonicsProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_FLOAT_EQ (getParam (restored, "lowmode"), 1.0f); // no migration: "lowmode" is in the text
}

// Sessions are written with a "." whatever the locale; a host running under the user's
// decimal-comma locale must read them back all the same.
TEST (State, RoundTripUnderADecimalCommaLocale)
{
    ScopedCommaLocale comma;
    if (! comma.isActive())
        GTEST_SKIP() << ScopedCommaLocale::whyNot();

    HarmonicsProcessor source;
    for (auto [id, value] : kNonDefaults)
        setParam (source, id, value);
    const auto block = sessionOf (source);
    const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
    EXPECT_NE (bytes.find ("value=\"13.69"), std::string::npos) << "written with a point";

    HarmonicsProcessor restored;
    EXPECT_TRUE (loadSession (restored, block));
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_NEAR (getParam (restored, "drive"), 13.7f, 1e-5f);
    EXPECT_NEAR (getParam (restored, "mix"), 42.5f, 1e-5f);
    EXPECT_NEAR (getParam (restored, "lowlevel"), -7.3f, 1e-5f);
    EXPECT_NEAR (getParam (restored, "lowmix"), 30.5f, 1e-5f);
}

TEST (State, OldSessionGetsItsModeOnEveryBand)
{
    HarmonicsProcessor p;
    setParam (p, "midmode", 1.0f);
    const auto block = blockFromXml ("<VXHarmonics><PARAM id=\"drive\" value=\"6.5\"/><PARAM id=\"low\" value=\"80\"/>"
                                     "<PARAM id=\"mid\" value=\"90\"/><PARAM id=\"high\" value=\"110\"/>"
                                     "<PARAM id=\"mode\" value=\"2\"/><PARAM id=\"bypass\" value=\"0\"/></VXHarmonics>");
    EXPECT_TRUE (p.loadState (block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 6.5f);
    EXPECT_FLOAT_EQ (getParam (p, "high"), 110.0f);
    for (auto* id : vuruvidad::ids::bandType)
        EXPECT_FLOAT_EQ (getParam (p, id), 2.0f) << id;
}

// Sessions say what form they are in; one saved before they did (the golden sessions, saved by
// the first releases of this form) loads as it always has, and a versioned session is never taken
// for one of the first release for lack of a band type.
TEST (State, SessionsCarryTheirVersion)
{
    HarmonicsProcessor saving;
    setParam (saving, "drive", 9.0f);
    const auto saved = sessionOf (saving);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("version"), 2);

    // Saved before sessions were versioned: no attribute, the values as they were written.
    const auto old = goldenSession ("warm-session.bin");
    ASSERT_GT (old.getSize(), 0u);
    const auto oldXml = juce::AudioProcessor::getXmlFromBinary (old.getData(), (int) old.getSize());
    ASSERT_NE (oldXml, nullptr);
    EXPECT_FALSE (oldXml->hasAttribute ("version"));
    HarmonicsProcessor loading;
    ASSERT_TRUE (loadSession (loading, old));
    for (auto* param : oldXml->getChildWithTagNameIterator ("PARAM"))
    {
        if (auto* p = loading.parameters.getParameter (param->getStringAttribute ("id")))
        {
            EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), param->getDoubleAttribute ("value"), 1.0e-3) << param->getStringAttribute ("id");
        }
    }

    // A versioned session that happens to hold no band type: its bands are not given the old
    // "mode" (Tape) as a first release's session would be; they take the default, as any
    // parameter a session leaves out does.
    HarmonicsProcessor p;
    const auto block = blockFromXml ("<VXHarmonics version=\"2\"><PARAM id=\"drive\" value=\"6.5\"/><PARAM id=\"mode\" value=\"2\"/></VXHarmonics>");
    EXPECT_TRUE (p.loadState (block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 6.5f);
    for (auto* id : vuruvidad::ids::bandType)
        EXPECT_FLOAT_EQ (getParam (p, id), 0.0f) << id;
}

TEST (State, RejectedBlocksChangeNothing)
{
    const auto good = blockFromXml ("<VXHarmonics><PARAM id=\"drive\" value=\"3\"/></VXHarmonics>");
    auto withLength = [&good] (juce::uint32 length)
    {
        auto b = good;
        static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return b;
    };
    auto truncated = [&good] (size_t size) { return juce::MemoryBlock (good.getData(), size); };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", juce::MemoryBlock() },
        { "magic only", truncated (4) },
        { "exactly eight bytes", truncated (8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "foreign root", blockFromXml ("<OtherPlugin><PARAM id=\"drive\" value=\"3\"/></OtherPlugin>") },
        { "not xml", [] { juce::MemoryBlock b; juce::MemoryOutputStream out (b, false); out.writeInt (0x21324356); out.writeInt (5); out.write ("hello", 5); out.writeByte (0); return b; }() },
    };

    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        HarmonicsProcessor p;
        setParam (p, "drive", 11.0f);
        const auto before = allValues (p);
        EXPECT_FALSE (p.loadState (block.getData(), (int) block.getSize()));
        EXPECT_EQ (allValues (p), before);
    }

    HarmonicsProcessor p;
    EXPECT_FALSE (p.loadState (nullptr, 100));
}

TEST (State, LengthLargerThanTheDataIsCutAndCaseIsIgnored)
{
    auto block = blockFromXml ("<vxharmonics><PARAM id=\"drive\" value=\"4\"/><PARAM id=\"lowmode\" value=\"1\"/></vxharmonics>");
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);
    HarmonicsProcessor p;
    EXPECT_TRUE (p.loadState (block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 4.0f);
    EXPECT_FLOAT_EQ (getParam (p, "lowmode"), 1.0f);

    // Saved again, the tree keeps its own type.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->hasTagName ("VXHarmonics"));
}

TEST (State, ValuesThatAreNotNumbersKeepTheCurrentSetting)
{
    HarmonicsProcessor p;
    setParam (p, "drive", 5.0f);
    setParam (p, "mix", 70.0f);
    setParam (p, "low", 30.0f);
    const auto block = blockFromXml ("<VXHarmonics>"
                                     "<PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\" value=\"inf\"/>"
                                     "<PARAM id=\"low\" value=\"\"/><PARAM id=\"mid\" value=\"1e999\"/>"
                                     "<PARAM id=\"high\" value=\"500\"/><PARAM id=\"lowmode\" value=\"-4\"/>"
                                     "<PARAM id=\"midmode\" value=\"12abc\"/><PARAM id=\"highmode\" value=\" 2 \"/>"
                                     "</VXHarmonics>");
    EXPECT_TRUE (p.loadState (block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (getParam (p, "mix"), 70.0f);
    EXPECT_FLOAT_EQ (getParam (p, "low"), 30.0f);
    EXPECT_FLOAT_EQ (getParam (p, "mid"), 100.0f);
    EXPECT_FLOAT_EQ (getParam (p, "high"), 200.0f); // clamped
    EXPECT_FLOAT_EQ (getParam (p, "lowmode"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, "midmode"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, "highmode"), 2.0f);
}

// Sessions of the first release have no splits and no delta: they load at 200 Hz, 4 kHz and
// Off whatever was set before, under the user's locale too; so do the bands' Level, Mix and
// Dynamics, at their defaults. Split values outside their range are held inside it, as every
// parameter's are.
TEST (State, SessionsWithoutTheSplitsLoadAtTheReleasePositions)
{
    ScopedCommaLocale comma;
    HarmonicsProcessor p;
    setParam (p, "lowsplit", 95.0f);
    setParam (p, "highsplit", 9000.0f);
    setParam (p, "delta", 1.0f);
    for (size_t b = 0; b < 3; ++b)
    {
        setParam (p, vuruvidad::ids::bandLevel[b], 5.0f);
        setParam (p, vuruvidad::ids::bandMix[b], 20.0f);
        setParam (p, vuruvidad::ids::bandDynamics[b], -70.0f);
    }
    ASSERT_TRUE (loadSession (p, goldenSession ("warm-session.bin")));
    EXPECT_NEAR (getParam (p, "lowsplit"), 200.0f, 1e-3f);
    EXPECT_NEAR (getParam (p, "highsplit"), 4000.0f, 1e-2f);
    EXPECT_EQ (getParam (p, "delta"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 9.0f); // the session's own values
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ (getParam (p, vuruvidad::ids::bandLevel[b]), 0.0f);
        EXPECT_EQ (getParam (p, vuruvidad::ids::bandMix[b]), 100.0f);
        EXPECT_EQ (getParam (p, vuruvidad::ids::bandDynamics[b]), 0.0f);
    }

    const auto block = blockFromXml ("<VXHarmonics><PARAM id=\"lowsplit\" value=\"5\"/><PARAM id=\"highsplit\" value=\"1e9\"/>"
                                     "<PARAM id=\"delta\" value=\"7\"/></VXHarmonics>");
    ASSERT_TRUE (p.loadState (block.getData(), (int) block.getSize()));
    EXPECT_NEAR (getParam (p, "lowsplit"), 40.0f, 1e-3f);
    EXPECT_NEAR (getParam (p, "highsplit"), 16000.0f, 1e-2f);
    EXPECT_EQ (getParam (p, "delta"), 1.0f);
}

// Mutated and random blocks: every one is either accepted or ignored as a whole, and no
// parameter ever holds a non-finite or out-of-range value.
TEST (State, FuzzedBlocks)
{
    HarmonicsProcessor source;
    for (auto [id, value] : kNonDefaults)
        setParam (source, id, value);
    const auto seed = sessionOf (source);
    const juce::String seedText = juce::String::fromUTF8 (static_cast<const char*> (seed.getData()) + 8, (int) seed.getSize() - 9);

    HarmonicsProcessor p;
    std::vector<juce::RangedAudioParameter*> params;
    for (auto* id : vuruvidad::ids::all)
        params.push_back (p.parameters.getParameter (id));

    juce::Random rng (20261216);
    const char* garbage[] = { "<", ">", "\"", "&amp;", "<!DOCTYPE x [<!ENTITY a \"b\">]>", "value=\"nan\"", "<PARAM id=\"drive\" value=\"1e30\"/>",
                              "</VXHarmonics>", "<![CDATA[", "&#xFFFE;", "id=\"mix\"", "text between", "<PARAM/>" };
    int accepted = 0, ignored = 0;

    for (int iteration = 0; iteration < 100000; ++iteration)
    {
        juce::MemoryBlock block (seed);
        switch (rng.nextInt (6))
        {
            case 0: block.setSize ((size_t) rng.nextInt ((int) seed.getSize() + 1)); break; // truncation
            case 1:
                for (int flips = rng.nextInt (8) + 1; --flips >= 0;)
                    static_cast<char*> (block.getData())[rng.nextInt ((int) block.getSize())] ^= (char) (1 << rng.nextInt (8));
                break;
            case 2: static_cast<juce::uint32*> (block.getData())[1] = (juce::uint32) rng.nextInt(); break; // length field
            case 3:
            {
                auto text = seedText;
                for (int edits = rng.nextInt (4) + 1; --edits >= 0;)
                {
                    const int at = rng.nextInt (text.length());
                    text = text.replaceSection (at, std::min (rng.nextInt (12), text.length() - at), garbage[rng.nextInt (13)]);
                }
                juce::MemoryOutputStream out (block, false);
                out.writeInt (0x21324356);
                out.writeInt ((int) text.getNumBytesAsUTF8());
                out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
                out.writeByte (0);
                break;
            }
            case 4:
                block.setSize ((size_t) rng.nextInt (64));
                for (size_t i = 0; i < block.getSize(); ++i)
                    static_cast<char*> (block.getData())[i] = (char) rng.nextInt (256);
                if (block.getSize() >= 8 && rng.nextBool())
                    static_cast<juce::uint32*> (block.getData())[0] = 0x21324356;
                break;
            default:
                static_cast<juce::uint32*> (block.getData())[1] = 0x7fffffff; // huge length
                break;
        }

        // Start each round from a known, non-default setting so "ignored" is visible.
        setParam (p, "drive", 1.5f);
        const auto before = allValues (p);
        const bool ok = p.loadState (block.getData(), (int) block.getSize());
        const auto after = allValues (p);
        (ok ? accepted : ignored)++;
        if (! ok)
        {
            ASSERT_EQ (after, before) << iteration;
        }

        for (size_t i = 0; i < params.size(); ++i)
        {
            const auto& range = params[i]->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (after[i])) << iteration;
            ASSERT_GE (after[i], range.start) << iteration;
            ASSERT_LE (after[i], range.end) << iteration;
        }
    }
    EXPECT_GT (accepted, 1000);
    EXPECT_GT (ignored, 1000);
}

namespace
{
std::array<float, 3> bandTypes (HarmonicsProcessor& p)
{
    return { getParam (p, "lowmode"), getParam (p, "midmode"), getParam (p, "highmode") };
}

// A block as the host runs one: where the type link applies what changed since the last.
void nextBlock (HarmonicsProcessor& p)
{
    juce::AudioBuffer<float> none (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (none, midi);
}
} // namespace

// While linked, what changed since the last block is applied at the start of the next: the
// lowest changed band leads, whatever order the values came in (an LV2 host writes its ports in
// port order), and whichever thread set them.
TEST (TypeLink, ALinkedChangeLeadsFromTheNextBlock)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> changes; // in the order they arrive
        std::array<float, 3> expected;
    };
    const Case cases[] {
        { "one band", { { "midmode", 2 } }, { 2, 2, 2 } },
        { "two bands: the lower leads", { { "highmode", 2 }, { "midmode", 1 } }, { 1, 1, 1 } },
        { "two bands, the other order", { { "midmode", 1 }, { "highmode", 2 } }, { 1, 1, 1 } },
        { "unlinked in the same batch, after", { { "lowmode", 1 }, { "highmode", 2 }, { "modelink", 1 } }, { 1, 0, 2 } },
        { "unlinked in the same batch, before", { { "modelink", 1 }, { "lowmode", 1 }, { "highmode", 2 } }, { 1, 0, 2 } },
        { "unlinked first, several bands", { { "modelink", 1 }, { "highmode", 2 }, { "midmode", 1 }, { "lowmode", 2 } }, { 2, 1, 2 } },
    };
    for (const bool otherThread : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (otherThread ? ", another thread" : ""));
            HarmonicsProcessor p;
            ProcessorInternals::messageThreadWork (p).stop();
            nextBlock (p);
            auto deliver = [&] { for (auto [id, value] : c.changes) setParam (p, id, value); };
            if (otherThread)
                std::thread (deliver).join();
            else
                deliver();
            nextBlock (p);
            EXPECT_EQ (bandTypes (p), c.expected);
        }

    // Linked again after the last case: Low's type for all.
    HarmonicsProcessor p;
    setParam (p, "modelink", 1.0f);
    setParam (p, "lowmode", 2.0f);
    nextBlock (p);
    setParam (p, "modelink", 0.0f);
    nextBlock (p);
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 2.0f, 2.0f, 2.0f }));
    EXPECT_FLOAT_EQ (getParam (p, "mode"), 0.0f); // the legacy type is never touched
}

// The editor's click sets every linked band at once, without waiting for a block.
TEST (TypeLink, TheEditorsClickSetsEveryLinkedBand)
{
    HarmonicsProcessor p;
    p.setBandMode (1, 2);
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 2.0f, 2.0f, 2.0f }));
    setParam (p, "modelink", 1.0f);
    p.setBandMode (2, 1);
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 2.0f, 2.0f, 1.0f }));
    p.setBandMode (7, 0); // no such band
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 2.0f, 2.0f, 1.0f }));
}

// What a whole-settings change sets stands as it is, linked or not: a session (sessions saved with
// linked bands of different types play as they did), a preset, an undo step.
TEST (TypeLink, WholeSettingsStandAsTheyAre)
{
    HarmonicsProcessor source;
    setParam (source, "modelink", 1.0f);
    setParam (source, "lowmode", 0.0f);
    setParam (source, "midmode", 1.0f);
    setParam (source, "highmode", 2.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    for (auto* param : state->getChildIterator())
        if (param->getStringAttribute ("id") == "modelink")
            param->setAttribute ("value", 0.0); // linked, as sessions from before the rule could be
    juce::MemoryBlock linkedSession;
    juce::AudioProcessor::copyXmlToBinary (*state, linkedSession);

    HarmonicsProcessor p;
    nextBlock (p);
    p.setStateInformation (linkedSession.getData(), (int) linkedSession.getSize());
    nextBlock (p);
    EXPECT_FLOAT_EQ (getParam (p, "modelink"), 0.0f);
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 0.0f, 1.0f, 2.0f }));

    vuruvidad::Preset mixed = p.presets.factoryBank().front();
    mixed.values[(size_t) vuruvidad::parameterIndex ("lowmode")] = 2.0f;
    mixed.values[(size_t) vuruvidad::parameterIndex ("midmode")] = 0.0f;
    mixed.values[(size_t) vuruvidad::parameterIndex ("highmode")] = 1.0f;
    {
        const vuruvidad::UndoHistory::ScopedStep oneStep (p.history);
        p.presets.apply (mixed);
    }
    nextBlock (p);
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 2.0f, 0.0f, 1.0f }));
    p.history.undo();
    nextBlock (p);
    EXPECT_EQ (bandTypes (p), (std::array<float, 3> { 0.0f, 1.0f, 2.0f }));
}
