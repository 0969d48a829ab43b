#include "RenderJob.h"

#include "PresetSearch.h"
#include "plugin/state/NumberText.h"
#include "plugin/Processor.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>

namespace vuruvidad::render
{
namespace
{
// A number as a host's text box takes it, its unit after it or not: "4.3k" or "4 kHz" for a
// frequency, "12 dB", "80 %".
std::optional<double> numberInUnit (const juce::String& text, const juce::String& unit)
{
    if (unit == "Hz")
        return parseFrequency (text);
    const auto trimmed = text.trim();
    return parseFiniteNumber (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit) ? trimmed.dropLastCharacters (unit.length()) : trimmed);
}

// A parameter by its ID or its name, in any case and spacing ("lowmix", "LOWMIX", "Low Mix").
juce::RangedAudioParameter* findParameter (HarmonicsProcessor& p, const juce::String& typed)
{
    if (auto* exact = p.parameters.getParameter (typed))
        return exact;
    const auto wanted = typed.removeCharacters (" \t").toLowerCase();
    for (auto* id : ids::all)
    {
        auto* param = p.parameters.getParameter (id);
        if (wanted == juce::String (id) || wanted == param->getName (100).removeCharacters (" ").toLowerCase())
            return param;
    }
    return nullptr;
}

// "did you mean 'lowmix'?" for a near miss of an ID or a name.
std::string nearestParameter (HarmonicsProcessor& p, const juce::String& typed)
{
    const auto wanted = typed.removeCharacters (" \t");
    juce::String best;
    int bestDistance = 4; // farther than three edits is no near miss
    for (auto* id : ids::all)
        for (const auto& candidate : { juce::String (id), p.parameters.getParameter (id)->getName (100).removeCharacters (" ") })
            if (const int d = editDistance (wanted, candidate); d < bestDistance)
            {
                bestDistance = d;
                best = id;
            }
    return best.isEmpty() ? std::string() : "; did you mean '" + best.toStdString() + "'?";
}
} // namespace

// Sets one parameter from text in its own units, or a choice by name or index.
std::optional<std::string> applySetting (HarmonicsProcessor& p, const juce::String& typedId, const juce::String& text)
{
    auto* param = findParameter (p, typedId);
    if (param == nullptr)
        return "unknown parameter '" + typedId.toStdString() + "'" + nearestParameter (p, typedId) + " (--list shows them all)";
    const auto id = param->paramID;

    const auto& range = param->getNormalisableRange();
    float value = 0.0f;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // By name ("Tape"), or by index as the host stores it ("2").
        const auto t = text.trim();
        int index = choice->choices.indexOf (t, true);
        if (index < 0 && t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() < 4 && t.getIntValue() < choice->choices.size())
            index = t.getIntValue();
        if (index < 0)
            return "'" + text.toStdString() + "' is not a choice of " + id.toStdString() + " ("
                 + choice->choices.joinIntoString (", ").toStdString() + ")";
        value = (float) index;
    }
    else
    {
        const auto unit = param->getLabel();
        const auto number = numberInUnit (text, unit);
        if (! number)
            return "'" + text.toStdString() + "' is not a number for " + id.toStdString()
                 + (unit.isNotEmpty() ? " (in " + unit.toStdString() + ")" : std::string());
        if (*number < range.start || *number > range.end)
            return "value " + text.toStdString() + " for " + id.toStdString() + " is outside "
                 + juce::String (range.start).toStdString() + " to " + juce::String (range.end).toStdString();
        value = (float) *number;
    }
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    return std::nullopt;
}

