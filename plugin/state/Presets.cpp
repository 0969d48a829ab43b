/*
 * Holds the built-in preset table, turns presets into XML text and back, and moves their values in
 * and out of the plugin's parameters. Values travel as one array in parameter order, each in its
 * parameter's own units, and are converted to the normalised 0 to 1 form where the parameter tree
 * is written. Applying a preset takes two steps, storing the values quietly and then announcing
 * them, and a process-wide counter tells listeners that a whole set is changing. User presets live
 * one per file in a folder. A save goes through a temporary file and a rename, and a reader checks
 * a file completely before it hands out a preset.
 */
#include "Presets.h"

#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vuruvidad
{
namespace
{
// readPresetText refuses a document whose root element differs from this, so changing it would
// shut out the files users already have.
constexpr const char* kRootTag = "VXVuruvidadPreset";
constexpr const char* kProductName = "VX Vuruvidad";
// A file of exactly 262144 bytes is still accepted; one byte more is refused.
constexpr juce::int64 kLargestPresetFile = 256 * 1024; // a preset is a couple of kilobytes

#ifdef JucePlugin_VersionString
// Written into each saved file, but readPresetText takes no decision from it.
constexpr const char* kVersion = JucePlugin_VersionString;
#else
constexpr const char* kVersion = "1.0.0";
#endif

using Setting = std::pair<const char*, float>;

// One row of the built-in table. Each setting pairs a parameter id with a value in that
// parameter's own units, not normalised. The id must be one that parameterIndex finds, because
// factoryPresets uses the index without checking it.
struct FactoryEntry
{
    const char* name;
    const char* description;
    std::vector<Setting> settings; // the rest stay at their defaults
};

// Choice indices, spelled out for the table below.
constexpr float triode = 0, pentode = 1, tape = 2;
// Choices are held as floats because a Setting carries a float for every kind of parameter.
constexpr float off = (float) choices::bandOff, on = 1.0f, free = (float) choices::free;
constexpr float midOnly = (float) choices::midOnly, sideOnly = (float) choices::sideOnly;
// Modulation's choices: sources, targets, shapes and note lengths by their table's order.
constexpr float lfo1 = (float) modulation::Source::lfo1, lfo2 = (float) modulation::Source::lfo2,
                envelope = (float) modulation::Source::envelope;
constexpr float targetDrive = (float) modulation::Target::drive, targetLow = (float) modulation::Target::lowAmount,
                targetHighMix = (float) modulation::Target::highMix, targetLowSplit = (float) modulation::Target::lowSplit;
constexpr float triangleShape = (float) modulation::Shape::triangle, sawUpShape = (float) modulation::Shape::sawUp;
// Finds a note length's index by its label, so the presets below keep their meaning if the note
// length table is reordered. A label that is not in the table trips the assertion in debug builds
// and otherwise yields index 0.
float noteLength (const char* name)
{
    for (int i = 0; i < modulation::kNumNoteLengths; ++i)
        if (std::strcmp (modulation::noteLengths[(size_t) i].name, name) == 0)
            return (float) i;
    jassertfalse;
    return 0.0f;
}
// Looked up during static initialisation, then copied into the table at the first call of
// factoryEntries. That first call must therefore not come from another file's static initialiser,
// which could run before these have their values.
const float quarterNote = noteLength ("1/4"), eighthNote = noteLength ("1/8"), twoBars = noteLength ("2 bars");

// The table is built once, on the first call, and shared by reference afterwards. Its order is the
// order of the factory bank, so a new entry belongs at the end, where it shifts no existing
// position.
const std::vector<FactoryEntry>& factoryEntries()
{
    using namespace ids;
    static const std::vector<FactoryEntry> entries {
        { "Default", "Every control at its starting point.", {} },
        { "Bus Glue", "Gentle glue for a bus: 4 dB into Tape on every band, level-matched.",
          { { drive, 4 }, { lowmode, tape }, { midmode, tape }, { highmode, tape }, { low, 80 }, { mid, 70 }, { high, 60 }, { match, on } } },
        { "Mix Warmth", "Tape warmth across a whole mix, weighted to the lows, level-matched.",
          { { drive, 6 }, { lowmode, tape }, { midmode, tape }, { highmode, tape }, { low, 130 }, { mid, 90 }, { high, 60 }, { match, on }, { mix, 80 } } },
        { "Bass Weight", "Weight for bass and kick: Triode on the lows under 150 Hz only, level-matched.",
          { { drive, 10 }, { low, 160 }, { midbyp, off }, { highbyp, off }, { lowsplit, 150 }, { match, on } } },
        { "Vocal Presence", "Presence for a vocal: Triode on the mids from 300 Hz to 5 kHz only, level-matched.",
          { { drive, 12 }, { mid, 160 }, { lowbyp, off }, { highbyp, off }, { lowsplit, 300 }, { highsplit, 5000 }, { match, on } } },
        { "Air", "Air on top: Triode sheen above 6 kHz only, level-matched.",
          { { drive, 10 }, { high, 170 }, { lowbyp, off }, { midbyp, off }, { highsplit, 6000 }, { match, on } } },
        { "Drum Crunch", "Crunch for a drum bus: Pentode driven hard, level-matched.",
          { { drive, 17 }, { lowmode, pentode }, { midmode, pentode }, { highmode, pentode }, { low, 140 }, { mid, 120 }, { match, on } } },
        { "Parallel Grit", "Heavy Pentode grit at 30 % under the dry signal, level-matched.",
          { { drive, 20 }, { lowmode, pentode }, { midmode, pentode }, { highmode, pentode }, { low, 150 }, { mid, 150 }, { high, 150 },
            { match, on }, { mix, 30 } } },
        { "Mastering Polish", "A touch of Tape for a master: 3 dB of drive, level-matched.",
          { { drive, 3 }, { lowmode, tape }, { midmode, tape }, { highmode, tape }, { low, 60 }, { mid, 60 }, { high, 50 }, { match, on } } },
        { "Triode Warmth", "Triode on every band at moderate drive: soft, even harmonics, level-matched.",
          { { drive, 9 }, { match, on } } },
        { "Pentode Bite", "Pentode on every band, driven into its bite: forward, odd harmonics, level-matched.",
          { { drive, 18 }, { lowmode, pentode }, { midmode, pentode }, { highmode, pentode }, { match, on } } },
        { "Tape Saturation", "Tape on every band at moderate drive: thick lows and rounded highs, level-matched.",
          { { drive, 9 }, { lowmode, tape }, { midmode, tape }, { highmode, tape }, { match, on } } },
        { "Kick and Bass Split", "Tape on the kick under 90 Hz, Triode on the bass body above it, level-matched.",
          { { drive, 8 }, { modelink, free }, { lowmode, tape }, { low, 150 }, { mid, 120 }, { highbyp, off }, { lowsplit, 90 },
            { match, on } } },
        { "Guitar Body", "Triode body for guitars from 120 Hz to 2.5 kHz and Pentode edge above, level-matched.",
          { { drive, 9 }, { modelink, free }, { highmode, pentode }, { low, 40 }, { mid, 140 }, { high, 80 },
            { lowsplit, 120 }, { highsplit, 2500 }, { match, on } } },
        { "Snare Snap", "Pentode snap above 3 kHz for snares and toms, the lows untouched, level-matched.",
          { { drive, 16 }, { match, on }, { modelink, free }, { highmode, pentode }, { lowbyp, off }, { mid, 60 }, { high, 160 }, { highsplit, 3000 } } },
        { "Harmonics Only", "Delta on: only what the processing adds, to set the amount by ear, level-matched.",
          { { drive, 15 }, { delta, on }, { match, on } } },
        { "Lo-Fi Crush", "Everything to the top: 24 dB into Pentode at 200 % on every band, level-matched.",
          { { drive, 24 }, { lowmode, pentode }, { midmode, pentode }, { highmode, pentode }, { low, 200 }, { mid, 200 }, { high, 200 },
            { match, on } } },
        // Added with the stereo modes, after the first bank, so its program numbers stay.
        { "Mid Warmth", "Tape warmth for a master on the mid only, the sides left open and clean, level-matched.",
          { { drive, 6 }, { lowmode, tape }, { midmode, tape }, { highmode, tape }, { low, 100 }, { mid, 80 }, { high, 60 },
            { lowstereo, midOnly }, { midstereo, midOnly }, { highstereo, midOnly }, { match, on } } },
        { "Wide Mids", "Pentode grit on the sides of the mids only, for width with the centre left clean, level-matched.",
          { { drive, 18 }, { midmode, pentode }, { modelink, free }, { mid, 180 }, { lowbyp, off }, { highbyp, off }, { midstereo, sideOnly },
            { match, on } } },
        // Added with each band's Level, Mix and Dynamics.
        { "Parallel Low End", "Tape driven hard under 150 Hz and blended in by Low Mix 35 %, the rest untouched, level-matched.",
          { { drive, 20 }, { lowmode, tape }, { low, 170 }, { lowmix, 35 }, { midbyp, off }, { highbyp, off }, { lowsplit, 150 }, { match, on } } },
        { "Drum Bite Dynamics", "Pentode on a drum bus that bites on the hits: Low Dynamics +50 % and Mid and High Dynamics +70 % drive the attacks harder, level-matched.",
          { { drive, 9 }, { lowmode, pentode }, { midmode, pentode }, { highmode, pentode }, { low, 120 }, { mid, 130 }, { high, 110 },
            { lowdynamics, 50 }, { middynamics, 70 }, { highdynamics, 70 }, { match, on } } },
        { "Vocal Smooth Dynamics", "Triode warmth on a vocal's body and tails, its attacks cleaner: Mid Dynamics -80 % and High Dynamics -60 %, the lows off, level-matched.",
          { { drive, 14 }, { mid, 150 }, { high, 60 }, { lowbyp, off }, { lowsplit, 250 }, { highsplit, 6000 }, { middynamics, -80 },
            { highdynamics, -60 }, { match, on } } },
        { "Air Lift", "Triode sheen above 7 kHz blended in by High Mix 70 % and lifted by High Level +2 dB, the lows and mids untouched.",
          { { drive, 8 }, { high, 150 }, { lowbyp, off }, { midbyp, off }, { highsplit, 7000 }, { highlevel, 2 }, { highmix, 70 } } },
        // Added with modulation: each moves a control over time, as its name says.
        { "Tempo Pump Drive", "Tape drive that breathes with the tempo: LFO 1, a sine on 1/4 notes, moves Drive by 40 % of its range, level-matched.",
          { { drive, 10 }, { lowmode, tape }, { midmode, tape }, { highmode, tape }, { low, 120 }, { mid, 100 }, { high, 80 }, { match, on },
            { lfo1sync, quarterNote }, { modSource[0], lfo1 }, { modTarget[0], targetDrive }, { modAmount[0], 40 } } },
        { "Hit Air Opener", "Air that opens on every hit: High Mix 20 %, which the envelope follower on the input raises by up to 80 %, Triode above 6 kHz only.",
          { { drive, 8 }, { high, 150 }, { lowbyp, off }, { midbyp, off }, { highsplit, 6000 }, { highmix, 20 },
            { envattack, 1 }, { envrelease, 120 }, { envgain, 6 }, { modSource[0], envelope }, { modTarget[0], targetHighMix }, { modAmount[0], 80 } } },
        { "Bass Wobble Grit", "Pentode grit under 150 Hz that wobbles on 1/8 notes: LFO 1, a triangle, moves Low by 50 % of its range, level-matched.",
          { { drive, 12 }, { lowmode, pentode }, { low, 120 }, { midbyp, off }, { highbyp, off }, { lowsplit, 150 }, { match, on },
            { lfo1shape, triangleShape }, { lfo1sync, eighthNote }, { modSource[0], lfo1 }, { modTarget[0], targetLow }, { modAmount[0], 50 } } },
        { "Sweeping Split Build", "A build for a whole mix: LFO 2 rises over 2 bars and sweeps Low Split upwards by 50 % of its range, Tape below it, level-matched.",
          { { drive, 12 }, { lowmode, tape }, { low, 150 }, { mid, 60 }, { high, 40 }, { lowsplit, 80 }, { match, on },
            { lfo2shape, sawUpShape }, { lfo2sync, twoBars }, { modSource[0], lfo2 }, { modTarget[0], targetLowSplit }, { modAmount[0], 50 } } },
    };
    return entries;
}

// A value for a parameter: inside its range, its default when there is no number.
float heldInRange (const juce::RangedAudioParameter& parameter, std::optional<double> value)
{
    const auto& range = parameter.getNormalisableRange();
    // The clamp runs in double and narrows to float afterwards, so a huge number is brought into
    // range before the conversion. With a range of 0 to 10, 12 becomes 10 and -3 becomes 0. The
    // default is stored normalised and needs converting to the parameter's units.
    return value ? (float) std::clamp (*value, (double) range.start, (double) range.end)
                 : parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// Writes a file that does not exist yet, all or nothing.
bool writeNewFile (const juce::File& file, const juce::String& text)
{
    {
        // The file must not exist beforehand, since this stream appends to an existing one. The
        // inner block closes the stream before the deletion below, because Windows does not delete
        // a file that is still open this way.
        juce::FileOutputStream out (file);
        if (out.openedOk() && out.writeText (text, false, false, "\n"))
        {
            // Text may still sit in the stream's buffer after writeText succeeds. Flushing first
            // lets an error such as a full disk show up in the status.
            out.flush();
            if (out.getStatus().wasOk())
                return true;
        }
    }
    // Reached on each failure path, so that no half-written file stays behind.
    file.deleteFile();
    return false;
}

juce::Result failure (const juce::String& reason)
{
    return juce::Result::fail (reason);
}

PresetOutcome problem (PresetProblem what, const juce::File& concerned)
{
    return { what, concerned };
}
} // namespace

// Builds the text to show from the problem and the file stored with it. No problem gives an empty
// message, and the problems that concern a name carry no path.
juce::String PresetOutcome::message() const
{
    const auto path = file.getFullPathName();
    // There is no default label, so a compiler that checks enum switches can point out a new
    // problem that has no message here.
    switch (problem)
    {
        case PresetProblem::none:               return {};
        case PresetProblem::noName:             return "A preset needs a name.";
        case PresetProblem::factoryName:        return "That is a factory preset's name; choose another.";
        case PresetProblem::factoryPreset:      return "Factory presets cannot be renamed or deleted.";
        case PresetProblem::notInFolder:        return "The preset is not in the preset folder: " + path;
        case PresetProblem::cannotCreateFolder: return "Cannot create the preset folder: " + path;
        case PresetProblem::cannotWrite:        return "Cannot write to the preset folder (read-only?): " + path;
        case PresetProblem::cannotReplace:      return "Cannot replace the preset (read-only?): " + path;
        case PresetProblem::oldFileRemains:     return "Saved, but cannot remove the old file: " + path;
        case PresetProblem::cannotDelete:       return "Cannot delete the preset: " + path;
    }
    return {};
}

// Gives names and descriptions straight from the table, in bank order, without needing a parameter
// tree.
std::vector<FactoryListing> factoryListing()
{
    std::vector<FactoryListing> listing;
    for (const auto& entry : factoryEntries())
        listing.push_back ({ entry.name, entry.description });
    return listing;
}

// Ignores case and surrounding blanks, so " drum crunch " counts as "Drum Crunch". The save path
// relies on this to keep near-identical names out of the user's folder.
bool isFactoryName (const juce::String& name)
{
    const auto trimmed = name.trim();
    for (const auto& entry : factoryEntries())
        if (trimmed.equalsIgnoreCase (entry.name))
            return true;
    return false;
}

// True for the settings that a preset must not touch: bypass, mode and oversampling. Their values
// are still present in a preset's array and file, so whoever applies a preset has to filter with
// this or with presetSets.
bool presetLeavesAlone (size_t parameterIndex)
{
    const auto* id = parameterIndex < (size_t) ids::numParameters ? ids::all[parameterIndex] : "";
    return std::strcmp (id, ids::bypass) == 0 || std::strcmp (id, ids::mode) == 0 || std::strcmp (id, ids::oversampling) == 0;
}

// A linear search that returns -1 for an unknown id. Check for that before using the result as an
// array index, as readPresetText does.
int parameterIndex (const juce::String& id)
{
    for (int i = 0; i < ids::numParameters; ++i)
        if (id == ids::all[i])
            return i;
    return -1;
}

// Each parameter's normalised value as `normalisedOf` reads it, in the parameter's own units.
template <typename Read>
PresetValues eachParameter (const juce::AudioProcessorValueTreeState& tree, Read normalisedOf)
{
    PresetValues values {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Every id in ids::all must be registered with the tree. getParameter returns null for an
        // unknown id, and the result is used unchecked here and in the functions below.
        const auto* p = tree.getParameter (ids::all[i]);
        values[i] = p->convertFrom0to1 (normalisedOf (*p));
    }
    return values;
}

namespace
{
// A counter and not a flag, because scopes can nest and can overlap on different threads; the
// state ends only when the last one closes. It is shared by all plugin instances that run from the
// same loaded module.
std::atomic<int> wholeSettingsChangesAnywhere { 0 };
} // namespace

// Raises the counter for the lifetime of the object, and the destructor lowers it again, also when
// the block is left early.
ScopedWholeSettingsChange::ScopedWholeSettingsChange()
{
    ++wholeSettingsChangesAnywhere;
}

ScopedWholeSettingsChange::~ScopedWholeSettingsChange()
{
    --wholeSettingsChangesAnywhere;
}


// Any thread's change counts: a single edit that lands while another thread restores a session
// must not spread over the values being restored.
bool inWholeSettingsChange() noexcept
{
    return wholeSettingsChangesAnywhere.load() > 0;
}

// Stores the chosen values without notifying anyone and returns the indices that really changed.
// Until that list is passed to announce, listeners, including the tree's own, have not heard of
// the new values.
ChangedParameters setQuietly (juce::AudioProcessorValueTreeState& tree, const PresetValues& values, const std::function<bool (size_t)>& which)
{
    ChangedParameters changed;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (! which (i))
            continue;
        auto* p = tree.getParameter (ids::all[i]);
        // The array holds values in the parameter's units, while setValue and getValue work with
        // normalised ones.
        const float target = p->convertTo0to1 (values[i]);
        // Skipping equal values keeps untouched parameters out of the announcement. The comparison
        // is exact, and a rounding difference only costs one more write and notice.
        if (p->getValue() == target)
            continue;
        p->setValue (target);
        changed.push_back (i);
    }
    return changed;
}

// Expects the values to be stored already, all of them. If Drive and Low changed together, a
// listener told about Drive can read Low and find its new value too. The scope makes
// inWholeSettingsChange true while the listeners run.
void announce (juce::AudioProcessorValueTreeState& tree, const ChangedParameters& changed, Edit edit)
{
    const ScopedWholeSettingsChange wholeSettings;
    // Gestures mark an edit made by the user, which lets a host record it as automation. Other
    // kinds of edit send the value alone.
    const bool gestures = edit == Edit::user;
    for (auto i : changed)
    {
        auto* p = tree.getParameter (ids::all[i]);
        if (gestures)
            p->beginChangeGesture();
        // Sends the value as it is now and not as it was when stored, so a change made in between
        // is not announced with an outdated number.
        p->sendValueChangedMessageToListeners (p->getValue());
        if (gestures)
            p->endChangeGesture();
    }
}

// Stores the full set before announcing any of it. Merging the two loops would let listeners see a
// mixture of old and new settings.
void setParameters (juce::AudioProcessorValueTreeState& tree, const PresetValues& values, const std::function<bool (size_t)>& which,
                    Edit edit)
{
    ChangedParameters changed;
    {
        // Covers the storing only; announce opens a scope of its own for the notifications.
        const ScopedWholeSettingsChange wholeSettings;
        changed = setQuietly (tree, values, which);
    }
    announce (tree, changed, edit);
}

PresetValues defaultValues (const juce::AudioProcessorValueTreeState& tree)
{
    return eachParameter (tree, [] (const juce::RangedAudioParameter& p) { return p.getDefaultValue(); });
}

// Reads the parameters one after another, so the result may mix old and new values if another
// thread is changing them meanwhile.
PresetValues currentValues (const juce::AudioProcessorValueTreeState& tree)
{
    return eachParameter (tree, [] (const juce::RangedAudioParameter& p) { return p.getValue(); });
}

// Compares only the parameters that the filter selects, so a caller can leave out those a preset
// does not set.
bool valuesDiffer (const juce::AudioProcessorValueTreeState& tree, const PresetValues& a, const PresetValues& b,
                   const std::function<bool (size_t)>& which)
{
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (! which (i))
            continue;
        const auto& range = tree.getParameter (ids::all[i])->getNormalisableRange();
        // The tolerance is a hundred-thousandth of the range, which absorbs rounding from the
        // normalised form and from text. For a range of 0 to 200 it is 0.002. Written as a negated
        // "within tolerance", the test also counts a NaN as a difference.
        if (! (std::abs (a[i] - b[i]) <= 1.0e-5f * (range.end - range.start)))
            return true;
    }
    return false;
}

