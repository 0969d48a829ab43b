#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The demo: a drum groove (kick, snare, hats, shaker) under a sustained chord, stereo, at
// 48 kHz, peaking at -6 dBFS. The same every time.
inline constexpr double kDemoRate = 48000.0;
juce::AudioBuffer<float> makeDemoSignal (double seconds);
