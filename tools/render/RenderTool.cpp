#include "RenderTool.h"

#include "CommandLine.h"
#include "RenderJob.h"
#include "PresetSearch.h"
#include "plugin/Processor.h"

#include <atomic>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <thread>

namespace vuruvidad::render
{
namespace
{
std::string decibels (float gain, const char* unit = " dBFS")
{
    if (! (gain > 0.0f))
        return std::string ("-inf") + unit;
    const auto db = juce::Decibels::gainToDecibels (gain, -300.0f);
    return (db > 0.0f ? "+" : "") + juce::String (db, 1).toStdString() + unit;
}

std::string level (float db)
{
    return std::isfinite (db) ? juce::String (db, 1).toStdString() + " dB" : std::string ("-inf dB");
}

// Summary lines and one progress bar for all files, shared by the render threads.
class Console
{
public:
    Console (std::ostream& o, std::ostream& e, bool progressBar, int64_t totalFrames, int numFiles)
        : out (o), err (e), bar (progressBar), total (std::max<int64_t> (totalFrames, 1)), files (numFiles) {}

    void advance (int64_t frames)
    {
        std::lock_guard lock (mutex);
        done += frames;
        draw (false);
    }

    void fileDone (const std::string& summary, const std::string& problems)
    {
        std::lock_guard lock (mutex);
        clear();
        out << summary << std::flush;
        err << problems << std::flush;
        ++filesDone;
        draw (true);
    }

    void finish()
    {
        std::lock_guard lock (mutex);
        clear();
        bar = false;
    }

private:
    void draw (bool always)
    {
        const int percent = (int) std::min<int64_t> (100, 100 * done / total);
        if (! bar || (percent == shown && ! always))
            return;
        shown = percent;
        const int width = 40, filled = percent * width / 100;
        err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
            << percent << "%  " << filesDone << "/" << files << " files" << std::flush;
        drawn = true;
    }

    void clear()
    {
        if (drawn)
            err << "\r" << std::string (70, ' ') << "\r" << std::flush;
        drawn = false;
    }