// The inverse of presetLeavesAlone, in the shape that the filter arguments of setParameters and
// valuesDiffer take.
bool presetSets (size_t index)
{
    return ! presetLeavesAlone (index);
}

// Lays each entry's few settings over a full set of defaults. "Triode Warmth" names only Drive and
// Match, so everything else in it is at its default. No file is assigned to these presets.
std::vector<Preset> factoryPresets (const juce::AudioProcessorValueTreeState& tree)
{
    std::vector<Preset> bank;
    const auto defaults = defaultValues (tree);
    for (const auto& entry : factoryEntries())
    {
        Preset preset;
        preset.name = entry.name;
        preset.description = entry.description;
        preset.values = defaults;
        for (const auto& [id, value] : entry.settings)
            preset.values[(size_t) parameterIndex (id)] = value;
        bank.push_back (std::move (preset));
    }
    return bank;
}

// Writes every parameter, including those that applying a preset leaves alone, in the parameter's
// own units. The display name goes in unaltered, and the XML writer escapes characters such as "&"
// in it.
juce::String presetFileText (const juce::String& name, const PresetValues& values)
{
    juce::XmlElement root (kRootTag);
    root.setAttribute ("name", name);
    root.setAttribute ("product", kProductName);
    root.setAttribute ("version", kVersion);
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = root.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", ids::all[i]);
        parameter->setAttribute ("value", numberText (values[i]));
    }
    return root.toString();
}

