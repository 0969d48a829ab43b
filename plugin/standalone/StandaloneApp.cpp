// The Standalone app: JUCE's plug-in window, started the way a command-line program is expected
// to start. --help and --version print and exit without opening a window, an unknown option is
// refused, and with no display to open the app says so on one line and exits non-zero instead of
// crashing while it creates its window.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>
#include <string>

namespace vx::standalone
{

// Starts the usage line and both stderr messages, so it has to match the name the program is
// installed under.
constexpr const char* kProgram = "vx-vuruvidad";

enum class Action { openWindow, printHelp, printVersion, refuse };

// A default-constructed Request is an ordinary start, which is why parseCommandLine() can end with
// an empty return. error is filled only for a refusal and brings its own newline.
struct Request
{
    Action action = Action::openWindow;
    int exitStatus = 0;
    std::string error;
};

// Desktop launchers start the app with no arguments; a session manager may add X11 options
// ("-session", "--sm-client-id"), which GUI programs are expected to let pass.
Request parseCommandLine(const juce::StringArray& arguments)
{
    // Help and version are looked for across the whole line before anything is refused, so
    // "--bogus --help" prints the help and exits 0. If both are given, the earlier one wins.
    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            return { Action::printHelp, 0, {} };
        if (argument == "--version" || argument == "-V")
            return { Action::printVersion, 0, {} };
    }
    // Only words starting with two dashes can be refused; "-session", its value and plain file
    // names pass. The tests go by prefix, so "--display=:1" passes as well as "--display", while a
    // bare "--" is refused with status 2.
    for (const auto& argument : arguments)
        if (argument.startsWith("--") && ! argument.startsWith("--sm-") && ! argument.startsWith("--display"))
            return { Action::refuse, 2,
                     std::string(kProgram) + ": unknown option '" + argument.toStdString() + "' (try --help)\n" };
    return {};
}

std::string versionText()
{
    return std::string(JucePlugin_Name) + " " + JucePlugin_VersionString + "\n";
}

std::string helpText()
{
    return std::string("Usage: ") + kProgram + " [--help | --version]\n\n"
           + JucePlugin_Name + ", three-band harmonic saturation, as an application of its own.\n"
           "It plays the sound card's input through the plug-in to its output. Options > Audio/MIDI\n"
           "Settings chooses the audio system (JACK, which PipeWire also offers, or ALSA), the\n"
           "devices, the sample rate and the buffer size; the choice and the last settings are kept\n"
           "in ~/.config/" + JucePlugin_Name + ".settings.\n\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n\n"
           "To process audio files without a window, use vuruvidad-render.\n";
}

// An empty string counts as an unset variable, because the caller passes an empty default when it
// reads the environment.
std::string noDisplayText(const std::string& display)
{
    return std::string(kProgram) + ": cannot open a display"
           + (display.empty() ? std::string(" (DISPLAY is not set)") : " (DISPLAY=" + display + ")")
           + "; the app needs a graphical session (use vuruvidad-render to process files without one)\n";
}

class App final : public juce::JUCEApplication
{
public:
    // The storage options have to be in place before initialise() asks for the user settings. On
    // Linux they lead to the file that helpText() names, so a change to one needs the same change
    // in the other.
    App()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        settings.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8(JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    // Both early exits return with window still null, so shutdown() and systemRequestedQuit() have
    // to work without one.
    void initialise(const juce::String&) override
    {
        const auto request = parseCommandLine(getCommandLineParameterArray());
        if (request.action != Action::openWindow)
        {
            // Two of the branches are temporaries, so the whole expression yields a temporary
            // string; binding it to a const reference keeps it alive until the block ends.
            const auto& text = request.action == Action::printHelp      ? helpText()
                               : request.action == Action::printVersion ? versionText()
                                                                         : request.error;
            // Text that was asked for goes to stdout, where it can be piped; a refusal goes to
            // stderr.
            std::fputs(text.c_str(), request.exitStatus == 0 ? stdout : stderr);
            std::fflush(nullptr);
            finish(request.exitStatus);
            return;
        }

        // This test must come before the window is constructed, since construction needs a
        // display. Status 1 sets this failure apart from the 2 of a bad option.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fputs(noDisplayText(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).toStdString()).c_str(),
                       stderr);
            std::fflush(nullptr);
            finish(1);
            return;
        }

        // The final false leaves ownership of the settings with this object; the window only
        // borrows the pointer.
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(), false);
        window->setVisible(true);
    }

    void shutdown() override
    {
        // The window goes first: it still uses the borrowed settings while it closes, and whatever
        // it stores then is included in the save that follows.
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open (the audio settings) closes first; ask again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100, [] {
                // The application is looked up again instead of captured, because it may be gone
                // when the delay ends.
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    // quit() only asks the message loop to end, so callers must return straight afterwards;
    // shutdown() still runs.
    void finish(int status)
    {
        setApplicationReturnValue(status);
        quit();
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace vx::standalone

// JUCE's start-up code calls this function by name, so it stays outside the namespace, and it
// takes over the object returned.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new vx::standalone::App(); }
