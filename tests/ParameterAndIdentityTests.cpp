#include "TestHelpers.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float min, max, step, defaultValue;
    const char* label;
    std::vector<const char*> choices; // empty for float parameters
};

const std::vector<ExpectedParameter> kTable {
    { "drive", "Drive", 0, 24, 0.1f, 0, "dB", {} },
    { "low", "Low", 0, 200, 1, 100, "%", {} },
    { "mid", "Mid", 0, 200, 1, 100, "%", {} },
    { "high", "High", 0, 200, 1, 100, "%", {} },
    { "mode", "Tube (old sessions)", 0, 2, 1, 0, "", { "Triode", "Pentode", "Tape" } },
    { "bypass", "Bypass", 0, 1, 1, 0, "", { "Active", "Bypass" } },
    { "lowbyp", "Low On", 0, 1, 1, 0, "", { "Active", "Off" } },
    { "lowmode", "Low Type", 0, 2, 1, 0, "", { "Triode", "Pentode", "Tape" } },
    { "lowsolo", "Low Solo", 0, 1, 1, 0, "", { "Off", "Solo" } },
    { "midbyp", "Mid On", 0, 1, 1, 0, "", { "Active", "Off" } },
    { "midmode", "Mid Type", 0, 2, 1, 0, "", { "Triode", "Pentode", "Tape" } },
    { "midsolo", "Mid Solo", 0, 1, 1, 0, "", { "Off", "Solo" } },
    { "highbyp", "High On", 0, 1, 1, 0, "", { "Active", "Off" } },
    { "highmode", "High Type", 0, 2, 1, 0, "", { "Triode", "Pentode", "Tape" } },
    { "highsolo", "High Solo", 0, 1, 1, 0, "", { "Off", "Solo" } },
    { "modelink", "Type Link", 0, 1, 1, 0, "", { "Linked", "Free" } },
    { "match", "Match", 0, 1, 1, 0, "", { "Off", "On" } },
    { "mix", "Mix", 0, 100, 0.1f, 100, "%", {} },
    // Added after the first release.
    { "lowsplit", "Low Split", 40, 1000, 0, 200, "Hz", {} },
    { "highsplit", "High Split", 1000, 16000, 0, 4000, "Hz", {} },
    { "delta", "Delta", 0, 1, 1, 0, "", { "Off", "On" } },
    { "lowstereo", "Low Stereo", 0, 3, 1, 0, "", { "L/R", "Mid", "Side", "M/S" } },
    { "midstereo", "Mid Stereo", 0, 3, 1, 0, "", { "L/R", "Mid", "Side", "M/S" } },
    { "highstereo", "High Stereo", 0, 3, 1, 0, "", { "L/R", "Mid", "Side", "M/S" } },
    { "oversampling", "Oversampling", 0, 2, 1, 0, "", { "4x", "8x", "16x" } },
    { "lowlevel", "Low Level", -18, 18, 0.1f, 0, "dB", {} },
    { "midlevel", "Mid Level", -18, 18, 0.1f, 0, "dB", {} },
    { "highlevel", "High Level", -18, 18, 0.1f, 0, "dB", {} },
    { "lowmix", "Low Mix", 0, 100, 0.1f, 100, "%", {} },
    { "midmix", "Mid Mix", 0, 100, 0.1f, 100, "%", {} },
    { "highmix", "High Mix", 0, 100, 0.1f, 100, "%", {} },
    { "lowdynamics", "Low Dynamics", -100, 100, 1, 0, "%", {} },
    { "middynamics", "Mid Dynamics", -100, 100, 1, 0, "%", {} },
    { "highdynamics", "High Dynamics", -100, 100, 1, 0, "%", {} },
    // Modulation, after the band controls.
    { "lfo1shape", "LFO 1 Shape", 0, 5, 1, 0, "", { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random" } },
    { "lfo1rate", "LFO 1 Rate", 0.01f, 40, 0, 1, "Hz", {} },
    { "lfo1sync", "LFO 1 Sync", 0, 24, 1, 0, "", { "Off", "1/64T", "1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1T", "1/1", "1/1D", "2 bars", "4 bars", "8 bars" } },
    { "lfo1phase", "LFO 1 Phase", 0, 360, 1, 0, "deg", {} },
    { "lfo2shape", "LFO 2 Shape", 0, 5, 1, 0, "", { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random" } },
    { "lfo2rate", "LFO 2 Rate", 0.01f, 40, 0, 1, "Hz", {} },
    { "lfo2sync", "LFO 2 Sync", 0, 24, 1, 0, "", { "Off", "1/64T", "1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1T", "1/1", "1/1D", "2 bars", "4 bars", "8 bars" } },
    { "lfo2phase", "LFO 2 Phase", 0, 360, 1, 0, "deg", {} },
    { "envsource", "Envelope Source", 0, 3, 1, 0, "", { "Input", "Low", "Mid", "High" } },
    { "envattack", "Envelope Attack", 0.1f, 500, 0, 10, "ms", {} },
    { "envrelease", "Envelope Release", 1, 5000, 0, 100, "ms", {} },
    { "envgain", "Envelope Gain", -24, 24, 0.1f, 0, "dB", {} },
    { "mod1source", "Mod 1 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod1target", "Mod 1 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod1amount", "Mod 1 Amount", -100, 100, 1, 0, "%", {} },
    { "mod2source", "Mod 2 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod2target", "Mod 2 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod2amount", "Mod 2 Amount", -100, 100, 1, 0, "%", {} },
    { "mod3source", "Mod 3 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod3target", "Mod 3 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod3amount", "Mod 3 Amount", -100, 100, 1, 0, "%", {} },
    { "mod4source", "Mod 4 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod4target", "Mod 4 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod4amount", "Mod 4 Amount", -100, 100, 1, 0, "%", {} },
    { "mod5source", "Mod 5 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod5target", "Mod 5 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod5amount", "Mod 5 Amount", -100, 100, 1, 0, "%", {} },
    { "mod6source", "Mod 6 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod6target", "Mod 6 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod6amount", "Mod 6 Amount", -100, 100, 1, 0, "%", {} },
    { "mod7source", "Mod 7 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod7target", "Mod 7 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod7amount", "Mod 7 Amount", -100, 100, 1, 0, "%", {} },
    { "mod8source", "Mod 8 Source", 0, 3, 1, 0, "", { "Off", "LFO 1", "LFO 2", "Envelope" } },
    { "mod8target", "Mod 8 Target", 0, 15, 1, 0, "", { "Drive", "Low", "Mid", "High", "Low Level", "Mid Level", "High Level", "Low Mix", "Mid Mix", "High Mix", "Low Dynamics", "Mid Dynamics", "High Dynamics", "Low Split", "High Split", "Mix" } },
    { "mod8amount", "Mod 8 Amount", -100, 100, 1, 0, "%", {} },
};
} // namespace

// The first eighteen as the first release had them, the later ones after them.
TEST (Parameters, HostSeesThemInTableOrder)
{
    HarmonicsProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), (int) kTable.size());

    for (size_t i = 0; i < kTable.size(); ++i)
    {
        const auto& e = kTable[i];
        SCOPED_TRACE (e.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), e.id);
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getLabel(), e.label);
        EXPECT_EQ (ranged->isAutomatable(), juce::String (e.id) != "oversampling"); // a change re-primes and moves the latency
        EXPECT_EQ (ranged->getVersionHint(), 1);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_FLOAT_EQ (range.interval, e.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue, 1e-5f * e.max);
        EXPECT_NEAR (getParam (p, e.id), e.defaultValue, 1e-5f * e.max);

        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
        EXPECT_EQ (choice != nullptr, ! e.choices.empty());
        if (choice != nullptr)
        {
            ASSERT_EQ (choice->choices.size(), (int) e.choices.size());
            for (size_t k = 0; k < e.choices.size(); ++k)
                EXPECT_EQ (choice->choices[(int) k], e.choices[k]);
        }
    }
}