// Parses into a local preset and assigns it to the output only at the end, so after a failure the
// caller's preset is unchanged.
juce::Result readPresetText (const juce::String& text, const juce::AudioProcessorValueTreeState& tree, Preset& out)
{
    if (text.trim().isEmpty())
        return failure ("the file is empty");

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr)
        return failure ("not a preset: not an XML document");
    // The foreign tag is cut to 40 characters to keep the message short whatever the document
    // contains.
    if (xml->getTagName() != kRootTag)
        return failure ("not a VX Vuruvidad preset (its document is <" + xml->getTagName().substring (0, 40) + ">)");
    const auto name = xml->getStringAttribute ("name");
    // Only the test ignores surrounding blanks; the preset keeps the name exactly as the file
    // gives it.
    if (name.trim().isEmpty())
        return failure ("the preset has no name");

    Preset preset;
    preset.name = name;
    // Starting from the defaults gives a parameter that the file does not mention a defined value.
    // If an id appears twice, the later element wins.
    preset.values = defaultValues (tree);
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const int index = parameterIndex (child->getStringAttribute ("id"));
        if (index < 0)
            continue; // a parameter of a later version
        const auto* parameter = tree.getParameter (ids::all[index]);
        // An attribute that yields no number gives the default, and a number outside the range is
        // pulled to its nearest end. One odd value therefore does not cost the user the whole
        // preset.
        preset.values[(size_t) index] = heldInRange (*parameter, parseFiniteNumber (child->getStringAttribute ("value")));
    }
    out = std::move (preset);
    return juce::Result::ok();
}

