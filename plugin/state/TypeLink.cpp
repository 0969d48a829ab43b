/*
 * Compares the band types and the link switch with what the previous block saw and, while linked,
 * copies one band's type to the others. The constructor takes the first snapshot, and resolve()
 * replaces it after each block in which something moved. Bands that resolve() sets are marked in
 * an atomic mask, which tellHost() later empties on another thread.
 */
#include "TypeLink.h"

#include "Presets.h"

#include <algorithm>

namespace vuruvidad
{
TypeLink::TypeLink (juce::AudioProcessorValueTreeState& tree)
    : linkParameter (*tree.getParameter (ids::modelink))
{
    for (size_t b = 0; b < (size_t) ids::numBands; ++b)
        typeParameters[b] = tree.getParameter (ids::bandType[b]);
    seen = now(); // as made: the first block links what changed since
}

TypeLink::Seen TypeLink::now() const noexcept
{
    return { { choiceOf (*typeParameters[0]), choiceOf (*typeParameters[1]), choiceOf (*typeParameters[2]) },
             choiceOf (linkParameter) == choices::linked };
}

void TypeLink::setBandType (int band, int type)
{
    type = std::clamp (type, 0, 2);
    const bool linked = now().linked;
    for (int b = 0; b < ids::numBands; ++b)
    {
        auto& p = *typeParameters[(size_t) b];
        // Bands already on this type are skipped. While linked, the next resolve() finds the three
        // equal and sets nothing.
        if ((linked || b == band) && choiceOf (p) != type)
            p.setValueNotifyingHost (p.convertTo0to1 ((float) type));
    }
}

void TypeLink::tellHost()
{
    // Reading and clearing in one step leaves a bit that resolve() sets meanwhile for the next
    // call.
    const int bands = carried.exchange (0, std::memory_order_relaxed);
    for (int b = 0; b < ids::numBands; ++b)
        if ((bands & (1 << b)) != 0)
            typeParameters[(size_t) b]->sendValueChangedMessageToListeners (typeParameters[(size_t) b]->getValue());
}

void TypeLink::resolve() noexcept
{
    // A session being restored elsewhere wins: the next block starts from what it set.
    if (inWholeSettingsChange())
        return;
    const bool newBaseline = baseline.load (std::memory_order_relaxed) >= 0;
    // Nothing moved since the last block: the common case, and a cheap one.
    if (! newBaseline && linkParameter.getValue() == seenValues[3] && typeParameters[0]->getValue() == seenValues[0]
        && typeParameters[1]->getValue() == seenValues[1] && typeParameters[2]->getValue() == seenValues[2])
        return;
    // The stored types replace the last seen ones, so differences a whole-settings change brought
    // in do not count as a move.
    if (const auto bits = baseline.exchange (-1, std::memory_order_acquire); bits >= 0)
        seen = decode (bits);

    auto current = now();
    if (current.linked)
    {
        int leader = -1;
        for (int b = 0; b < ids::numBands && leader < 0; ++b)
            if (current.types[(size_t) b] != seen.types[(size_t) b])
                leader = b;
        // A type that moved in the same block as the switch goes first; band 0 leads only when
        // none did.
        if (leader < 0 && ! seen.linked)
            leader = 0;
        if (leader >= 0)
        {
            // With types 0, 0, 0 seen and 0, 2, 1 now, band 1 leads: bands 0 and 2 get type 2, and
            // the mask gains 1 and 4.
            const int type = current.types[(size_t) leader];
            for (int b = 0; b < ids::numBands; ++b)
            {
                auto& p = *typeParameters[(size_t) b];
                if (current.types[(size_t) b] != type)
                {
                    p.setValueNotifyingHost (p.convertTo0to1 ((float) type));
                    carried.fetch_or (1 << b, std::memory_order_relaxed);
                }
            }
            current.types = { type, type, type };
        }
    }
    seen = current;
    // Read again after the sets, so the values just written do not look like a change next block.
    seenValues = { typeParameters[0]->getValue(), typeParameters[1]->getValue(), typeParameters[2]->getValue(), linkParameter.getValue() };
}
} // namespace vuruvidad
