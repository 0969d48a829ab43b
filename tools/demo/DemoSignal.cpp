// Writes a short musical test signal: a drum groove (kick, snare, hats, shaker) under a sustained chord.
#include "DemoSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vuruvidad-demo-signal OUT.wav [seconds]\n";
        return 2;
    }
    const double seconds = argc > 2 ? juce::jlimit (1.0, 60.0, juce::String (argv[2]).getDoubleValue()) : 8.0;
    const int length = (int) (seconds * kDemoRate);
    const auto audio = makeDemoSignal (seconds);

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream->openedOk() ? wav.createWriterFor (stream.get(), kDemoRate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "vuruvidad-demo-signal: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    std::cout << "wrote " << file.getFullPathName() << " (" << seconds << " s of drums, hats and a chord)\n";
    return 0;
}
