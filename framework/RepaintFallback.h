#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{
// JUCE 7 on Windows hands a window's repaints to the screen only when the display's
// vertical-blank thread (DXGI) signals. Where that signal never comes (Wine on a virtual
// display, some remote sessions) a window shows its first paint and then nothing new until it
// is uncovered, while clicks still take effect. This listens for the signal on the window that
// `owner` is in and, while it stays away, hands the window's pending repaints over itself at
// about 30 frames a second. Message thread only.
class RepaintFallback : private juce::ComponentPeer::VBlankListener,
                        private juce::Timer
{
public:
    explicit RepaintFallback (juce::Component& owner);
    ~RepaintFallback() override;

    // True while no vertical blank has come for a few ticks and this paints in its place.
    bool isStandingIn() const noexcept { return standingIn; }

private:
    void onVBlank() override { ticksWithoutVBlank = 0; }
    void timerCallback() override;
    void listenTo (juce::ComponentPeer* newPeer);

    juce::Component& owner;
    juce::ComponentPeer* peer = nullptr;
    int ticksWithoutVBlank = 0;
    bool standingIn = false;
};
} // namespace vx
