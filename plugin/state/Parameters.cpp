/*
 * Defines the plug-in's parameters and turns their live values into engine settings.
 * createParameterLayout() sets IDs, ranges, defaults and text conversions for the parameter tree;
 * ParameterReadings then looks the values up in that tree by ID, once, at construction. After that
 * settings() gathers a snapshot through the stored readings with no search by name. The same ID
 * tables drive both halves, so a parameter added to the layout reaches the engine only when it is
 * also read and copied below.
 */
#include "Parameters.h"

#include "NumberText.h"

namespace vuruvidad
{
// Rounds to whole hertz for display, so 199.6 reads "200"; typing the shown text back in can
// therefore move the value slightly.
juce::String frequencyText (float hz)
{
    return juce::String (juce::roundToInt (hz));
}

// Units come off the end in a fixed order, "hz" before "k". "1.5 kHz" is lowered to "1.5 khz", cut
// to "1.5 k", then to "1.5" with a scale of 1000, and gives 1500. A unit with no number gives
// nullopt. The range is not checked here; addSplit() clamps the result.
std::optional<float> parseFrequency (const juce::String& text)
{
    auto number = text.trim().toLowerCase();
    double scale = 1.0;
    if (number.endsWith ("hz"))
        number = number.dropLastCharacters (2).trimEnd();
    if (number.endsWith ("k"))
    {
        number = number.dropLastCharacters (1).trimEnd();
        scale = 1000.0;
    }
    const auto value = parseFiniteNumber (number);
    if (! value.has_value())
        return std::nullopt;
    return (float) (*value * scale);
}

namespace
{
// A two-choice parameter whose second choice turns something on ("Off" | "On", "Active" |
// "Bypass"): hosts may draw it as a toggle. Switches whose second choice turns something off
// ("Low On": "Active" | "Off") stay plain choices, or a ticked box would mean "off".
struct SwitchParameter : juce::AudioParameterChoice
{
    using juce::AudioParameterChoice::AudioParameterChoice;
    bool isBoolean() const override { return true; }
};

// The name of a choice from its table's entry.
juce::String nameOf (const char* name) { return name; }
// These overloads let the names lambda in createParameterLayout() build a list from plain strings
// and from tables of structs alike.
juce::String nameOf (const modulation::NoteLength& note) { return note.name; }
juce::String nameOf (const modulation::TargetRange& target) { return target.name; }

// A range that moves in equal ratios: equal steps of the host's 0..1 multiply the value alike.
// Values keep three significant digits, so that a value (a default among them) reads back as
// it was set however often it goes through the host's 0..1.
juce::NormalisableRange<float> logRange (float lowest, float highest)
{
    // The three functions are from 0..1, to 0..1, and snap to a legal value. Both bounds must be
    // above zero, because the ratio and the logarithm divide by start. Halfway gives the geometric
    // mean: for 0.01 to 40 that is about 0.632, not 20.
    return { lowest, highest,
             [] (float start, float end, float proportion) { return start * std::pow (end / start, proportion); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); },
             [] (float start, float end, float value)
             {
                 // Written as a negated comparison so that NaN is caught along with zero and
                 // negatives, none of which has a usable logarithm.
                 if (! (value > 0.0f))
                     return start;
                 // The scale moves the third significant digit to the units place before rounding.
                 // For 0.01234 the logarithm floors to -2, the scale is 10000, and 123.4 rounds to
                 // 123, giving 0.0123; for 123.4 the scale is 1 and the result 123. The clamp
                 // comes last because rounding can step past a bound.
                 const double scale = std::pow (10.0, 2.0 - std::floor (std::log10 ((double) value)));
                 return std::clamp ((float) (std::round ((double) value * scale) / scale), start, end);
             } };
}

// A frequency range that moves in octaves: equal steps of the host's 0..1 are equal intervals.
juce::NormalisableRange<float> logFrequencyRange (float lowest, float highest)
{
    // With no snap function, values between the bounds keep their full precision. Both split
    // defaults lie at the middle of their ranges: the square root of 40 * 1000 is 200, and that of
    // 1000 * 16000 is 4000.
    return { lowest, highest,
             [] (float start, float end, float proportion) { return start * std::pow (end / start, proportion); },
             [] (float start, float end, float hz) { return std::log (hz / start) / std::log (end / start); } };
}
} // namespace

