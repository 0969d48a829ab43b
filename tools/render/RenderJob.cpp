#include "RenderJob.h"

#include "plugin/NumberText.h"
#include "plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>
#include <variant>

namespace vuruvidad::render
{
const char* const usage =
    "usage: vuruvidad-render IN.wav OUT.wav [--set ID=VALUE ...] [--state SESSION.bin] [--save-state SESSION.bin]\n"
    "                        [--block N] [--no-trim] [--snapshot EDITOR.png]";

namespace
{
struct Options
{
    juce::File input, output, stateIn, stateOut, snapshot;
    std::vector<std::pair<juce::String, juce::String>> settings;
    int blockSize = 512;
    bool trim = true;
};

struct Failure
{
    std::string message;
};

juce::File fileArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

std::variant<Options, Failure> parseArguments (const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto value = [&] () -> std::optional<std::string>
        {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };

        if (a == "--no-trim")
        {
            o.trim = false;
        }
        else if (a == "--set" || a == "--state" || a == "--save-state" || a == "--block" || a == "--snapshot")
        {
            const auto v = value();
            if (! v)
                return Failure { a + " needs a value" };
            if (a == "--set")
            {
                const auto eq = v->find ('=');
                if (eq == std::string::npos || eq == 0)
                    return Failure { "--set takes ID=VALUE, got '" + *v + "'" };
                o.settings.emplace_back (juce::String (v->substr (0, eq)), juce::String (v->substr (eq + 1)));
            }
            else if (a == "--block")
            {
                const juce::String text (*v);
                if (! text.containsOnly ("0123456789") || text.length() > 6 || text.getIntValue() < 1 || text.getIntValue() > 65536)
                    return Failure { "--block takes a whole number from 1 to 65536, got '" + *v + "'" };
                o.blockSize = text.getIntValue();
            }
            else if (a == "--state")      o.stateIn = fileArgument (*v);
            else if (a == "--save-state") o.stateOut = fileArgument (*v);
            else                          o.snapshot = fileArgument (*v);
        }
        else if (a.rfind ("--", 0) == 0 && a.size() > 2)
        {
            return Failure { "unknown option " + a };
        }
        else
        {
            positional.push_back (a);
        }
    }

    if (positional.size() != 2)
        return Failure { "expected IN.wav and OUT.wav" };
    o.input = fileArgument (positional[0]);
    o.output = fileArgument (positional[1]);
    return o;
}

// Sets one parameter from text in its own units, or by choice name.
std::optional<std::string> applySetting (HarmonicsProcessor& p, const juce::String& id, const juce::String& text)
{
    auto* param = p.parameters.getParameter (id);
    if (param == nullptr)
        return "unknown parameter '" + id.toStdString() + "'";

    const auto& range = param->getNormalisableRange();
    float value = 0.0f;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // By name ("Tape"), or by index as the host stores it ("2").
        int index = choice->choices.indexOf (text.trim(), true);
        if (index < 0 && text.trim().containsOnly ("0123456789") && text.trim().isNotEmpty()
            && text.trim().length() < 4 && text.trim().getIntValue() < choice->choices.size())
            index = text.trim().getIntValue();
        if (index < 0)
            return "'" + text.toStdString() + "' is not a choice of " + id.toStdString() + " ("
                 + choice->choices.joinIntoString (", ").toStdString() + ")";
        value = (float) index;
    }
    else
    {
        const auto number = parseFiniteNumber (text);
        if (! number)
            return "'" + text.toStdString() + "' is not a number for " + id.toStdString();
        const double parsed = *number;
        if (parsed < range.start || parsed > range.end)
            return "value " + text.toStdString() + " for " + id.toStdString() + " is outside "
                 + juce::String (range.start).toStdString() + " to " + juce::String (range.end).toStdString();
        value = (float) parsed;
    }
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    return std::nullopt;
}

juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain, -200.0f), 1) + " dBFS" : juce::String ("-inf dBFS");
}

