#include "RepaintFallback.h"

namespace vx
{
RepaintFallback::RepaintFallback (juce::Component& c) : owner (c)
{
    startTimerHz (30);
}

RepaintFallback::~RepaintFallback()
{
    listenTo (nullptr);
}

void RepaintFallback::listenTo (juce::ComponentPeer* newPeer)
{
    // A window that was closed took its peer, and its listeners, with it.
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
    peer = newPeer;
    ticksWithoutVBlank = 0;
    standingIn = false;
    if (peer != nullptr)
        peer->addVBlankListener (this);
}

void RepaintFallback::timerCallback()
{
    if (auto* current = owner.getPeer(); current != peer || (peer != nullptr && ! juce::ComponentPeer::isValidPeer (peer)))
        listenTo (current);
    if (peer == nullptr)
        return;
    // Ten frames of a 60 Hz display go by in about five ticks.
    standingIn = ++ticksWithoutVBlank > 5;
    if (standingIn)
        peer->performAnyPendingRepaintsNow();
}
} // namespace vx
