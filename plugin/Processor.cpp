#include "Processor.h"

#include "HarmonicsView.h"
#include "NumberText.h"
#include "dsp/ReferenceOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

using namespace vuruvidad;

namespace
{
juce::AudioParameterFloatAttributes withLabel (const char* label)
{
    return juce::AudioParameterFloatAttributes().withLabel (label);
}

// Host or session values are untrusted: a NaN must never reach the maths.
inline float finiteIn (float value, float lowest, float highest, float fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lowest, highest) : fallback;
}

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

inline bool isOn (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed) > 0.5f; }
inline float load (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }

const juce::Identifier kTreeType { "VXHarmonics" };

void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}
} // namespace

HarmonicsProcessor::HarmonicsProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, kTreeType, layout())
{
    raw.drive = parameters.getRawParameterValue (ids::drive);
    raw.mode = parameters.getRawParameterValue (ids::mode);
    raw.bypass = parameters.getRawParameterValue (ids::bypass);
    raw.modelink = parameters.getRawParameterValue (ids::modelink);
    raw.match = parameters.getRawParameterValue (ids::match);
    raw.mix = parameters.getRawParameterValue (ids::mix);
    for (int b = 0; b < kNumBands; ++b)
    {
        raw.amount[(size_t) b] = parameters.getRawParameterValue (ids::bandAmount[b]);
        raw.bandOff[(size_t) b] = parameters.getRawParameterValue (ids::bandOn[b]);
        raw.type[(size_t) b] = parameters.getRawParameterValue (ids::bandType[b]);
        raw.solo[(size_t) b] = parameters.getRawParameterValue (ids::bandSolo[b]);
    }

    for (auto* ring : { &inputRing, &outputRing, &harmonicsRing })
        for (auto& v : *ring)
            v.store (0.0f, std::memory_order_relaxed);
    for (auto& level : bandLevelDb)
        level.store (kSilentLevelDb);

    startTimer (100);
}

HarmonicsProcessor::~HarmonicsProcessor()
{
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout HarmonicsProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;

    auto addFloat = [&params] (const char* id, const char* name, float lo, float hi, float step, float def, const char* label)
    {
        params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> { lo, hi, step, 1.0f },
                                                                 def, withLabel (label)));
    };
    auto addChoice = [&params] (const char* id, const juce::String& name, const juce::StringArray& choices)
    {
        params.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0));
    };

    const juce::StringArray types { "Triode", "Pentode", "Tape" };

    addFloat (ids::drive, "Drive", 0.0f, 24.0f, 0.1f, 0.0f, "dB");
    addFloat (ids::low, "Low", 0.0f, 200.0f, 1.0f, 100.0f, "%");
    addFloat (ids::mid, "Mid", 0.0f, 200.0f, 1.0f, 100.0f, "%");
    addFloat (ids::high, "High", 0.0f, 200.0f, 1.0f, 100.0f, "%");
    addChoice (ids::mode, "Tube (old sessions)", types);
    addChoice (ids::bypass, "Bypass", { "Active", "Bypass" });

    const char* bandNames[kNumBands] = { "Low", "Mid", "High" };
    for (int b = 0; b < kNumBands; ++b)
    {
        const juce::String name (bandNames[b]);
        addChoice (ids::bandOn[b], name + " On", { "Active", "Off" });
        addChoice (ids::bandType[b], name + " Type", types);
        addChoice (ids::bandSolo[b], name + " Solo", { "Off", "Solo" });
    }

    addChoice (ids::modelink, "Type Link", { "Linked", "Free" });
    addChoice (ids::match, "Match", { "Off", "On" });
    addFloat (ids::mix, "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "%");
    return params;
}

//==============================================================================
const juce::String HarmonicsProcessor::getName() const { return "VX Vuruvidad"; }
double HarmonicsProcessor::getTailLengthSeconds() const { return 0.0; }
bool HarmonicsProcessor::acceptsMidi() const { return false; }
bool HarmonicsProcessor::producesMidi() const { return false; }
bool HarmonicsProcessor::hasEditor() const { return true; }
int HarmonicsProcessor::getNumPrograms() { return 1; }
int HarmonicsProcessor::getCurrentProgram() { return 0; }
void HarmonicsProcessor::setCurrentProgram (int) {}
// Hosts list the single program by name; VST3 validators reject an empty one.
const juce::String HarmonicsProcessor::getProgramName (int) { return "Default"; }
void HarmonicsProcessor::changeProgramName (int, const juce::String&) {}
void HarmonicsProcessor::releaseResources() {}

