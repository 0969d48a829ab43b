#include "PresetSearch.h"

#include <algorithm>
#include <vector>

namespace vuruvidad
{
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    std::vector<int> row ((size_t) y.length() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = (int) j;
    for (int i = 1; i <= x.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= y.length(); ++j)
        {
            const int above = row[(size_t) j];
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row.back();
}

juce::String PresetSearch::message (const juce::String& asked) const
{
    if (problem == Problem::unreadableFile)
        return reason;
    if (problem != Problem::noSuchName)
        return {};
    juce::String text = "no preset named \"" + asked + "\"";
    for (int i = 0; i < nearNames.size(); ++i)
        text << (i == 0 ? "; did you mean \"" : ", \"") << nearNames[i] << "\"";
    if (! nearNames.isEmpty())
        text << "?";
    return text;
}

PresetSearch findPreset (const juce::String& nameOrFile, const juce::AudioProcessorValueTreeState& tree,
                         const PresetLibrary& library)
{
    PresetSearch search;
    if (auto named = presetNamed (nameOrFile, tree, library))
    {
        search.preset = std::move (*named);
        return search;
    }
    if (nameOrFile.endsWithIgnoreCase (PresetLibrary::extension) || nameOrFile.containsChar ('/'))
    {
        const auto read = readPresetFile (juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile), tree, search.preset);
        if (read.failed())
        {
            search.problem = PresetSearch::Problem::unreadableFile;
            search.reason = read.getErrorMessage();
        }
        return search;
    }

    // Typed by hand: the case need not match, and a near miss names what was probably meant.
    const auto everyPreset = allPresets (tree, library);
    for (const auto& preset : everyPreset)
        if (preset.name.equalsIgnoreCase (nameOrFile))
        {
            search.preset = preset;
            return search;
        }

    const auto wanted = nameOrFile.trim();
    std::vector<std::pair<int, juce::String>> near;
    for (const auto& preset : everyPreset)
    {
        const int distance = editDistance (wanted, preset.name);
        const bool close = distance <= std::max (2, preset.name.length() / 3)
                        || (wanted.length() >= 3 && preset.name.containsIgnoreCase (wanted));
        if (close)
            near.emplace_back (distance, preset.name);
    }
    std::stable_sort (near.begin(), near.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    search.problem = PresetSearch::Problem::noSuchName;
    for (size_t i = 0; i < std::min<size_t> (near.size(), 3); ++i)
        search.nearNames.add (near[i].second);
    return search;
}
} // namespace vuruvidad