    std::mutex mutex;
    std::ostream& out;
    std::ostream& err;
    bool bar;
    const int64_t total;
    const int files;
    int64_t done = 0;
    int filesDone = 0, shown = -1;
    bool drawn = false;
};

std::string summaryLine (const FileResult& r)
{
    std::ostringstream s;
    const char* bands[] = { "low", "mid", "high" };
    s << r.input.getFileName() << " -> " << r.output.getFullPathName() << ": " << r.format << ", " << r.channels << " ch, "
      << r.sampleRate << " Hz, " << r.frames << " samples; latency: " << r.latency << " samples ("
      << juce::String (1000.0 * r.latency / r.sampleRate, 2) << " ms); peak in: " << decibels (r.peakIn)
      << ", peak out: " << decibels (r.peakOut) << "; added harmonics:";
    for (size_t b = 0; b < 3; ++b)
        s << (b == 0 ? " " : ", ") << bands[b] << " " << level (r.addedHarmonicsDb[b]);
    s << "; " << std::fixed << std::setprecision (2) << r.seconds << " s (" << std::setprecision (1) << r.realTimeFactor()
      << "x real time)\n";
    return s.str();
}

std::string clipNote (const FileResult& r)
{
    if (r.clippedSamples == 0)
        return {};
    return "note: " + r.output.getFileName().toStdString() + " clipped: " + std::to_string (r.clippedSamples)
         + " samples above 0 dBFS (peak " + decibels (r.peakOut) + "); lower the drive, turn on match or write 32-bit float\n";
}

std::string shortInputNote (const FileResult& r)
{
    if (r.promisedFrames <= r.frames)
        return {};
    return "warning: " + r.input.getFileName().toStdString() + " is shorter than its header says: read "
         + std::to_string (r.frames) + " of " + std::to_string (r.promisedFrames) + " samples; the output holds the "
         + std::to_string (r.frames) + " read\n";
}

std::string nonFiniteNote (const FileResult& r)
{
    if (r.nonFiniteFrames == 0)
        return {};
    return "warning: " + r.input.getFileName().toStdString() + " holds " + std::to_string (r.nonFiniteFrames)
         + (r.nonFiniteFrames == 1 ? " sample" : " samples") + " that are Inf or NaN, the first at sample "
         + std::to_string (r.firstNonFinite) + " (" + juce::String ((double) r.firstNonFinite / r.sampleRate, 3).toStdString()
         + " s); the output is silent around them\n";
}

juce::var jsonNumber (double value)
{
    return std::isfinite (value) ? juce::var (value) : juce::var(); // JSON has no infinities
}

juce::var toJson (const FileResult& r)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", r.input.getFullPathName());
    o->setProperty ("output", r.output.getFullPathName());
    o->setProperty ("ok", r.ok());
    if (! r.ok())
    {
        o->setProperty ("error", juce::String (r.error));
        return o;
    }
    o->setProperty ("format", juce::String (r.format));
    o->setProperty ("channels", r.channels);
    o->setProperty ("sample_rate", r.sampleRate);
    o->setProperty ("samples", (juce::int64) r.frames);
    o->setProperty ("latency_samples", r.latency);
    o->setProperty ("latency_ms", 1000.0 * r.latency / r.sampleRate);
    o->setProperty ("peak_in_dbfs", jsonNumber (std::log10 ((double) r.peakIn) * 20.0));
    o->setProperty ("peak_out_dbfs", jsonNumber (std::log10 ((double) r.peakOut) * 20.0));
    o->setProperty ("clipped_samples", (juce::int64) r.clippedSamples);
    if (r.promisedFrames > r.frames)
        o->setProperty ("promised_samples", (juce::int64) r.promisedFrames);
    auto* harmonics = new juce::DynamicObject();
    const char* bands[] = { "low", "mid", "high" };
    for (size_t b = 0; b < 3; ++b)
        harmonics->setProperty (bands[b], jsonNumber (r.addedHarmonicsDb[b]));
    o->setProperty ("added_harmonics_db", harmonics);
    o->setProperty ("seconds", r.seconds);
    o->setProperty ("real_time_factor", r.realTimeFactor());
    return o;
}

void listParameters (std::ostream& out)
{
    HarmonicsProcessor processor;
    out << std::left << std::setw (14) << "ID" << std::setw (21) << "NAME" << std::setw (34) << "RANGE OR CHOICES"
        << std::setw (9) << "DEFAULT" << "UNIT\n";
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto& range = param->getNormalisableRange();
        const float def = param->convertFrom0to1 (param->getDefaultValue());
        juce::String values, defaultText;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            values = choice->choices.joinIntoString (" | ");
            defaultText = choice->choices[(int) def];
        }
        else
        {
            values = juce::String (range.start) + " to " + juce::String (range.end);
            if (range.interval > 0.0f)
                values << " in steps of " << juce::String (range.interval);
            else if (range.start > 0.0f && std::abs (range.convertTo0to1 (std::sqrt (range.start * range.end)) - 0.5f) < 1.0e-4f)
                values << ", in octaves"; // the geometric middle halfway across
            defaultText = juce::String (def);
        }
        out << std::setw (14) << param->getParameterID() << std::setw (21) << param->getName (100);
        if (values.length() >= 34) // a long list of choices, its default named after it
            out << values << "  (default " << defaultText << ")\n";
        else
            out << std::setw (34) << values << std::setw (9) << defaultText << param->getLabel() << "\n";
    }
}

void listPresets (std::ostream& out)
{
    HarmonicsProcessor processor;
    out << "Factory presets:\n";
    // The descriptions in a column two spaces clear of the longest name.
    int nameWidth = 0;
    for (const auto& preset : processor.presets.factoryBank())
        nameWidth = std::max (nameWidth, preset.name.length() + 2);
    for (const auto& preset : processor.presets.factoryBank())
        out << "  " << std::left << std::setw (nameWidth) << preset.name << preset.description << "\n";
    const auto& library = processor.presets.library();
    out << "User presets in " << library.getFolder().getFullPathName() << ":\n";
    const auto user = library.userPresets (processor.parameters);
    if (user.empty())
        out << "  (none)\n";
    for (const auto& preset : user)
        out << "  " << preset.name.replaceCharacters ("\r\n\t", "   ") << "  (" << preset.file.getFileName() << ")\n";
}