juce::AudioProcessorParameter* HarmonicsProcessor::getBypassParameter() const
{
    return parameters.getParameter (ids::bypass);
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
    currentSampleRate.store (rate);
    maxBlockSize = std::max (samplesPerBlock, kMinBlockSize);

    if (referenceDsp)
        splitter = std::make_unique<ScalarThreeBandSplitter>();
    else
        splitter = std::make_unique<VectorThreeBandSplitter>();
    splitter->prepare (rate);

    auto makeOversampler = [this] (int channels) -> std::unique_ptr<FourTimesOversampler>
    {
        std::unique_ptr<FourTimesOversampler> os;
        if (referenceDsp)
            os = std::make_unique<ReferenceOversampler>();
        else
            os = std::make_unique<Oversampler4x>();
        os->prepare (channels, maxBlockSize);
        os->reset();
        return os;
    };

    for (int b = 0; b < kNumBands; ++b)
    {
        bandOversampler[(size_t) b] = makeOversampler (2);
        bandBuffer[(size_t) b].setSize (2, maxBlockSize);
        bandBuffer[(size_t) b].clear();
    }
    harmonicsOversampler = makeOversampler (1);
    harmonicsBuffer.setSize (1, maxBlockSize);
    harmonicsBuffer.clear();
    if (referenceDsp)
        bandLoop = &runBandLoopScalar;
    else
        bandLoop = &runBandLoop;

    const bool bypassed = isOn (raw.bypass);
    for (int b = 0; b < kNumBands; ++b)
    {
        trackers[(size_t) b].reset();
        driveGain[(size_t) b] = 1.0f;
        soloGain[(size_t) b] = 1.0f;
        bandOnGain[(size_t) b] = (bypassed || isOn (raw.bandOff[(size_t) b])) ? 0.0f : 1.0f;
    }
    mixGain = finiteIn (load (raw.mix), 0.0f, 100.0f, 100.0f) / 100.0f;

    setLatencySamples ((int) std::lround (bandOversampler[0]->getLatencyInSamples()));
}

void HarmonicsProcessor::writeMonoToRing (TapRing& ring, const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();

    // The mono mix runs in vectors into a scratch; only the copy into the ring is per sample.
    for (int done = 0; done < numSamples; done += (int) monoScratch.size())
    {
        const int n = std::min (numSamples - done, (int) monoScratch.size());
        float* mono = monoScratch.data();
        auto finiteOrSilent = [] (float v) { return std::abs (v) <= std::numeric_limits<float>::max() ? v : 0.0f; };
        if (numChannels > 1)
        {
            const float* left = buffer.getReadPointer (0, done);
            const float* right = buffer.getReadPointer (1, done);
            for (int i = 0; i < n; ++i)
                mono[i] = finiteOrSilent (0.5f * left[i] + 0.5f * right[i]);
        }
        else if (numChannels == 1)
        {
            const float* left = buffer.getReadPointer (0, done);
            for (int i = 0; i < n; ++i)
                mono[i] = finiteOrSilent (left[i]);
        }
        else
        {
            std::fill_n (mono, n, 0.0f);
        }

        const int start = (blockStartPos + done) & kRingMask;
        const int beforeWrap = std::min (n, kRingSize - start);
        for (int i = 0; i < beforeWrap; ++i)
            ring[(size_t) (start + i)].store (mono[i], std::memory_order_relaxed);
        for (int i = beforeWrap; i < n; ++i)
            ring[(size_t) (i - beforeWrap)].store (mono[i], std::memory_order_relaxed);
    }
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

    blockStartPos = ringWritePos.load (std::memory_order_relaxed);
    writeMonoToRing (inputRing, buffer, n);

    if (n > 0 && nch > 0)
        for (int offset = 0; offset < n; offset += maxBlockSize)
            processSubBlock (buffer, offset, std::min (n - offset, maxBlockSize), nch);

    writeMonoToRing (outputRing, buffer, n);
    ringWritePos.store ((blockStartPos + std::max (n, 0)) & kRingMask, std::memory_order_release);

    for (int c = 2; c < numChannels; ++c)
        buffer.clear (c, 0, n);
}

void HarmonicsProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int len, int nch)
{
    SubBlockSettings settings {};
    settings.match = isOn (raw.match);
    settings.bypass = isOn (raw.bypass);
    settings.driveDb = finiteIn (load (raw.drive), 0.0f, 24.0f, 0.0f);
    settings.mixTarget = finiteIn (load (raw.mix), 0.0f, 100.0f, 100.0f) / 100.0f;

    const float* input[2] = { buffer.getReadPointer (0, offset), nch > 1 ? buffer.getReadPointer (1, offset) : nullptr };
    float* const* bands[kNumBands] = { bandBuffer[0].getArrayOfWritePointers(), bandBuffer[1].getArrayOfWritePointers(),
                                       bandBuffer[2].getArrayOfWritePointers() };
    splitter->process (input, nch, len, bands);

    settings.anySolo = ! settings.bypass
                    && (isOn (raw.solo[0]) || isOn (raw.solo[1]) || isOn (raw.solo[2]));

    for (int c = 0; c < nch; ++c)
        buffer.clear (c, offset, len);

    // The bands add their harmonics straight into the harmonics path's down-sampler.
    settings.withHarmonics = graphReaders.load (std::memory_order_relaxed) > 0;
    if (settings.withHarmonics)
    {
        harmonicsOversampler->prepareDownOnly (len);
        settings.harmonics = harmonicsOversampler->getOversampled (0);
        std::fill_n (settings.harmonics.even, 2 * len, 0.0f);
        std::fill_n (settings.harmonics.odd, 2 * len, 0.0f);
    }

    bool finite = true;
    for (int b = 0; b < kNumBands; ++b)
        finite = processBand (b, buffer, offset, len, nch, settings) && finite;

    mixGain = settings.mixTarget;

    for (int c = 0; c < nch; ++c)
        finite = finite && allFinite (buffer.getReadPointer (c, offset), len);

    if (! finite)
        recoverFromNonFinite (buffer, offset, len, nch);
    else if (settings.withHarmonics)
        writeHarmonics (offset, len);
}

bool HarmonicsProcessor::processBand (int band, juce::AudioBuffer<float>& buffer, int offset, int len, int nch,
                                      const SubBlockSettings& settings)
{
    const auto b = (size_t) band;
    auto& bandSignal = bandBuffer[b];
    if (buffer.getNumChannels() == 1)
        bandSignal.clear (1, 0, len);

    const float g1 = bandDriveGain (settings.driveDb, finiteIn (load (raw.amount[b]), 0.0f, 200.0f, 100.0f));
    const float typeValue = load (raw.type[b]);
    const int type = std::isfinite (typeValue) ? (int) std::lround (typeValue) : 0;
    const bool active = ! settings.bypass && ! isOn (raw.bandOff[b]);
    const float o1 = active ? 1.0f : 0.0f;

    // Up-sample (both channels, as a stereo band always is), shape, down-sample.
    auto& oversampler = *bandOversampler[b];
    float* const* channels = bandSignal.getArrayOfWritePointers();
    oversampler.processUp (channels, 2, len);

    const int numOversampled = FourTimesOversampler::kFactor * len;
    const float scale = 1.0f / (float) numOversampled;
    BandLoop loop;
    loop.numSamples = numOversampled / 2; // one phase at a time
    loop.rampStride = 2;
    loop.type = generatorTypeFromIndex (type);
    loop.g0 = driveGain[b];
    loop.gStep = (g1 - driveGain[b]) * scale;
    loop.o0 = bandOnGain[b];
    loop.oStep = (o1 - bandOnGain[b]) * scale;
    loop.m0 = mixGain;
    loop.mStep = (settings.mixTarget - mixGain) * scale;
    loop.match = settings.match;
    loop.matchGain = trackers[b].matchGain;
    loop.harmonicsScale = 1.0f / (float) nch;

    BandSums sums;
    for (int c = 0; c < nch; ++c)
    {
        const auto phases = oversampler.getOversampled (c);
        for (int phase = 0; phase < 2; ++phase)
        {
            loop.samples = phase == 0 ? phases.even : phases.odd;
            loop.rampStart = 1 + phase;
            loop.harmonics = ! settings.withHarmonics ? nullptr : (phase == 0 ? settings.harmonics.even : settings.harmonics.odd);
            bandLoop (loop, sums);
        }
    }
    oversampler.processDown (channels, 2, len);
    driveGain[b] = g1;
    bandOnGain[b] = o1;

    auto& tracker = trackers[b];
    tracker.update (sums, numOversampled * nch, len, currentSampleRate.load (std::memory_order_relaxed));
    bandLevelDb[b].store (tracker.levelDb (active), std::memory_order_relaxed);

    const float s1 = ! settings.anySolo ? 1.0f : (isOn (raw.solo[b]) ? 1.0f : 0.0f);
    const float s0 = soloGain[b];
    const float soloStep = (s1 - s0) / (float) len;
    for (int c = 0; c < nch; ++c)
    {
        float* out = buffer.getWritePointer (c, offset);
        const float* in = bandSignal.getReadPointer (c);
        if (soloStep == 0.0f) // the same values as the ramp, without it
            for (int i = 0; i < len; ++i)
                out[i] += s0 * in[i];
        else
            for (int i = 0; i < len; ++i)
                out[i] += (s0 + soloStep * (float) i) * in[i];
    }
    soloGain[b] = s1;

    return std::isfinite (sums.dry) && std::isfinite (sums.shaped) && std::isfinite (sums.added) && tracker.isFinite();
}

