#pragma once

#include "Parameters.h"

#include <array>
#include <atomic>

namespace vuruvidad
{
// Keeps the three band types equal while "modelink" is "Linked": at the start of each block
// resolve() gives every band the type of the lowest band whose type changed since the last one
// (Low's when the link was switched on), whatever order a host delivered them in (an LV2 host
// writes its ports in port order). The host hears of the types it sets as of any change the
// plug-in makes on the audio thread, and tellHost() repeats them from the message thread for hosts
// that take their view of the values only from there (JUCE's VST3 host). The rule and its
// threads: plugin/state/README.md, rule 6.
class TypeLink
{
public:
    explicit TypeLink (juce::AudioProcessorValueTreeState& tree);

    // At the start of a block (the audio thread), or on the one thread of an offline render.
    // Allocates nothing and takes no lock.
    void resolve() noexcept;

    // Sets a band's type (the editor's click); while linked, all three. Message thread.
    void setBandType (int band, int type);

    // Tells the host again of the types resolve() set since the last call. Message thread.
    void tellHost();

    // After a whole-settings change, on its thread: the types stand as they are now, and only
    // what changes after this is linked at the next resolve().
    void takeAsTheyAre() noexcept { baseline.store (encode (now()), std::memory_order_release); }

private:
    struct Seen
    {
        std::array<int, ids::numBands> types {};
        bool linked = true;
    };
    // From the parameters themselves, which hold a whole-settings change's values before the
    // parameter tree's copies are told of them.
    static int choiceOf (const juce::RangedAudioParameter& p) noexcept { return juce::roundToInt (p.convertFrom0to1 (p.getValue())); }
    Seen now() const noexcept;
    static int encode (const Seen& s) noexcept { return s.types[0] | s.types[1] << 2 | s.types[2] << 4 | (s.linked ? 1 << 6 : 0); }
    static Seen decode (int bits) noexcept { return { { bits & 3, (bits >> 2) & 3, (bits >> 4) & 3 }, (bits & 1 << 6) != 0 }; }

    std::array<juce::RangedAudioParameter*, ids::numBands> typeParameters {};
    juce::RangedAudioParameter& linkParameter;

    Seen seen; // what resolve() saw last: the audio thread's
    std::array<float, ids::numBands + 1> seenValues { -1.0f, -1.0f, -1.0f, -1.0f }; // the same, as the parameters hold it
    std::atomic<int> carried { 0 }; // the bands resolve() set, one bit each, for tellHost()
    std::atomic<int> baseline { -1 }; // a new starting point from a whole-settings change, or -1
};
} // namespace vuruvidad
