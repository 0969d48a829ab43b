#include "CommandLine.h"

namespace vuruvidad::render
{
const char* const usage =
    "usage: vuruvidad-render IN OUT [OPTIONS]\n"
    "       vuruvidad-render --out-dir DIR [--format EXT] [--jobs N] IN... [OPTIONS]\n"
    "       vuruvidad-render --list | --list-presets\n"
    "       vuruvidad-render [--state SESSION.bin] [--preset NAME|FILE] [--set ID=VALUE ...] --save-preset FILE\n"
    "options: --set ID=VALUE ... --state SESSION.bin --save-state SESSION.bin --preset NAME|FILE\n"
    "         --save-preset FILE.vxpreset --bits 16|24|32f --block N --bpm TEMPO --no-trim --json\n"
    "         --snapshot EDITOR.png (one input only)";

juce::File fileArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

namespace
{
std::optional<int> wholeNumber (const std::string& text, int lowest, int highest)
{
    const juce::String t (text);
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 6)
        return std::nullopt;
    const int n = t.getIntValue();
    if (n < lowest || n > highest)
        return std::nullopt;
    return n;
}
} // namespace

std::variant<Options, UsageError> parseArguments (const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::string> positional;
    static const std::vector<std::string> withValue { "--set", "--state", "--save-state", "--block", "--snapshot",
                                                      "--out-dir", "--format", "--jobs", "--bits", "--preset", "--save-preset", "--bpm" };
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")      { o.help = true; return o; }
        if (a == "--no-trim")                { o.trim = false; continue; }
        if (a == "--json")                   { o.json = true; continue; }
        if (a == "--list")                   { o.list = true; continue; }
        if (a == "--list-presets")           { o.listPresets = true; continue; }
        if (std::find (withValue.begin(), withValue.end(), a) == withValue.end())
        {
            if (a.rfind ("--", 0) == 0 && a.size() > 2)
                return UsageError { "unknown option " + a };
            positional.push_back (a);
            continue;
        }

        if (i + 1 >= args.size())
            return UsageError { a + " needs a value" };
        const std::string v = args[++i];
        if (a == "--set")
        {
            const auto eq = v.find ('=');
            if (eq == std::string::npos || eq == 0)
                return UsageError { "--set takes ID=VALUE, got '" + v + "'" };
            o.settings.emplace_back (juce::String (v.substr (0, eq)), juce::String (v.substr (eq + 1)));
        }
        else if (a == "--block")
        {
            const auto n = wholeNumber (v, 1, 65536);
            if (! n)
                return UsageError { "--block takes a whole number from 1 to 65536, got '" + v + "'" };
            o.blockSize = *n;
        }
        else if (a == "--bpm")
        {
            // A decimal point or comma; the tempo hosts offer.
            const auto t = juce::String (v).replaceCharacter (',', '.');
            const double bpm = t.getDoubleValue();
            if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.') || bpm < 20.0 || bpm > 999.0)
                return UsageError { "--bpm takes a tempo from 20 to 999 beats a minute, got '" + v + "'" };
            o.bpm = bpm;
        }
        else if (a == "--jobs")
        {
            const auto n = wholeNumber (v, 1, 1024);
            if (! n)
                return UsageError { "--jobs takes a whole number from 1 to 1024, got '" + v + "'" };
            o.jobs = *n;
        }
        else if (a == "--bits")
        {
            o.bits = parseBits (v);
            if (! o.bits)
                return UsageError { "--bits takes 16, 24 or 32f, got '" + v + "'" };
        }
        else if (a == "--format")
        {
            if (! fileTypeForExtension (v))
                return UsageError { "--format takes one of " + supportedExtensions() + ", got '" + v + "'" };
            o.format = v[0] == '.' ? v.substr (1) : v;
        }
        else if (a == "--preset")
        {
            if (juce::String (v).trim().isEmpty())
                return UsageError { "--preset takes a preset's name or a .vxpreset file" };
            o.preset = juce::String::fromUTF8 (v.c_str());
        }
        else if (a == "--save-preset") o.presetOut = fileArgument (v);
        else if (a == "--state")      o.stateIn = fileArgument (v);
        else if (a == "--save-state") o.stateOut = fileArgument (v);
        else if (a == "--snapshot")   o.snapshot = fileArgument (v);
        else                          o.outputFolder = fileArgument (v);
    }

    if (o.list || o.listPresets)
        return o;
    // Storing a preset needs no audio.
    if (o.presetOut != juce::File() && positional.empty() && ! o.isBatch())
        return o;
    if (o.isBatch())
    {
        if (positional.empty())
            return UsageError { "--out-dir needs at least one input file" };
        if (o.snapshot != juce::File())
            return UsageError { "--snapshot takes one input, without --out-dir" };
        for (const auto& p : positional)
            o.inputs.push_back (fileArgument (p));
        return o;
    }
    if (o.format)
        return UsageError { "--format goes with --out-dir; otherwise OUT's extension sets the format" };
    if (positional.size() != 2)
        return UsageError { "expected IN and OUT (or --out-dir DIR and the inputs)" };
    o.inputs.push_back (fileArgument (positional[0]));
    o.output = fileArgument (positional[1]);
    return o;
}
} // namespace vuruvidad::render