TEST (Parameters, HostTextUsesTheStepsDecimals)
{
    HarmonicsProcessor p;
    auto text = [&p] (const char* id, float rawValue)
    {
        auto* param = p.parameters.getParameter (id);
        return param->getText (param->convertTo0to1 (rawValue), 64);
    };
    EXPECT_EQ (text ("drive", 0.0f), "0.0");
    EXPECT_EQ (text ("drive", 12.34f), "12.3");
    EXPECT_EQ (text ("low", 100.0f), "100");
    EXPECT_EQ (text ("mix", 55.55f), "55.6");
    EXPECT_EQ (text ("midmode", 2.0f), "Tape");
    // Trims show their sign; a value that rounds to zero shows none.
    EXPECT_EQ (text ("highlevel", 2.0f), "+2.0");
    EXPECT_EQ (text ("highlevel", -3.5f), "-3.5");
    EXPECT_EQ (text ("highlevel", -0.01f), "0.0");
    EXPECT_EQ (text ("lowdynamics", 60.0f), "+60");
    EXPECT_EQ (text ("lowdynamics", -40.0f), "-40");
    EXPECT_EQ (text ("lowdynamics", 0.0f), "0");
    auto* level = p.parameters.getParameter ("highlevel");
    EXPECT_NEAR (level->convertFrom0to1 (level->getValueForText ("+2")), 2.0f, 1e-5f);

    auto* drive = p.parameters.getParameter ("drive");
    EXPECT_NEAR (drive->convertFrom0to1 (drive->getValueForText ("7.5")), 7.5f, 1e-5f);
}

