/*
 * Keeps the band types level by comparing them with what the previous tick saw. apply() picks a
 * leading band and hands its type to setBandType(), which writes the parameters; lastModes and
 * wasLinked carry the comparison from one call to the next.
 */
#include "TypeLink.h"

#include <algorithm>

namespace vuruvidad
{
TypeLink::TypeLink (juce::AudioProcessorValueTreeState& tree)
    : modelink (*tree.getRawParameterValue (ids::modelink))
{
    for (size_t b = 0; b < (size_t) ids::numBands; ++b)
    {
        typeParameters[b] = tree.getParameter (ids::bandType[b]);
        types[b] = tree.getRawParameterValue (ids::bandType[b]);
    }
}

void TypeLink::setBandType (int band, int type)
{
    type = std::clamp (type, 0, 2);
    auto setIfDifferent = [this, type] (int b)
    {
        // Bands already at the type are skipped, so the host is not notified of a change that did
        // not happen.
        if (bandType (b) != type)
        {
            auto& p = *typeParameters[(size_t) b];
            p.setValueNotifyingHost (p.convertTo0to1 ((float) type));
        }
    };

    if (isLinked())
    {
        for (int b = 0; b < ids::numBands; ++b)
            setIfDifferent (b);
        // Recorded here so the next apply() does not take these writes for a new change, which
        // could outrank a later edit to a higher band.
        lastModes = { type, type, type };
    }
    else if (band >= 0 && band < ids::numBands)
    {
        setIfDifferent (band);
    }
}

void TypeLink::apply()
{
    std::array<int, ids::numBands> m { bandType (0), bandType (1), bandType (2) };
    const bool linked = isLinked();

    if (! modesCaptured.load())
    {
        // The first tick only records: linked bands that differ, say 0, 2, 1, stay so until one
        // changes.
        lastModes = m;
        wasLinked = linked;
        modesCaptured.store (true);
        return;
    }

    if (linked)
    {
        // The lowest changed band wins; switching the link on adopts the Low band's type.
        int leader = -1;
        for (int b = 0; b < ids::numBands && leader < 0; ++b)
            if (m[(size_t) b] != lastModes[(size_t) b])
                leader = b;
        // With types 0, 2, 1 unchanged since the last tick, switching the link on makes all three
        // 0.
        if (leader < 0 && ! wasLinked)
            leader = 0;

        if (leader >= 0)
        {
            const int type = m[(size_t) leader];
            setBandType (leader, type);
            m = { type, type, type };
        }
    }

    lastModes = m;
    wasLinked = linked;
}
} // namespace vuruvidad