// Adds the file checks to readPresetText and puts the file's name into the messages. As there, the
// output changes only on success.
juce::Result readPresetFile (const juce::File& file, const juce::AudioProcessorValueTreeState& tree, Preset& out)
{
    const auto shownName = file.getFileName();
    if (file.isDirectory())
        return failure (shownName + " is a folder, not a preset");
    if (! file.existsAsFile())
        return failure ("no preset file " + file.getFullPathName());

    // One open file, read once: another instance may replace the file meanwhile, and then this
    // reads the old one whole.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return failure ("cannot read " + file.getFullPathName());
    juce::MemoryBlock data;
    // Asking for one byte more than the limit tells a file of exactly the allowed size from a
    // larger one, without loading all of a huge file.
    if (in.readIntoMemoryBlock (data, kLargestPresetFile + 1) > (size_t) kLargestPresetFile)
        return failure (shownName + " is too large to be a preset");
    // The raw bytes are checked before they are turned into a string. The cast to int cannot
    // overflow, because the size was limited just above.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        return failure (shownName + ": not a preset (not UTF-8 text)");

    Preset preset;
    const auto result = readPresetText (data.toString(), tree, preset);
    if (result.failed())
        return failure (shownName + ": " + result.getErrorMessage());
    // Renaming and deleting find the preset on disk through this path and not through its name.
    preset.file = file;
    out = std::move (preset);
    return juce::Result::ok();
}

