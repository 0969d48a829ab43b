#include "Processor.h"

#include <algorithm>
#include <cmath>

using namespace vuruvidad;


HarmonicsProcessor::HarmonicsProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, ids::tree, layout()),
      presets (parameters),
      comparison (parameters, presets),
      history (parameters, presets, comparison),
      programs (presets, history, [this] (ChangeDetails details) { messageThreadWork.post ([this, details] { updateHostDisplay (details); }); }),
      readings (parameters),
      session (parameters),
      typeLink (parameters)
{
    // What a preset, A/B or undo sets stands as it is, linked or not.
    presets.onSettingsReplaced = [this] { typeLink.takeAsTheyAre(); };
    // Known before the first prepare: VST3 hosts read it right after setupProcessing, and hear
    // of a change only later (restart requests are posted, never made inside their calls).
    reportLatency();
    messageThreadWork.startTicking (100, [this] { tick(); });
}

void TeardownGuard::lockForTeardown (bool messageLoopRuns)
{
    if (messageLoopRuns && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsCurrentThread())
        lock.emplace();
}

// Hosts may destroy the plug-in on any thread: no tick, posted notification or timer of the
// parameter tree runs past here.
HarmonicsProcessor::~HarmonicsProcessor()
{
    // A wrapper always runs a message loop; elsewhere (tests, tools) one may or may not.
    const bool messageLoopRuns = wrapperType != wrapperType_Undefined || messageThreadWork.messageLoopSeen();
    messageThreadWork.stop();
    lockForTeardown (messageLoopRuns);
}

//==============================================================================
const juce::String HarmonicsProcessor::getName() const { return "VX Vuruvidad"; }
double HarmonicsProcessor::getTailLengthSeconds() const { return 0.0; }
bool HarmonicsProcessor::acceptsMidi() const { return false; }
bool HarmonicsProcessor::producesMidi() const { return false; }
bool HarmonicsProcessor::hasEditor() const { return true; }
// The factory bank is the program list hosts show in their preset menus.
int HarmonicsProcessor::getNumPrograms() { return programs.count(); }
int HarmonicsProcessor::getCurrentProgram() { return programs.current(); }
void HarmonicsProcessor::setCurrentProgram (int index) { programs.select (index); }

bool HarmonicsProcessor::presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept
{
    constexpr uint32_t pluginLocation = 1; // CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN: the bank inside the plug-in
    const juce::String key (loadKey != nullptr ? loadKey : "");
    if (locationKind != pluginLocation || location != nullptr || key.isEmpty() || ! key.containsOnly ("0123456789") || key.length() > 4)
        return false;
    const int index = key.getIntValue();
    if (index >= programs.count())
        return false;
    programs.select (index);
    return true;
}
const juce::String HarmonicsProcessor::getProgramName (int index) { return programs.name (index); }
void HarmonicsProcessor::changeProgramName (int, const juce::String&) {} // the factory bank keeps its names
void HarmonicsProcessor::releaseResources() {}

juce::AudioProcessorParameter* HarmonicsProcessor::getBypassParameter() const
{
    return parameters.getParameter (ids::bypass);
}

bool HarmonicsProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

//==============================================================================
void HarmonicsProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, readings.settings());
    taps.currentSampleRate.store (engine.sampleRate());
    reportLatency();
}

void HarmonicsProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    typeLink.resolve(); // what the host changed since the last block, before the engine reads it
    engine.process (buffer, readings.settings(), transport());
}

// Where the host's transport stands, for the LFOs that follow it (none known: stopped, 120 bpm).
vuruvidad::modulation::Transport HarmonicsProcessor::transport() const
{
    vuruvidad::modulation::Transport t;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            t.playing = position->getIsPlaying();
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
                t.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
                t.quarterNotes = *ppq;
            else if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
                t.quarterNotes = *seconds * t.bpm / 60.0;
            if (const auto signature = position->getTimeSignature(); signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
            {
                t.numerator = signature->numerator;
                t.denominator = signature->denominator;
            }
        }
    return t;
}

void HarmonicsProcessor::tick()
{
    presets.pollModified();
    typeLink.tellHost();
    reportLatency();
}

// The one place the host is told the latency: that of the factor that plays (after a change of
// factor the audio stays silent until this has run, see OversamplingSwitch). Offline renders and
// tests without a wrapper have nobody to tell and never wait.
void HarmonicsProcessor::reportLatency()
{
    setLatencySamples (engine.latencyOfPlayingOversampling()); // tells the host only of a change
    if (wrapperType != wrapperType_Undefined)
        engine.latencyTold (getLatencySamples());
}

//==============================================================================
void HarmonicsProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    session.save (destData, presets.note(), comparison.note());
}

void HarmonicsProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadState (data, sizeInBytes);
}

bool HarmonicsProcessor::loadState (const void* data, int sizeInBytes)
{
    bool loaded = false;
    // A preset file is one step of the history, as picking the preset is; a session starts a new one.
    history.recordHostChange ([&]
    {
        SessionState::PresetNote presetNote;
        SessionState::ComparisonNote comparisonNote;
        const auto oneAtATime = presets.replacingSettings();
        const ScopedWholeSettingsChange restoring;
        const auto before = currentValues (parameters);
        if (! session.load (data, sizeInBytes, presetNote, comparisonNote))
            return false;
        loaded = true;
        typeLink.takeAsTheyAre();
        presets.reconcile (presetNote);
        if (presetNote.presetOnly)
        {
            // A preset file, as picking the preset: what a preset leaves alone is as it was.
            setParameters (parameters, before, [] (size_t i) { return presetLeavesAlone (i); });
            return true;
        }
        comparison.reconcile (comparisonNote);
        history.clear();
        return false;
    });
    return loaded;
}