// The host lists the parameters in the order they are added here, so inserting or moving one
// shifts the index of those after it. The 1 in each ParameterID is JUCE's version hint.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;

    // The range is linear, with a skew of 1, and snaps to step. The label is applied last, so it
    // replaces any label already in the attributes passed in.
    auto addFloat = [&params] (const char* id, const juce::String& name, float lo, float hi, float step, float def, const char* label,
                               juce::AudioParameterFloatAttributes attributes = {})
    {
        params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> { lo, hi, step, 1.0f },
                                                                 def, attributes.withLabel (label)));
    };
    // The default is index 0, so the first name in a list is also the state a new instance starts
    // in. Reordering names changes both that default and the meaning of stored indices.
    auto addChoice = [&params] (const char* id, const juce::String& name, const juce::StringArray& choiceNames)
    {
        params.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choiceNames, 0));
    };
    auto addSwitch = [&params] (const char* id, const juce::String& name, const juce::StringArray& choiceNames)
    {
        params.add (std::make_unique<SwitchParameter> (juce::ParameterID { id, 1 }, name, choiceNames, 0));
    };

    const juce::StringArray types (choices::typeNames, (int) std::size (choices::typeNames));

    addFloat (ids::drive, "Drive", 0.0f, 24.0f, 0.1f, 0.0f, "dB");
    for (int b = 0; b < ids::numBands; ++b) // a band's amount is named as the band
        addFloat (ids::bandAmount[b], ids::bandNames[b], 0.0f, 200.0f, 1.0f, 100.0f, "%");
    addChoice (ids::mode, "Tube (old sessions)", types);
    addSwitch (ids::bypass, "Bypass", { "Active", "Bypass" });

    for (int b = 0; b < ids::numBands; ++b)
    {
        const juce::String name (ids::bandNames[b]);
        // "Active" comes first, so bands start switched on and a raw value of 1 means off, the
        // reverse of the Solo switch below. settings() turns it round again when it fills band.on.
        addChoice (ids::bandSwitch[b], name + " On", { "Active", "Off" });
        addChoice (ids::bandType[b], name + " Type", types);
        addSwitch (ids::bandSolo[b], name + " Solo", { "Off", "Solo" });
    }

    addChoice (ids::modelink, "Type Link", { "Linked", "Free" });
    addSwitch (ids::match, "Match", { "Off", "On" });
    addFloat (ids::mix, "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "%");

    // Typed text that does not parse falls back to the parameter's default, not to its current
    // value; a number out of range is clamped. On Low Split, "abc" gives 200, "20" gives 40 and
    // "5k" gives 1000.
    auto addSplit = [&params] (const char* id, const char* name, float lowest, float highest, float def)
    {
        params.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, logFrequencyRange (lowest, highest), def,
            juce::AudioParameterFloatAttributes()
                .withLabel ("Hz")
                .withStringFromValueFunction ([] (float hz, int) { return frequencyText (hz); })
                .withValueFromStringFunction ([def, lowest, highest] (const juce::String& text)
                                              { return std::clamp (parseFrequency (text).value_or (def), lowest, highest); })));
    };
    // The two ranges meet at 1000 Hz, so the low split cannot pass the high one, though both can
    // sit on 1000.
    addSplit (ids::lowsplit, "Low Split", 40.0f, 1000.0f, 200.0f);
    addSplit (ids::highsplit, "High Split", 1000.0f, 16000.0f, 4000.0f);
    addSwitch (ids::delta, "Delta", { "Off", "On" });
    for (int b = 0; b < ids::numBands; ++b)
        addChoice (ids::bandStereo[b], juce::String (ids::bandNames[b]) + " Stereo",
                   juce::StringArray (choices::stereoNames, (int) std::size (choices::stereoNames)));
    // A quality setting, not a performance control: each change moves the latency the host
    // compensates and plays a short silent switch, so hosts offer it no automation lane.
    params.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::oversampling, 1 }, "Oversampling",
                                                              juce::StringArray (choices::oversamplingNames, (int) std::size (choices::oversamplingNames)), 0,
                                                              juce::AudioParameterChoiceAttributes().withAutomatable (false)));
    // A trim reads with its sign ("+2.0", "-3.5", "0.0"); Dynamics too ("+60", "-40").
    auto signedText = [] (int decimals)
    {
        return juce::AudioParameterFloatAttributes().withStringFromValueFunction ([decimals] (float value, int)
        {
            const double scale = std::pow (10.0, decimals);
            // With one decimal, -0.04 scales to -0.4 and rounds to negative zero, which adding 0.0
            // turns into plain zero. The sign is then chosen from the rounded number, so 0.04
            // reads "0.0" and not "+0.0".
            const double rounded = std::round ((double) value * scale) / scale + 0.0; // no "-0"
            const auto text = decimals == 0 ? juce::String ((int) rounded) : juce::String (rounded, decimals);
            return rounded > 0.0 ? "+" + text : text;
        });
    };
    for (int b = 0; b < ids::numBands; ++b)
        addFloat (ids::bandLevel[b], juce::String (ids::bandNames[b]) + " Level", -18.0f, 18.0f, 0.1f, 0.0f, "dB", signedText (1));
    for (int b = 0; b < ids::numBands; ++b)
        addFloat (ids::bandMix[b], juce::String (ids::bandNames[b]) + " Mix", 0.0f, 100.0f, 0.1f, 100.0f, "%");
    for (int b = 0; b < ids::numBands; ++b)
        addFloat (ids::bandDynamics[b], juce::String (ids::bandNames[b]) + " Dynamics", -100.0f, 100.0f, 1.0f, 0.0f, "%", signedText (0));

    // Modulation, off by default: every slot's source "Off" and amount 0.
    auto names = [] (auto& table)
    {
        juce::StringArray list;
        for (const auto& entry : table)
            list.add (nameOf (entry));
        return list;
    };
    // The text can be coarser than the value: a rate of 0.0123 Hz is kept as such but reads "0.01"
    // with two decimals. From 100 up the decimals are dropped, since three significant digits
    // leave no fraction there.
    auto addLog = [&params] (const char* id, const juce::String& name, float lowest, float highest, float def, const char* label, int decimals)
    {
        params.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, logRange (lowest, highest), def,
            juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction ([decimals] (float value, int)
            { return juce::String (value, value >= 100.0f ? 0 : decimals); })));
    };
    for (int l = 0; l < ids::numLfos; ++l)
    {
        const auto lfo = "LFO " + juce::String (l + 1);
        addChoice (ids::lfoShape[l], lfo + " Shape", names (modulation::shapeNames));
        addLog (ids::lfoRate[l], lfo + " Rate", 0.01f, 40.0f, 1.0f, "Hz", 2);
        addChoice (ids::lfoSync[l], lfo + " Sync", names (modulation::noteLengths));
        addFloat (ids::lfoPhase[l], lfo + " Phase", 0.0f, 360.0f, 1.0f, 0.0f, "deg");
    }
    addChoice (ids::envsource, "Envelope Source", names (modulation::envelopeSourceNames));
    addLog (ids::envattack, "Envelope Attack", 0.1f, 500.0f, 10.0f, "ms", 1);
    addLog (ids::envrelease, "Envelope Release", 1.0f, 5000.0f, 100.0f, "ms", 0);
    addFloat (ids::envgain, "Envelope Gain", -24.0f, 24.0f, 0.1f, 0.0f, "dB", signedText (1));
    for (int slot = 0; slot < ids::numSlots; ++slot)
    {
        const auto mod = "Mod " + juce::String (slot + 1);
        // addChoice() defaults to index 0, so a slot starts out idle only as long as "Off" is the
        // first entry of sourceNames.
        addChoice (ids::modSource[slot], mod + " Source", names (modulation::sourceNames));
        addChoice (ids::modTarget[slot], mod + " Target", names (modulation::targets));
        addFloat (ids::modAmount[slot], mod + " Amount", -100.0f, 100.0f, 1.0f, 0.0f, "%", signedText (0));
    }
    return params;
}

