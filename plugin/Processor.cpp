#include "Processor.h"

#include "plugin/Entry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace vuruvidad;

namespace
{
// True when no sample is NaN or infinite, i.e. no exponent is all ones. Integer steps only, so
// the loop runs in vectors.
bool allFinite (const float* x, int n) noexcept
{
    std::uint32_t overflowed = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        overflowed |= (bits & 0x7f800000u) + 0x00800000u; // carries into the top bit only from an all-ones exponent
    }
    return (overflowed & 0x80000000u) == 0;
}
} // namespace

HarmonicsProcessor::HarmonicsProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, ids::tree, layout()),
      presets (parameters),
      comparison (parameters, presets),
      history (parameters, presets, comparison),
      readings (parameters),
      session (parameters),
      typeLink (parameters)
{
    presets.addListener (this);
    // The band types a preset, A/B or undo sets stand as they are, linked or not.
    presets.onSettingsReplaced = [this] { typeLink.recapture(); };
    startTimer (100);
}

HarmonicsProcessor::~HarmonicsProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    presets.removeListener (this);
}

//==============================================================================
const juce::String HarmonicsProcessor::getName() const { return "VX Vuruvidad"; }
double HarmonicsProcessor::getTailLengthSeconds() const { return 0.0; }
bool HarmonicsProcessor::acceptsMidi() const { return false; }
bool HarmonicsProcessor::producesMidi() const { return false; }
bool HarmonicsProcessor::hasEditor() const { return true; }
// The factory bank is the program list hosts show in their preset menus.
int HarmonicsProcessor::getNumPrograms() { return presets.numPrograms(); }
const juce::String HarmonicsProcessor::getProgramName (int index) { return presets.programName (index); }

int HarmonicsProcessor::getCurrentProgram()
{
    const int pending = pendingProgram.load();
    return pending >= 0 ? pending : presets.currentProgram();
}

// A host's program change is the host's, not a step of the editor's history. JUCE's VST3
// wrapper tells the host at once of values set on the message thread, but queues values set on
// any other thread and hands them over with a later block, where they would overwrite a session
// the host restores in between: there, a program change from another thread is made with the
// next turn of the message loop (and a session restored first cancels it). Other formats take
// it at once (JUCE's LV2 host may replace the instance before the message loop turns).
void HarmonicsProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= presets.numPrograms())
        return;
    if (wrapperType == wrapperType_VST3 && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingProgram.store (index);
        triggerAsyncUpdate();
        return;
    }
    pendingProgram.store (-1);
    if (index == presets.currentProgram() && ! presets.isModified())
        return;
    {
        const vuruvidad::UndoHistory::ScopedIgnore notTheEditors (history);
        presets.selectProgram (index);
    }
    programShown = index;
    // VST3 hosts read every value again.
    updateHostDisplay (ChangeDetails().withProgramChanged (true).withParameterInfoChanged (true));
}

void HarmonicsProcessor::handleAsyncUpdate()
{
    if (const int pending = pendingProgram.load(); pending >= 0)
        setCurrentProgram (pending);
}

// A preset loaded in the editor moves the host's program too (VST3 hosts show it).
void HarmonicsProcessor::loadedPresetChanged()
{
    const int program = presets.currentProgram();
    if (program == programShown)
        return;
    programShown = program;
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void HarmonicsProcessor::changeProgramName (int, const juce::String&) {} // the factory bank keeps its names
void HarmonicsProcessor::releaseResources() {}

juce::AudioProcessorParameter* HarmonicsProcessor::getBypassParameter() const
{
    return parameters.getParameter (ids::bypass);
}

juce::MemoryBlock HarmonicsProcessor::presetState (const vuruvidad::Preset& preset) const
{
    return SessionState::presetState (preset);
}

juce::AudioProcessorEditor* HarmonicsProcessor::createEditor()
{
    return vuruvidad::view::createEditor (*this);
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
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
    taps.currentSampleRate.store (rate);
    maxBlockSize = std::max (samplesPerBlock, kMinBlockSize);
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) maxBlockSize, 2 };

    splitter = engine->makeSplitter();
    splitter->prepare (spec);
    splitter->jumpTo (effectiveSplits());

    const bool bypassed = readings.isBypassed();
    for (int b = 0; b < kNumBands; ++b)
        bands[(size_t) b].prepare (spec, *engine, ! bypassed && ! readings.isBandOff (b));

    harmonicsOversampler = engine->makeOversampler();
    harmonicsOversampler->prepare ({ rate, spec.maximumBlockSize, 1 });
    harmonicsBuffer.setSize (1, maxBlockSize);
    harmonicsBuffer.clear();

    mixGain = readings.mix.get() / 100.0f;
    keepGain = keepTarget();

    setLatencySamples ((int) std::lround (bands[0].getLatencyInSamples()));
}

void HarmonicsProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Hosts prepare before processing; should one not, the audio passes untouched.
    if (splitter == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int nch = std::min (numChannels, 2);

    taps.writeInput (buffer);

    if (n > 0 && nch > 0)
        for (int offset = 0; offset < n; offset += maxBlockSize)
            processSubBlock (buffer, offset, std::min (n - offset, maxBlockSize), nch);

    taps.writeOutputAndPublish (buffer);

    for (int c = 2; c < numChannels; ++c)
        buffer.clear (c, 0, n);
}

void HarmonicsProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch)
{
    const bool bypassed = readings.isBypassed();
    SubBlock block;
    block.length = len;
    block.numChannels = nch;
    block.match = readings.isMatched();
    block.driveDb = readings.drive.get();
    block.mixStart = mixGain;
    block.mixTarget = readings.mix.get() / 100.0f;
    block.keepStart = keepGain;
    block.keepTarget = keepTarget();

    const float* input[2] = { buffer.getReadPointer (0, offset), nch > 1 ? buffer.getReadPointer (1, offset) : nullptr };
    ThreeBandBlock split;
    for (size_t b = 0; b < (size_t) kNumBands; ++b)
        split.channels[b] = { bands[b].channels()[0], bands[b].channels()[1] };
    splitter->setTarget (effectiveSplits());
    splitter->process (input, nch, len, split);

    block.anySolo = ! bypassed && (readings.isSoloed (0) || readings.isSoloed (1) || readings.isSoloed (2));

    for (int c = 0; c < nch; ++c)
        buffer.clear (c, offset, len);

    // With a graph open, the bands add their harmonics straight into its down-sampler's input.
    const bool withHarmonics = taps.graphIsOpen();
    if (withHarmonics)
    {
        harmonicsOversampler->prepareDownOnly (len);
        block.harmonics = harmonicsOversampler->getOversampled (0);
        std::fill_n (block.harmonics.even, 2 * len, 0.0f);
        std::fill_n (block.harmonics.odd, 2 * len, 0.0f);
    }

    const std::array<float*, 2> output { buffer.getWritePointer (0, offset), nch > 1 ? buffer.getWritePointer (1, offset) : nullptr };
    bool finite = true;
    for (int b = 0; b < kNumBands; ++b)
    {
        BandSettings settings;
        settings.amountPercent = readings.amount[(size_t) b].get();
        settings.type = generatorTypeFromIndex (readings.bandType (b));
        settings.active = ! bypassed && ! readings.isBandOff (b);
        settings.soloed = readings.isSoloed (b);
        auto& band = bands[(size_t) b];
        finite = band.process (block, settings, output) && finite;
        taps.setBandLevel (b, band.levelDb());
    }

    mixGain = block.mixTarget;
    keepGain = block.keepTarget;

    for (int c = 0; c < nch; ++c)
        finite = finite && allFinite (buffer.getReadPointer (c, offset), len);

    if (! finite)
    {
        recoverFromNonFinite (buffer, offset, len, nch);
    }
    else if (withHarmonics)
    {
        // Only the down-sampling path runs: the bands' harmonics are already in its input.
        harmonicsOversampler->processDown (harmonicsBuffer.getArrayOfWritePointers(), 1, len);
        taps.writeHarmonics (offset, harmonicsBuffer.getReadPointer (0), len);
    }
}

// A NaN or Inf from the host (or a filter overflow on absurd levels) would otherwise stay in
// the filter and tracker states for good: silence this sub-block and start the chain clean.
void HarmonicsProcessor::recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch)
{
    for (int c = 0; c < nch; ++c)
        buffer.clear (c, offset, len);

    splitter->reset();
    for (int b = 0; b < kNumBands; ++b)
    {
        bands[(size_t) b].reset();
        taps.setBandLevel (b, kSilentLevelDb);
    }
    harmonicsOversampler->reset();
}

vuruvidad::SplitFrequencies HarmonicsProcessor::effectiveSplits() const noexcept
{
    return vuruvidad::effectiveSplits (readings.lowSplit.get(), readings.highSplit.get(),
                                       taps.currentSampleRate.load (std::memory_order_relaxed));
}

// Delta listening keeps none of the unshaped bands, so only what the processing adds is heard;
// bypass wins over it (the dry signal, never silence).
float HarmonicsProcessor::keepTarget() const noexcept
{
    return readings.isDelta() && ! readings.isBypassed() ? 0.0f : 1.0f;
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
    SessionState::PresetNote presetNote;
    SessionState::ComparisonNote comparisonNote;
    const auto before = currentValues (parameters);
    if (! session.load (data, sizeInBytes, presetNote, comparisonNote))
        return false;
    pendingProgram.store (-1); // the session came later than a program change not yet made
    typeLink.recapture();
    presets.reconcile (presetNote);
    if (presetNote.presetOnly)
    {
        // A preset file, as picking the preset: what a preset leaves alone is as it was.
        setParameters (parameters, before, [] (size_t i) { return presetLeavesAlone (i); });
        return true;
    }
    comparison.reconcile (comparisonNote);
    history.clear();
    return true;
}