juce::String safeFileName (const juce::String& displayName)
{
    juce::String safe;
    for (auto c : displayName)
    {
        // Covers the control characters, including the range 0x80 to 0x9f, the path separators,
        // and the other characters that Windows forbids in file names.
        const bool unsafe = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)
                         || juce::String ("/\\:*?\"<>|").containsChar (c);
        safe += unsafe ? juce::juce_wchar ('_') : c;
    }
    // No "." or ".." of its own, no hidden file, no trailing dots or blanks (Windows drops them).
    safe = safe.trim().trimCharactersAtStart (".").trimCharactersAtEnd (". ").trim();
    // The cut may fall just after a blank, hence the second trim at the end.
    safe = safe.substring (0, PresetLibrary::kMaxFileNameLength).trimEnd();
    // A name made only of dots and blanks has nothing left by now and gets this stand-by name.
    return safe.isEmpty() ? juce::String ("Preset") : safe;
}

// Only works out the path. The folder may not exist yet; saving creates it when needed.
juce::File PresetLibrary::defaultFolder()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Audio/Presets/Corvane Audio/VX Vuruvidad");
#elif JUCE_LINUX || JUCE_BSD
    // The XDG base directory rules: a relative $XDG_DATA_HOME is invalid and ignored.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An unset variable is not an absolute path either, so it also leads to .local/share in the
    // home folder.
    const auto data = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return data.getChildFile ("Corvane Audio").getChildFile ("VX Vuruvidad").getChildFile ("Presets");
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvane Audio").getChildFile ("VX Vuruvidad").getChildFile ("Presets");
#endif
}