// The splits move in octaves across the host's 0..1 (200 Hz and 4 kHz stand in the middle of
// theirs), show whole hertz and read what users type, whatever the locale.
TEST (Parameters, SplitsMoveInOctavesAndReadHertz)
{
    HarmonicsProcessor p;
    auto& low = *p.parameters.getParameter ("lowsplit");
    auto& high = *p.parameters.getParameter ("highsplit");
    EXPECT_NEAR (low.convertTo0to1 (200.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (high.convertTo0to1 (4000.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (low.convertFrom0to1 (0.25f), 40.0f * std::pow (25.0f, 0.25f), 1e-3f);
    EXPECT_EQ (low.getText (low.convertTo0to1 (212.4f), 100), "212");
    EXPECT_EQ (high.getText (high.convertTo0to1 (4321.0f), 100), "4321");
    EXPECT_EQ (low.getLabel(), "Hz");

    ScopedCommaLocale comma; // typed text is read without the locale either way
    struct Typed { const char* text; float hz; };
    for (auto [text, hz] : { Typed { "4000", 4000 }, Typed { "4k", 4000 }, Typed { "4 kHz", 4000 }, Typed { " 4.3K ", 4300 },
                             Typed { "2500 Hz", 2500 }, Typed { "99999", 16000 }, Typed { "-5", 1000 }, Typed { "loud", 4000 },
                             Typed { "4,3k", 4000 } })
        EXPECT_NEAR (high.convertFrom0to1 (high.getValueForText (text)), hz, 0.01f) << text;
    EXPECT_NEAR (low.convertFrom0to1 (low.getValueForText ("0.1k")), 100.0f, 0.01f);
}

TEST (Identity, FixedAnswersToTheHost)
{
    HarmonicsProcessor p;
    EXPECT_EQ (p.getName(), "VX Vuruvidad");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    // The host's bypass is our own "bypass", so hosts add no second one.
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));

    // The programs are the factory bank; program 0 is "Default", the defaults.
    const auto& bank = p.presets.factoryBank();
    ASSERT_EQ (p.getNumPrograms(), (int) bank.size());
    EXPECT_GE (p.getNumPrograms(), 16);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    for (int i = 0; i < p.getNumPrograms(); ++i)
        EXPECT_EQ (p.getProgramName (i), bank[(size_t) i].name);
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (p.getNumPrograms()), "");
    setParam (p, "drive", 9.0f);
    p.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (getParam (p, "drive"), 0.0f);
    p.setCurrentProgram (p.getNumPrograms()); // out of range: nothing happens
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

// The AudioUnit wrapper (built on macOS) exports its factory as the export prefix followed by
// "Factory"; hosts find it under this name through the bundle's registration.
#define VX_JOIN_TOKENS(a, b) a##b
#define VX_FACTORY_SYMBOL(prefix) JUCE_STRINGIFY (VX_JOIN_TOKENS (prefix, Factory))
TEST (Identity, AudioUnitFactorySymbol)
{
    EXPECT_STREQ (VX_FACTORY_SYMBOL (JucePlugin_AUExportPrefix), "VX_HarmonicsAUFactory");
    EXPECT_STREQ (JucePlugin_AUExportPrefixQuoted, "VX_HarmonicsAU");
}

TEST (Identity, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const std::vector<Case> cases {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    HarmonicsProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
    }

    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (p.checkBusesLayoutSupported (noBuses));
}

TEST (Identity, EmbeddedLogoIsA360SquarePngWithAlpha)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("logo_png", size);
    ASSERT_NE (data, nullptr);
    EXPECT_GT (size, 0);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo_png"), "logo.png");

    int missingSize = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("no_such_png", missingSize), nullptr);
    EXPECT_EQ (missingSize, 0);

    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 360);
    EXPECT_EQ (image.getHeight(), 360);
    EXPECT_TRUE (image.hasAlphaChannel());
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);       // transparent corner
    EXPECT_EQ (image.getPixelAt (180, 180).getAlpha(), 255); // solid emblem
}