// The ID must exist in the tree, because the parameter is dereferenced at once. JUCE reports the
// default as 0..1, so it is converted to the parameter's own units: Mix's normalised 1.0 becomes
// 100.
FloatReading::FloatReading (juce::AudioProcessorValueTreeState& tree, const char* id)
    : raw (tree.getRawParameterValue (id))
{
    const auto* parameter = tree.getParameter (id);
    const auto& range = parameter->getNormalisableRange();
    lowest = range.start;
    highest = range.end;
    fallback = parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// The values pointed to belong to the tree, which must outlive this object. Entries in the braced
// lists are ordered low, mid, high, and must match the band index that settings() uses for every
// array.
ParameterReadings::ParameterReadings (juce::AudioProcessorValueTreeState& tree)
    : drive (tree, ids::drive),
      mix (tree, ids::mix),
      lowSplit (tree, ids::lowsplit),
      highSplit (tree, ids::highsplit),
      amount { FloatReading (tree, ids::low), FloatReading (tree, ids::mid), FloatReading (tree, ids::high) },
      level { FloatReading (tree, ids::lowlevel), FloatReading (tree, ids::midlevel), FloatReading (tree, ids::highlevel) },
      bandMix { FloatReading (tree, ids::lowmix), FloatReading (tree, ids::midmix), FloatReading (tree, ids::highmix) },
      dynamics { FloatReading (tree, ids::lowdynamics), FloatReading (tree, ids::middynamics), FloatReading (tree, ids::highdynamics) },
      bypass (*tree.getRawParameterValue (ids::bypass)),
      modelink (*tree.getRawParameterValue (ids::modelink)),
      match (*tree.getRawParameterValue (ids::match)),
      delta (*tree.getRawParameterValue (ids::delta)),
      oversampling (*tree.getRawParameterValue (ids::oversampling)),
      lfoRate { FloatReading (tree, ids::lfo1rate), FloatReading (tree, ids::lfo2rate) },
      lfoPhase { FloatReading (tree, ids::lfo1phase), FloatReading (tree, ids::lfo2phase) },
      envSource (*tree.getRawParameterValue (ids::envsource)),
      envAttack (tree, ids::envattack),
      envRelease (tree, ids::envrelease),
      envGain (tree, ids::envgain)
{
    for (size_t l = 0; l < (size_t) ids::numLfos; ++l)
    {
        lfoShape[l] = tree.getRawParameterValue (ids::lfoShape[l]);
        lfoSync[l] = tree.getRawParameterValue (ids::lfoSync[l]);
    }
    // The amounts are replaced here by readings bound to the tree; source and target are plain
    // pointers to the raw choice values.
    for (size_t slot = 0; slot < (size_t) ids::numSlots; ++slot)
    {
        modSource[slot] = tree.getRawParameterValue (ids::modSource[slot]);
        modTarget[slot] = tree.getRawParameterValue (ids::modTarget[slot]);
        modAmount[slot] = FloatReading (tree, ids::modAmount[slot]);
    }
    for (size_t b = 0; b < (size_t) ids::numBands; ++b)
    {
        bandSwitch[b] = tree.getRawParameterValue (ids::bandSwitch[b]);
        type[b] = tree.getRawParameterValue (ids::bandType[b]);
        solo[b] = tree.getRawParameterValue (ids::bandSolo[b]);
        stereo[b] = tree.getRawParameterValue (ids::bandStereo[b]);
    }
}

// The values are read one after another, not as a unit, so a snapshot taken while a preset is
// being applied can mix old and new settings.
EngineSettings ParameterReadings::settings() const noexcept
{
    EngineSettings s;
    s.driveDb = drive.get();
    s.mixPercent = mix.get();
    s.lowSplitHz = lowSplit.get();
    s.highSplitHz = highSplit.get();
    s.bypassed = isBypassed();
    s.match = isMatched();
    s.delta = isDelta();
    s.oversamplingChoice = oversamplingChoice();
    for (int b = 0; b < ids::numBands; ++b)
    {
        auto& band = s.bands[(size_t) b];
        band.amountPercent = amount[(size_t) b].get();
        band.type = bandType (b);
        band.on = ! isBandOff (b);
        band.soloed = isSoloed (b);
        band.stereo = bandStereo (b);
        band.levelDb = level[(size_t) b].get();
        band.mixPercent = bandMix[(size_t) b].get();
        band.dynamicsPercent = dynamics[(size_t) b].get();
    }
    auto& m = s.modulation;
    for (size_t l = 0; l < (size_t) ids::numLfos; ++l)
    {
        // The index is cast straight to the enum, so the enumerators must follow the order of
        // shapeNames. The clamp keeps an out-of-range raw value inside the table: with N names the
        // highest index is N - 1.
        m.lfos[l].shape = (modulation::Shape) std::clamp (choiceIndex (*lfoShape[l]), 0, (int) std::size (modulation::shapeNames) - 1);
        m.lfos[l].rateHz = lfoRate[l].get();
        // Sync stays a plain index into noteLengths, bounded by that table's own count.
        m.lfos[l].sync = std::clamp (choiceIndex (*lfoSync[l]), 0, modulation::kNumNoteLengths - 1);
        m.lfos[l].phaseDegrees = lfoPhase[l].get();
    }
    m.envelopeSource = std::clamp (choiceIndex (envSource), 0, (int) std::size (modulation::envelopeSourceNames) - 1);
    m.attackMs = envAttack.get();
    m.releaseMs = envRelease.get();
    m.gainDb = envGain.get();
    for (size_t slot = 0; slot < (size_t) ids::numSlots; ++slot)
    {
        // Source and target are cast from their menu positions like the LFO shape, so sourceNames
        // and targets must keep the order of their enums.
        m.slots[slot].source = (modulation::Source) std::clamp (choiceIndex (*modSource[slot]), 0, (int) std::size (modulation::sourceNames) - 1);
        m.slots[slot].target = (modulation::Target) std::clamp (choiceIndex (*modTarget[slot]), 0, modulation::kNumTargets - 1);
        m.slots[slot].amountPercent = modAmount[slot].get();
    }
    return s;
}
} // namespace vuruvidad