// Reads the folder afresh on each call, without its subfolders. A missing folder gives an empty
// list, and a file that cannot be read as a preset is left out without a message.
std::vector<Preset> PresetLibrary::userPresets (const juce::AudioProcessorValueTreeState& tree) const
{
    std::vector<Preset> presets;
    if (! folder.isDirectory())
        return presets;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + extension, juce::File::findFiles))
    {
        Preset preset;
        if (readPresetFile (entry.getFile(), tree, preset).wasOk())
            presets.push_back (std::move (preset));
    }
    const auto byFileName = [] (const Preset& a, const Preset& b) { return a.file.getFileName() < b.file.getFileName(); };
    // The numbering below follows this order, so the same files receive the same "(user)" names
    // each time.
    std::sort (presets.begin(), presets.end(), byFileName); // the same names, whatever the folder's order

    // A file copied in by hand may carry a factory preset's name: it shows as the user's own,
    // "Drum Crunch (user)", so that a name always means the factory preset, in the menus and
    // wherever presets are picked by name.
    const auto taken = [&presets] (const juce::String& name)
    {
        // Checks the names already handed out in this loop as well, since the presets are renamed
        // in place.
        return isFactoryName (name)
            || std::any_of (presets.begin(), presets.end(), [&name] (const Preset& p) { return p.name.trim().equalsIgnoreCase (name); });
    };
    for (auto& preset : presets)
        if (isFactoryName (preset.name))
        {
            auto shown = preset.name.trim() + " (user)";
            // With two files both named "Air", the first becomes "Air (user)"; the second finds
            // that taken and becomes "Air (user 2)".
            for (int n = 2; taken (shown); ++n)
                shown = preset.name.trim() + " (user " + juce::String (n) + ")";
            // Changes only the copy in memory; the file still holds the factory name.
            preset.name = shown;
        }

    std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b)
    {
        // Natural order puts "Take 2" before "Take 10". Files can share a name, so the file name
        // settles ties and keeps the order the same from call to call.
        const int order = a.name.compareNatural (b.name);
        return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
    });
    return presets;
}