namespace
{
juce::File resolved (const juce::File& f)
{
    char buffer[PATH_MAX];
    if (::realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::File (juce::String::fromUTF8 (buffer));
    // Not there yet: its folder may still be reached through a link.
    const auto parent = f.getParentDirectory();
    return parent == f ? f : resolved (parent).getChildFile (f.getFileName());
}

std::string shown (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved (a) == resolved (b);
}

std::optional<std::string> Settings::applyTo (HarmonicsProcessor& processor) const
{
    const vuruvidad::UndoHistory::ScopedIgnore notAnEdit (processor.history); // settings, not steps to undo
    if (session && ! processor.loadState (session->getData(), (int) session->getSize()))
        return "the session is not a VX Vuruvidad session";
    if (preset)
        processor.presets.apply (*preset);
    for (const auto& [id, text] : changes)
        if (auto problem = applySetting (processor, id, text))
            return problem;
    // As in a host, what the changes imply (the type link) takes effect at the next block: an
    // empty one settles it before anything is saved or rendered.
    juce::AudioBuffer<float> none (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (none, midi);
    return std::nullopt;
}

namespace
{
// A host's transport playing from the song's start in 4/4 at one tempo; the block at input frame
// `pos` stands `pos` frames into the song.
class SongTransport final : public juce::AudioPlayHead
{
public:
    SongTransport (double sampleRate, double tempo) : rate (sampleRate), bpm (tempo) {}
    void at (int64_t frame) noexcept { position = frame; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        const double quarters = (double) position / rate * bpm / 60.0;
        info.setPpqPosition (quarters);
        info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
        info.setBarCount ((int64_t) (quarters / 4.0));
        return info;
    }

private:
    double rate, bpm;
    int64_t position = 0;
};
} // namespace

FileResult renderFile (const FileJob& job, const Settings& settings, const std::function<void (int64_t)>& advanced)
{
    const auto started = std::chrono::steady_clock::now();
    FileResult r;
    r.input = job.input;
    r.output = job.output;
    auto fail = [&r] (std::string message) { r.error = std::move (message); return r; };

    const auto inputName = job.input.getFileName().toStdString();
    if (! job.input.existsAsFile())
        return fail ("cannot read " + shown (job.input) + ": " + (job.input.isDirectory() ? "it is a folder" : "no such file"));
    if (! job.input.hasReadAccess())
        return fail ("cannot read " + shown (job.input) + ": permission denied");
    if (job.input.getSize() == 0)
        return fail (inputName + " is empty");

    SoundFileReader reader;
    if (auto problem = reader.open (shown (job.input), inputName))
        return fail (*problem);
    const int channels = reader.channels();
    if (channels < 1 || channels > 2)
        return fail (inputName + " has " + std::to_string (channels) + " channels; VX Vuruvidad takes mono or stereo");
    const int rate = reader.sampleRate();
    if (rate < 8000 || rate > 768000)
        return fail (inputName + " has a sample rate of " + std::to_string (rate) + " Hz; VX Vuruvidad runs from 8 to 768 kHz");

    if (job.bits && ! job.type.holds (*job.bits))
        return fail (job.type.isLossy() ? "--bits does not apply to " + job.type.name + ", a lossy format"
                                        : job.type.name + " cannot store " + describe (*job.bits) + " samples");
    const auto width = job.bits ? *job.bits : job.type.widthFor (reader.width());
    r.channels = channels;
    r.sampleRate = rate;
    r.format = (width == SampleWidth::none ? std::string() : describe (width) + " ") + job.type.name;

    HarmonicsProcessor processor;
    // As a host's transport plays from bar 1, so that tempo-synced LFOs render as in a song.
    SongTransport song (rate, job.bpm.value_or (120.0));
    if (job.bpm)
        processor.setPlayHead (&song);
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    if (auto problem = settings.applyTo (processor))
        return fail (*problem);

    // As a host does: the rate and block size are known to the processor before it is prepared.
    processor.setRateAndBufferSizeDetails (rate, job.blockSize);
    processor.prepareToPlay (rate, job.blockSize);
    r.latency = processor.getLatencySamples();
    const int64_t skip = job.trim ? r.latency : 0;

    // With a snapshot wanted, the editor is open while the audio runs, so its graph sees it.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (job.snapshot != juce::File())
        editor.reset (processor.createEditor());

    // The output streams into a temporary file beside OUT, renamed only once complete; the
    // temporary file goes with any failure.
    juce::TemporaryFile temp (job.output);
    SoundFileWriter writer;
    if (auto problem = writer.open (shown (temp.getFile()), job.type, width, channels, rate, reader.lengthInFrames()))
        return fail ("cannot write " + shown (job.output) + ": " + *problem);

    const int block = job.blockSize;
    std::vector<float> interleaved ((size_t) (block * channels));
    juce::AudioBuffer<float> audio (channels, block);
    juce::MidiBuffer midi;
    int64_t inputEnd = -1; // known once the reader runs dry
    int64_t outputFrames = 0;

    // The input followed by `skip` frames of silence flushes the tail the latency holds back.
    for (int64_t pos = 0; inputEnd < 0 || pos < inputEnd + skip; pos += block)
    {
        std::fill (interleaved.begin(), interleaved.end(), 0.0f);
        int n = block;
        if (inputEnd < 0)
        {
            const auto got = (int) reader.read (interleaved.data(), block);
            if (got < block)
                inputEnd = pos + got;
        }
        if (inputEnd >= 0)
            n = (int) std::min<int64_t> (block, std::max<int64_t> (inputEnd + skip - pos, 0));
        if (n == 0)
            break;

        audio.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                audio.setSample (c, i, interleaved[(size_t) (i * channels + c)]);
        // Inf and NaN in the input: counted (the plug-in silences them), said afterwards.
        const int inputHere = inputEnd < 0 ? n : (int) std::clamp<int64_t> (inputEnd - pos, 0, n);
        for (int i = 0; i < inputHere; ++i)
            for (int c = 0; c < channels; ++c)
                if (! std::isfinite (interleaved[(size_t) (i * channels + c)]))
                {
                    if (r.firstNonFinite < 0)
                        r.firstNonFinite = pos + i;
                    ++r.nonFiniteFrames;
                    break;
                }
        for (int c = 0; c < channels; ++c)
            r.peakIn = std::max (r.peakIn, audio.getMagnitude (c, 0, n));
        song.at (pos);
        processor.processBlock (audio, midi);

        // Output frame pos + i belongs at output index pos + i - skip.
        const int first = (int) std::clamp<int64_t> (skip - pos, 0, n);
        const int last = inputEnd < 0 ? n : (int) std::clamp<int64_t> (inputEnd + skip - pos, 0, n);
        if (last > first)
        {
            for (int c = 0; c < channels; ++c)
            {
                r.peakOut = std::max (r.peakOut, audio.getMagnitude (c, first, last - first));
                for (int i = first; i < last; ++i)
                    interleaved[(size_t) ((i - first) * channels + c)] = audio.getSample (c, i);
            }
            if (! writer.write (interleaved.data(), last - first))
                return fail ("cannot write " + shown (job.output) + ": " + writer.error());
            outputFrames += last - first;
        }
        if (advanced)
            advanced (n);
    }
    if (outputFrames == 0)
        return fail (inputName + " contains no audio");
    if (r.nonFiniteFrames >= outputFrames)
        return fail (inputName + " holds no audio to render: every sample is Inf or NaN");
    if (! writer.close())
        return fail ("cannot write " + shown (job.output) + ": " + writer.error());
    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + shown (job.output) + ": the finished file could not take its name");

    r.frames = outputFrames;
    // A file cut short, or a read that stopped early, is rendered as far as it goes, and said.
    r.promisedFrames = reader.promisedFrames() > 0 ? std::max (reader.promisedFrames(), reader.lengthInFrames()) : 0;
    r.clippedSamples = writer.clippedSamples();
    for (size_t b = 0; b < r.addedHarmonicsDb.size(); ++b)
        r.addedHarmonicsDb[b] = processor.taps.bandLevelDb[b].load();

    if (editor != nullptr)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // the meters and the graph settle
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        juce::TemporaryFile picture (job.snapshot);
        juce::PNGImageFormat png;
        bool saved = false;
        if (juce::FileOutputStream stream (picture.getFile()); stream.openedOk())
            saved = png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
        if (! saved || ! picture.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + shown (job.snapshot));
    }
    r.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return r;
}
} // namespace vuruvidad::render
