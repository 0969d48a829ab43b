// vuruvidad-vstpresets FOLDER: writes the factory bank as VST3 preset files, one per preset,
// for hosts' preset browsers. Run at build time; the files are installed with the plug-in.
#include "plugin/Processor.h"
#include "plugin/state/Vst3PresetFile.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vuruvidad-vstpresets FOLDER\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    HarmonicsProcessor processor;
    for (const auto& preset : processor.presets.factoryBank())
    {
        const auto state = vuruvidad::SessionState::presetState (preset);
        const auto file = folder.getChildFile (vuruvidad::safeFileName (preset.name) + ".vstpreset");
        const auto bytes = vuruvidad::vst3preset::fileFor (state);
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