// Returns false if any step fails and then leaves an existing target as it was. The folder must
// already exist; save sees to that.
bool writePresetFile (const juce::File& target, const juce::String& name, const PresetValues& values)
{
    // A hidden file of this save's own beside the target, renamed over it once complete: rename
    // replaces a file in one step, so readers and other writers see the old file or the new, whole.
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || target.isDirectory())
        return false;
    // The temporary file sits in the target's own folder because a rename cannot cross to another
    // volume. The random part keeps two saves of the same preset from writing to one temporary
    // file.
    const auto temp = folder.getChildFile ("." + target.getFileNameWithoutExtension() + "-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".saving");
    // Not File::replaceFileIn: for a target that is not there yet it deletes whatever another
    // writer has just put there and moves after, and a reader meanwhile finds nothing to read.
    std::error_code failed;
    if (writeNewFile (temp, presetFileText (name, values)))
    {
        // The paths are passed explicitly as UTF-8, since Windows would otherwise read the bytes
        // in its own code page and miss names with accents. The error code overload reports a
        // failure without throwing.
        std::filesystem::rename (std::filesystem::u8path (temp.getFullPathName().toRawUTF8()),
                                 std::filesystem::u8path (target.getFullPathName().toRawUTF8()), failed);
        if (! failed)
            return true;
    }
    temp.deleteFile();
    return false;
}

