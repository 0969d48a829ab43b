#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/EngineSettings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <optional>

// Parameter IDs: keys of the parameter tree, of saved sessions and of every editor binding.
// The strings are stored in users' sessions and never change.
namespace vuruvidad::ids
{
// The parameter tree's type: the root tag of every session.
inline constexpr const char* tree = "VXHarmonics";

inline constexpr const char* drive = "drive";
inline constexpr const char* low = "low";
inline constexpr const char* mid = "mid";
inline constexpr const char* high = "high";
// The one generator type of sessions saved before each band had its own; read only when such a
// session loads, to give all three bands its type.
inline constexpr const char* mode = "mode";
inline constexpr const char* bypass = "bypass";
// A band's on switch ("Low On": "Active" or "Off"). The stored IDs say "byp" because the first
// release called the switch a band bypass.
inline constexpr const char* lowbyp = "lowbyp";
inline constexpr const char* lowmode = "lowmode";
inline constexpr const char* lowsolo = "lowsolo";
inline constexpr const char* midbyp = "midbyp";
inline constexpr const char* midmode = "midmode";
inline constexpr const char* midsolo = "midsolo";
inline constexpr const char* highbyp = "highbyp";
inline constexpr const char* highmode = "highmode";
inline constexpr const char* highsolo = "highsolo";
inline constexpr const char* modelink = "modelink";
inline constexpr const char* match = "match";
inline constexpr const char* mix = "mix";
// Added after the first release, after "mix" in host order.
inline constexpr const char* lowsplit = "lowsplit";
inline constexpr const char* highsplit = "highsplit";
inline constexpr const char* delta = "delta";
// Added after "delta": what each band shapes of the stereo image.
inline constexpr const char* lowstereo = "lowstereo";
inline constexpr const char* midstereo = "midstereo";
inline constexpr const char* highstereo = "highstereo";
// Added after "highstereo": how many times the bands are oversampled.
inline constexpr const char* oversampling = "oversampling";
// Added after "oversampling": each band's output level, its own dry/wet, and how its drive
// follows its envelope.
inline constexpr const char* lowlevel = "lowlevel";
inline constexpr const char* midlevel = "midlevel";
inline constexpr const char* highlevel = "highlevel";
inline constexpr const char* lowmix = "lowmix";
inline constexpr const char* midmix = "midmix";
inline constexpr const char* highmix = "highmix";
inline constexpr const char* lowdynamics = "lowdynamics";
inline constexpr const char* middynamics = "middynamics";
inline constexpr const char* highdynamics = "highdynamics";

// Added after the band controls: modulation. Two LFOs, the envelope follower, and eight slots.
inline constexpr const char* lfo1shape = "lfo1shape";
inline constexpr const char* lfo1rate = "lfo1rate";
inline constexpr const char* lfo1sync = "lfo1sync";
inline constexpr const char* lfo1phase = "lfo1phase";
inline constexpr const char* lfo2shape = "lfo2shape";
inline constexpr const char* lfo2rate = "lfo2rate";
inline constexpr const char* lfo2sync = "lfo2sync";
inline constexpr const char* lfo2phase = "lfo2phase";
inline constexpr const char* envsource = "envsource";
inline constexpr const char* envattack = "envattack";
inline constexpr const char* envrelease = "envrelease";
inline constexpr const char* envgain = "envgain";
inline constexpr int numLfos = 2;
inline constexpr const char* lfoShape[numLfos] = { lfo1shape, lfo2shape };
inline constexpr const char* lfoRate[numLfos] = { lfo1rate, lfo2rate };
inline constexpr const char* lfoSync[numLfos] = { lfo1sync, lfo2sync };
inline constexpr const char* lfoPhase[numLfos] = { lfo1phase, lfo2phase };
inline constexpr int numSlots = 8;
inline constexpr const char* modSource[numSlots] = { "mod1source", "mod2source", "mod3source", "mod4source",
                                                     "mod5source", "mod6source", "mod7source", "mod8source" };
inline constexpr const char* modTarget[numSlots] = { "mod1target", "mod2target", "mod3target", "mod4target",
                                                     "mod5target", "mod6target", "mod7target", "mod8target" };
inline constexpr const char* modAmount[numSlots] = { "mod1amount", "mod2amount", "mod3amount", "mod4amount",
                                                     "mod5amount", "mod6amount", "mod7amount", "mod8amount" };

inline constexpr int numBands = 3;
// What the bands are called, in parameter names ("Low Mix"), the meters and the graph.
inline constexpr const char* bandNames[numBands] = { "Low", "Mid", "High" };

// Per-band IDs by band index 0 = Low, 1 = Mid, 2 = High.
inline constexpr const char* bandAmount[numBands] = { low, mid, high };
inline constexpr const char* bandSwitch[numBands] = { lowbyp, midbyp, highbyp };
inline constexpr const char* bandType[numBands] = { lowmode, midmode, highmode };
inline constexpr const char* bandSolo[numBands] = { lowsolo, midsolo, highsolo };
inline constexpr const char* bandStereo[numBands] = { lowstereo, midstereo, highstereo };
inline constexpr const char* bandLevel[numBands] = { lowlevel, midlevel, highlevel };
inline constexpr const char* bandMix[numBands] = { lowmix, midmix, highmix };
inline constexpr const char* bandDynamics[numBands] = { lowdynamics, middynamics, highdynamics };

// Host order.
inline constexpr const char* all[] = { drive, low, mid, high, mode, bypass,
                                       lowbyp, lowmode, lowsolo, midbyp, midmode, midsolo,
                                       highbyp, highmode, highsolo, modelink, match, mix,
                                       lowsplit, highsplit, delta, lowstereo, midstereo, highstereo,
                                       oversampling, lowlevel, midlevel, highlevel, lowmix, midmix, highmix,
                                       lowdynamics, middynamics, highdynamics,
                                       lfo1shape, lfo1rate, lfo1sync, lfo1phase, lfo2shape, lfo2rate, lfo2sync, lfo2phase,
                                       envsource, envattack, envrelease, envgain,
                                       "mod1source", "mod1target", "mod1amount", "mod2source", "mod2target", "mod2amount",
                                       "mod3source", "mod3target", "mod3amount", "mod4source", "mod4target", "mod4amount",
                                       "mod5source", "mod5target", "mod5amount", "mod6source", "mod6target", "mod6amount",
                                       "mod7source", "mod7target", "mod7amount", "mod8source", "mod8target", "mod8amount" };
inline constexpr int numParameters = (int) (sizeof (all) / sizeof (all[0]));
} // namespace vuruvidad::ids