// Output names in DIR: the input's name with the chosen extension; never an input's path,
// never the same name for two inputs.
std::vector<juce::File> batchOutputs (const Options& o)
{
    std::vector<juce::File> outputs;
    auto taken = [&] (const juce::File& f)
    {
        for (const auto& in : o.inputs)
            if (isSameFile (in, f))
                return true;
        return std::find (outputs.begin(), outputs.end(), f) != outputs.end();
    };
    for (const auto& in : o.inputs)
    {
        const auto extension = o.format ? juce::String (*o.format) : in.getFileExtension().substring (1);
        const auto stem = in.getFileNameWithoutExtension();
        auto candidate = o.outputFolder.getChildFile (stem + "." + extension);
        for (int n = 1; taken (candidate); ++n)
            candidate = o.outputFolder.getChildFile (stem + "-vuruvidad" + (n > 1 ? "-" + juce::String (n) : juce::String()) + "." + extension);
        outputs.push_back (candidate);
    }
    return outputs;
}

bool writeAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (! target.getParentDirectory().isDirectory() || target.isDirectory())
        return false;
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    auto fail = [&err] (const std::string& message)
    {
        err << "vuruvidad-render: " << message << "\n";
        return 1;
    };

    if (args.empty())
    {
        err << usage << "\n";
        return 2;
    }
    const auto parsed = parseArguments (args);
    if (auto* problem = std::get_if<UsageError> (&parsed))
    {
        err << "vuruvidad-render: " << problem->message << "\n" << usage << "\n";
        return 2;
    }
    const auto& o = std::get<Options> (parsed);
    if (o.help)
    {
        out << usage << "\n";
        return 0;
    }
    if (o.list)
    {
        listParameters (out);
        return 0;
    }
    if (o.listPresets)
    {
        listPresets (out);
        return 0;
    }

    // Where each input goes, checked before any audio runs.
    std::vector<FileJob> jobs;
    std::vector<FileResult> results (o.inputs.size());
    auto addJob = [&] (const juce::File& input, const juce::File& output)
    {
        FileJob job;
        job.input = input;
        job.output = output;
        job.bits = o.bits;
        job.blockSize = o.blockSize;
        job.bpm = o.bpm;
        job.trim = o.trim;
        job.snapshot = o.snapshot;
        jobs.push_back (job);
    };
    if (o.isBatch())
    {
        if (! o.outputFolder.isDirectory() && ! o.outputFolder.createDirectory().wasOk())
            return fail ("cannot make the folder " + o.outputFolder.getFullPathName().toStdString());
        if (! o.outputFolder.hasWriteAccess())
            return fail ("cannot write to " + o.outputFolder.getFullPathName().toStdString());
        const auto outputs = batchOutputs (o);
        for (size_t i = 0; i < o.inputs.size(); ++i)
            addJob (o.inputs[i], outputs[i]);
    }
    else if (! o.inputs.empty()) // none when only a preset is stored
    {
        const auto& in = o.inputs[0];
        if (! in.exists())
            return fail ("cannot read " + in.getFullPathName().toStdString() + ": no such file");
        if (isSameFile (in, o.output))
            return fail ("OUT must differ from IN");
        if (o.output.isDirectory())
            return fail (o.output.getFullPathName().toStdString() + " is a folder");
        if (! o.output.getParentDirectory().isDirectory() || ! o.output.getParentDirectory().hasWriteAccess())
            return fail ("cannot write to " + o.output.getParentDirectory().getFullPathName().toStdString());
        addJob (in, o.output);
    }
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = jobs[i];
        const auto type = fileTypeForExtension (job.output.getFileExtension().toStdString());
        if (! type)
            results[i].error = "cannot tell the format of " + job.output.getFileName().toStdString()
                             + " from its extension (" + supportedExtensions() + ")";
        else
            job.type = *type;
    }

    // The settings, checked once; each render then applies them to a processor of its own.
    Settings settings;
    settings.changes = o.settings;
    {
        HarmonicsProcessor probe;
        if (o.stateIn != juce::File())
        {
            juce::MemoryBlock session;
            if (! o.stateIn.existsAsFile() || ! o.stateIn.loadFileAsData (session))
                return fail ("cannot read " + o.stateIn.getFullPathName().toStdString());
            if (! probe.loadState (session.getData(), (int) session.getSize()))
                return fail (o.stateIn.getFileName().toStdString() + " is not a VX Vuruvidad session");
            settings.session = std::move (session);
        }
        if (o.preset)
        {
            auto search = findPreset (*o.preset, probe.parameters, probe.presets.library());
            if (! search.found())
                return fail (search.message (*o.preset).toStdString()
                             + (search.problem == PresetSearch::Problem::noSuchName ? " (see --list-presets)" : ""));
            settings.preset = std::move (search.preset);
        }
        // A bad --set is a malformed command line: exit status 2, as for any other.
        {
            HarmonicsProcessor check;
            for (const auto& [id, text] : settings.changes)
                if (auto problem = applySetting (check, id, text))
                {
                    err << "vuruvidad-render: " << *problem << "\n" << usage << "\n";
                    return 2;
                }
        }
        if (auto problem = settings.applyTo (probe))
            return fail (*problem);
        if (o.presetOut != juce::File())
        {
            const auto name = o.presetOut.getFileNameWithoutExtension();
            // As in the editor: a user preset named like a factory one, in any case, would be
            // listed twice and never found by name.
            if (vuruvidad::isFactoryName (name))
                return fail ("\"" + name.toStdString() + "\" is a factory preset's name; choose another for your preset");
            if (! writePresetFile (o.presetOut, name, currentValues (probe.parameters)))
                return fail ("cannot write " + o.presetOut.getFullPathName().toStdString());
            if (jobs.empty())
            {
                out << "wrote the preset \"" << name << "\" to " << o.presetOut.getFullPathName() << "\n";
                return 0;
            }
        }
        if (o.stateOut != juce::File())
        {
            juce::MemoryBlock session;
            probe.getStateInformation (session);
            if (! writeAtomically (o.stateOut, session))
                return fail ("cannot write " + o.stateOut.getFullPathName().toStdString());
        }
    }

    int64_t totalFrames = 0;
    for (const auto& job : jobs)
    {
        SoundFileReader reader;
        totalFrames += reader.open (job.input.getFullPathName().toStdString(), {}) ? 1 : reader.lengthInFrames();
    }
    Console console (out, err, showProgress && ! o.json, totalFrames, (int) jobs.size());

    auto renderOne = [&] (size_t i)
    {
        if (results[i].error.empty())
            results[i] = renderFile (jobs[i], settings, [&console] (int64_t frames) { console.advance (frames); });
        results[i].input = jobs[i].input;
        results[i].output = jobs[i].output;
        const auto& r = results[i];
        if (! r.ok())
            console.fileDone ({}, "vuruvidad-render: " + r.error + "\n");
        else
            console.fileDone (o.json ? std::string() : summaryLine (r), shortInputNote (r) + nonFiniteNote (r) + clipNote (r));
    };

    if (o.snapshot != juce::File())
    {
        renderOne (0); // the editor lives on this, the message thread
    }
    else
    {
        const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
        const size_t workers = std::min<size_t> ((size_t) (o.jobs > 0 ? o.jobs : cores), jobs.size());
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w)
            threads.emplace_back ([&]
            {
                for (size_t i = next++; i < jobs.size(); i = next++)
                    renderOne (i);
            });
        for (auto& t : threads)
            t.join();
    }
    console.finish();

    const auto failed = std::count_if (results.begin(), results.end(), [] (const auto& r) { return ! r.ok(); });
    if (o.json)
    {
        juce::Array<juce::var> list;
        for (const auto& r : results)
            list.add (toJson (r));
        out << juce::JSON::toString (juce::var (list)) << "\n";
    }
    if (failed > 0 && jobs.size() > 1)
        err << "vuruvidad-render: " << failed << " of " << jobs.size() << " files failed\n";
    return failed > 0 ? 1 : 0;
}
} // namespace vuruvidad::render