// Checks the name before touching the disk, then creates the folder if it is missing. A user
// preset that already occupies the resulting file is replaced without a question, so asking first
// is up to the caller.
PresetOutcome PresetLibrary::save (const juce::String& name, const PresetValues& values) const
{
    if (name.trim().isEmpty())
        return problem (PresetProblem::noName, {});
    if (isFactoryName (name))
        return problem (PresetProblem::factoryName, {});
    if (! folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed() || ! folder.isDirectory())
            return problem (PresetProblem::cannotCreateFolder, folder);
    }

    const auto target = fileFor (name);
    // The message depends on what is there after the failure: an existing target means it could
    // not be replaced, otherwise the folder is named as the place that refused the write.
    if (! writePresetFile (target, name, values))
        return target.existsAsFile() ? problem (PresetProblem::cannotReplace, target) : problem (PresetProblem::cannotWrite, folder);
    return { PresetProblem::none, target };
}

// Saves under the new name first and deletes the old file afterwards, so a failure at any point
// leaves at least one copy. The values written are those held in the preset passed in, not a fresh
// read of its file.
PresetOutcome PresetLibrary::rename (const Preset& preset, const juce::String& newName) const
{
    if (preset.isFactory())
        return problem (PresetProblem::factoryPreset, {});
    // Limits the deletion below to files directly inside this library's folder.
    if (preset.file.getParentDirectory() != folder)
        return problem (PresetProblem::notInFolder, preset.file);
    auto saved = save (newName, preset.values);
    if (! saved.ok())
        return saved;
    // Two names can lead to the same file, as "A/B" and "A:B" do. The save has then already
    // overwritten it, and deleting the "old" file would destroy the new preset.
    if (saved.file != preset.file && ! preset.file.deleteFile())
        return problem (PresetProblem::oldFileRemains, preset.file);
    return saved;
}

// Applies the same two guards as rename. A file that has already gone counts as deleted, because
// deleteFile reports success for it.
PresetOutcome PresetLibrary::remove (const Preset& preset) const
{
    if (preset.isFactory())
        return problem (PresetProblem::factoryPreset, {});
    if (preset.file.getParentDirectory() != folder)
        return problem (PresetProblem::notInFolder, preset.file);
    if (! preset.file.deleteFile())
        return problem (PresetProblem::cannotDelete, preset.file);
    return { PresetProblem::none, preset.file };
}

// Factory presets come first, in bank order, so their positions do not depend on what the user's
// folder contains.
std::vector<Preset> allPresets (const juce::AudioProcessorValueTreeState& tree, const PresetLibrary& library)
{
    auto presets = factoryPresets (tree);
    for (auto& preset : library.userPresets (tree))
        presets.push_back (std::move (preset));
    return presets;
}

// The match is exact, including case, unlike isFactoryName. User presets are found by the name
// they are shown under, so "Drum Crunch (user)" reaches a file that calls itself "Drum Crunch".
// Where several share a name, the first in the list is returned.
std::optional<Preset> presetNamed (const juce::String& name, const juce::AudioProcessorValueTreeState& tree,
                                   const PresetLibrary& library)
{
    // The factory bank first: a factory name needs no look at the user's folder.
    for (auto& preset : factoryPresets (tree))
        if (preset.name == name)
            return std::move (preset);
    for (auto& preset : library.userPresets (tree))
        if (preset.name == name)
            return std::move (preset);
    return std::nullopt;
}

} // namespace vuruvidad