// The index of each choice of the choice parameters, as stored in sessions.
namespace vuruvidad::choices
{
enum BandSwitch { bandActive = 0, bandOff = 1 };
enum Bypass { processing = 0, bypassed = 1 };
enum Solo { notSoloed = 0, soloed = 1 };
enum TypeLink { linked = 0, free = 1 };
enum Match { matchOff = 0, matchOn = 1 };
enum Delta { deltaOff = 0, deltaOn = 1 };
// What a band shapes: a StereoMode (EngineSettings.h).
using vuruvidad::leftRight, vuruvidad::midOnly, vuruvidad::sideOnly, vuruvidad::midAndSide;
// Generator types (every band's type and the legacy "mode"): see GeneratorType.

// What hosts, sessions' texts and the editor show of each choice, in the order of its values.
inline constexpr const char* typeNames[] = { "Triode", "Pentode", "Tape" };
inline constexpr const char* stereoNames[] = { "L/R", "Mid", "Side", "M/S" };
static_assert (std::size (stereoNames) == kNumStereoModes);
inline constexpr const char* oversamplingNames[] = { "4x", "8x", "16x" }; // of the host's rate
} // namespace vuruvidad::choices

namespace vuruvidad
{
// The parameters in host order, with their ranges, defaults and labels.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// A split frequency as parameter text: whole hertz ("212", "4000"; hosts add the label "Hz").
juce::String frequencyText (float hz);
// The frequency a user typed, in hertz: "4000", "4 kHz", "4k", "4.3k", "212 Hz", read without
// the locale; nothing when the text is not a frequency.
std::optional<float> parseFrequency (const juce::String& text);

// A choice parameter's raw value as its choice index (0 for anything not finite).
inline int choiceIndex (const std::atomic<float>& raw) noexcept
{
    const float value = raw.load (std::memory_order_relaxed);
    return std::isfinite (value) ? (int) std::lround (value) : 0;
}

inline bool isChosen (const std::atomic<float>& raw, int choice) noexcept { return choiceIndex (raw) == choice; }

// A float parameter as the audio thread reads it: inside the parameter's own range, and its
// default for a value that is not a number (host and session values are untrusted).
class FloatReading
{
public:
    FloatReading() = default;
    FloatReading (juce::AudioProcessorValueTreeState& tree, const char* id);

    float get() const noexcept
    {
        const float value = raw->load (std::memory_order_relaxed);
        return std::isfinite (value) ? std::clamp (value, lowest, highest) : fallback;
    }

private:
    const std::atomic<float>* raw = nullptr;
    float lowest = 0.0f, highest = 0.0f, fallback = 0.0f;
};

// Every parameter the engine reads, looked up once.
struct ParameterReadings
{
    explicit ParameterReadings (juce::AudioProcessorValueTreeState& tree);

    FloatReading drive, mix, lowSplit, highSplit;
    std::array<FloatReading, ids::numBands> amount, level, bandMix, dynamics;
    const std::atomic<float>& bypass;
    const std::atomic<float>& modelink;
    const std::atomic<float>& match;
    const std::atomic<float>& delta;
    const std::atomic<float>& oversampling;
    std::array<const std::atomic<float>*, ids::numBands> bandSwitch, type, solo, stereo;
    std::array<FloatReading, ids::numLfos> lfoRate, lfoPhase;
    std::array<const std::atomic<float>*, ids::numLfos> lfoShape, lfoSync;
    const std::atomic<float>& envSource;
    FloatReading envAttack, envRelease, envGain;
    std::array<const std::atomic<float>*, ids::numSlots> modSource, modTarget;
    std::array<FloatReading, ids::numSlots> modAmount;

    bool isBypassed() const noexcept { return isChosen (bypass, choices::bypassed); }
    bool isMatched() const noexcept { return isChosen (match, choices::matchOn); }
    bool isDelta() const noexcept { return isChosen (delta, choices::deltaOn); }
    bool isBandOff (int band) const noexcept { return isChosen (*bandSwitch[(size_t) band], choices::bandOff); }
    bool isSoloed (int band) const noexcept { return isChosen (*solo[(size_t) band], choices::soloed); }
    int bandType (int band) const noexcept { return choiceIndex (*type[(size_t) band]); }
    int bandStereo (int band) const noexcept { return stereoModeFrom (choiceIndex (*stereo[(size_t) band])); }
    int oversamplingChoice() const noexcept { return std::clamp (choiceIndex (oversampling), 0, 2); }

    // All of them at once, as the engine takes them. Any thread.
    EngineSettings settings() const noexcept;
};
} // namespace vuruvidad