// Writes through a temporary file beside the target, so a failed run never leaves half a file.
bool writeAtomically (const juce::File& target, const std::function<bool (const juce::File&)>& write)
{
    juce::TemporaryFile temp (target);
    return write (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
}

class Progress
{
public:
    Progress (std::ostream& stream, bool enabled, juce::int64 totalSamples)
        : err (stream), on (enabled && totalSamples > 10 * 48000), total (totalSamples) {}

    void update (juce::int64 done)
    {
        if (! on)
            return;
        const int percent = (int) (100 * done / std::max<juce::int64> (total, 1));
        if (percent == shown)
            return;
        shown = percent;
        const int width = 40, filled = percent * width / 100;
        err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (on)
            err << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

private:
    std::ostream& err;
    bool on;
    juce::int64 total;
    int shown = -1;
};
} // namespace

int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    auto fail = [&err] (const std::string& message)
    {
        err << "vuruvidad-render: " << message << "\n";
        return 1;
    };

    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        (args.empty() ? err : out) << usage << "\n";
        return args.empty() ? 2 : 0;
    }

    const auto parsed = parseArguments (args);
    if (auto* failure = std::get_if<Failure> (&parsed))
    {
        err << "vuruvidad-render: " << failure->message << "\n" << usage << "\n";
        return 2;
    }
    const auto& o = std::get<Options> (parsed);

    if (! o.input.existsAsFile())
        return fail ("cannot read " + o.input.getFullPathName().toStdString() + ": no such file");
    if (o.output == o.input)
        return fail ("OUT must differ from IN");
    if (! o.output.getParentDirectory().isDirectory() || ! o.output.getParentDirectory().hasWriteAccess())
        return fail ("cannot write to " + o.output.getParentDirectory().getFullPathName().toStdString());
    if (o.output.isDirectory())
        return fail (o.output.getFullPathName().toStdString() + " is a folder");

    juce::WavAudioFormat wav;
    auto inStream = std::make_unique<juce::FileInputStream> (o.input);
    if (! inStream->openedOk())
        return fail ("cannot read " + o.input.getFullPathName().toStdString());
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inStream.release(), true));
    if (reader == nullptr)
        return fail (o.input.getFileName().toStdString() + " is not a WAV file");
    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        return fail (o.input.getFileName().toStdString() + " has " + std::to_string (channels)
                     + " channels; VX Vuruvidad takes mono or stereo");
    const double rate = reader->sampleRate;
    if (! (rate >= 8000.0 && rate <= 768000.0))
        return fail (o.input.getFileName().toStdString() + " has an unsupported sample rate");
    const auto length = reader->lengthInSamples;

    HarmonicsProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    if (o.stateIn != juce::File())
    {
        juce::MemoryBlock session;
        if (! o.stateIn.loadFileAsData (session))
            return fail ("cannot read " + o.stateIn.getFullPathName().toStdString());
        if (! processor.loadState (session.getData(), (int) session.getSize()))
            return fail (o.stateIn.getFileName().toStdString() + " is not a VX Vuruvidad session");
    }

    // As in a running host: the type link has seen the session before the settings change.
    processor.timerCallback();
    for (const auto& [id, text] : o.settings)
        if (auto problem = applySetting (processor, id, text))
            return fail (*problem);
    processor.timerCallback();

    // As a host does: the rate and block size are known to the processor before it is prepared.
    processor.setRateAndBufferSizeDetails (rate, o.blockSize);
    processor.prepareToPlay (rate, o.blockSize);

    // With a snapshot wanted, the editor is open while the audio runs, so its graph sees it.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (o.snapshot != juce::File())
        editor.reset (processor.createEditor());

    const int latency = processor.getLatencySamples();
    const juce::int64 skip = o.trim ? latency : 0;

    // The output streams into a temporary file beside OUT, renamed only once complete.
    juce::TemporaryFile temp (o.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->openedOk())
            writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write " + o.output.getFullPathName().toStdString());
        stream.release(); // the writer owns it now
    }

    juce::AudioBuffer<float> block (channels, o.blockSize);
    juce::MidiBuffer midi;
    float peakIn = 0.0f, peakOut = 0.0f;
    bool written = true;
    Progress progress (err, showProgress, length + skip);

    // The input followed by `skip` samples of silence flushes the tail the latency holds back.
    for (juce::int64 pos = 0; pos < length + skip; pos += o.blockSize)
    {
        const int n = (int) std::min<juce::int64> (o.blockSize, length + skip - pos);
        block.setSize (channels, n, false, false, true);
        block.clear();
        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, length - pos);
        if (fromFile > 0)
        {
            reader->read (&block, 0, fromFile, pos, true, channels > 1);
            for (int c = 0; c < channels; ++c)
                peakIn = std::max (peakIn, block.getMagnitude (c, 0, fromFile));
        }
        processor.processBlock (block, midi);

        // Output sample pos + i belongs at output index pos + i - skip; keep [0, length).
        const int first = (int) juce::jlimit<juce::int64> (0, n, skip - pos);
        const int last = (int) juce::jlimit<juce::int64> (0, n, length + skip - pos);
        if (last > first)
        {
            for (int c = 0; c < channels; ++c)
                peakOut = std::max (peakOut, block.getMagnitude (c, first, last - first));
            written = written && writer->writeFromAudioSampleBuffer (block, first, last - first);
        }
        progress.update (pos + n);
    }
    progress.finish();
    writer.reset(); // completes the header
    if (! written || ! temp.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + o.output.getFullPathName().toStdString());

    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock session;
        processor.getStateInformation (session);
        if (! writeAtomically (o.stateOut, [&session] (const juce::File& f) { return f.replaceWithData (session.getData(), session.getSize()); }))
            return fail ("cannot write " + o.stateOut.getFullPathName().toStdString());
    }

    if (editor != nullptr)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // the meters and the graph settle
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        juce::PNGImageFormat png;
        const bool saved = writeAtomically (o.snapshot, [&] (const juce::File& f)
        {
            juce::FileOutputStream stream (f);
            return stream.openedOk() && png.writeImageToStream (image, stream);
        });
        if (! saved)
            return fail ("cannot write " + o.snapshot.getFullPathName().toStdString());
    }

    const char* bandNames[] = { "low", "mid", "high" };
    out << "rendered " << o.output.getFileName() << ": " << length << " samples, " << channels << " ch, "
        << rate << " Hz, block " << o.blockSize << (o.trim ? ", aligned to the input" : ", raw (not trimmed)") << "\n";
    out << "latency: " << latency << " samples (" << juce::String (1000.0 * latency / rate, 2) << " ms)\n";
    out << "peak in: " << decibels (peakIn) << ", peak out: " << decibels (peakOut) << "\n";
    out << "added harmonics:";
    for (int b = 0; b < 3; ++b)
        out << " " << bandNames[b] << " " << juce::String (processor.bandLevelDb[(size_t) b].load(), 1) << " dB";
    out << "\n";
    return 0;
}
} // namespace vuruvidad::render
