#include "RenderTool.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    // A file-size limit then fails a write like a full disk, instead of killing the process
    // before it can remove its partial output.
    std::signal (SIGXFSZ, SIG_IGN);
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the editor snapshot needs the message thread
    const std::vector<std::string> args (argv + 1, argv + argc);
    return vuruvidad::render::run (args, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