void HarmonicsProcessor::writeHarmonics (int offset, int len)
{
    // Only the down-sampling path shapes the result: the bands' harmonics are already in its input.
    harmonicsOversampler->processDown (harmonicsBuffer.getArrayOfWritePointers(), 1, len);

    const float* added = harmonicsBuffer.getReadPointer (0);
    for (int i = 0; i < len; ++i)
        harmonicsRing[(size_t) ((blockStartPos + offset + i) & kRingMask)].store (added[i], std::memory_order_relaxed);
}

// A NaN or Inf from the host (or a filter overflow on absurd levels) would otherwise stay in
// the filter and tracker states for good: silence this sub-block and start the chain clean.
void HarmonicsProcessor::recoverFromNonFinite (juce::AudioBuffer<float>& buffer, int offset, int len, int nch)
{
    for (int c = 0; c < nch; ++c)
        buffer.clear (c, offset, len);

    splitter->reset();
    for (auto& os : bandOversampler)
        os->reset();
    harmonicsOversampler->reset();
    for (size_t b = 0; b < (size_t) kNumBands; ++b)
    {
        trackers[b].reset();
        bandLevelDb[b].store (kSilentLevelDb, std::memory_order_relaxed);
    }
}

//==============================================================================
juce::RangedAudioParameter& HarmonicsProcessor::typeParameter (int band) const
{
    return *parameters.getParameter (ids::bandType[band]);
}

int HarmonicsProcessor::roundedType (int band) const noexcept
{
    const float v = load (raw.type[(size_t) band]);
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

bool HarmonicsProcessor::isLinked() const noexcept
{
    return load (raw.modelink) < 0.5f;
}

void HarmonicsProcessor::setBandMode (int band, int mode)
{
    mode = std::clamp (mode, 0, 2);
    auto setIfDifferent = [this, mode] (int b)
    {
        if (roundedType (b) != mode)
        {
            auto& p = typeParameter (b);
            p.setValueNotifyingHost (p.convertTo0to1 ((float) mode));
        }
    };

    if (isLinked())
    {
        for (int b = 0; b < kNumBands; ++b)
            setIfDifferent (b);
        lastModes = { mode, mode, mode };
    }
    else if (band >= 0 && band < kNumBands)
    {
        setIfDifferent (band);
    }
}

void HarmonicsProcessor::timerCallback()
{
    std::array<int, kNumBands> m { roundedType (0), roundedType (1), roundedType (2) };
    const bool linked = isLinked();

    if (! modesCaptured.load())
    {
        lastModes = m;
        wasLinked = linked;
        modesCaptured.store (true);
        return;
    }

    if (linked)
    {
        // The lowest changed band wins; switching the link on adopts the Low band's type.
        int leader = -1;
        for (int b = 0; b < kNumBands && leader < 0; ++b)
            if (m[(size_t) b] != lastModes[(size_t) b])
                leader = b;
        if (leader < 0 && ! wasLinked)
            leader = 0;

        if (leader >= 0)
        {
            const int mode = m[(size_t) leader];
            setBandMode (leader, mode);
            m = { mode, mode, mode };
        }
    }

    lastModes = m;
    wasLinked = linked;
}

//==============================================================================
void HarmonicsProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void HarmonicsProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadState (data, sizeInBytes);
}

bool HarmonicsProcessor::loadState (const void* data, int sizeInBytes)
{
    // The framework's binary XML form: "VC2!", the text length, the text, a zero byte.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return false;
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0)
        return false;
    const auto* text = static_cast<const char*> (data) + 8;
    const int textLength = std::min (storedLength, sizeInBytes - 8); // a length beyond the data is cut to it
    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return false; // no session this plug-in wrote; not worth guessing at

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, textLength));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kTreeType.toString()))
        return false;

    // Saved as written, the tree keeps its own type even when a session spelled it differently.
    xml->setTagName (kTreeType.toString());
    removeTextElements (*xml); // stray text has no place in a parameter tree

    // Every stored value becomes a finite number inside its parameter's range; a value that is
    // not a number keeps the parameter's current value.
    for (auto* child : xml->getChildIterator())
    {
        auto* param = parameters.getParameter (child->getStringAttribute ("id"));
        if (param == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto& range = param->getNormalisableRange();
        const auto parsed = parseFiniteNumber (child->getStringAttribute ("value"));
        const double value = parsed.has_value() ? std::clamp (*parsed, (double) range.start, (double) range.end)
                                                : (double) param->convertFrom0to1 (param->getValue());
        child->setAttribute ("value", value);
    }

    const bool predatesBandTypes = ! xml->toString().contains (ids::lowmode);

    parameters.replaceState (juce::ValueTree::fromXml (*xml));

    if (predatesBandTypes)
    {
        const float legacyMode = load (raw.mode);
        for (int b = 0; b < kNumBands; ++b)
        {
            auto& p = typeParameter (b);
            p.setValueNotifyingHost (p.convertTo0to1 (legacyMode));
        }
    }

    modesCaptured.store (false);
    return true;
}
