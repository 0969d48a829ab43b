#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the editor snapshot needs the message thread
    const std::vector<std::string> args (argv + 1, argv + argc);
    return vuruvidad::render::run (args, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
