#include "Processor.h"

// The framework's plug-in wrappers (VST3, LV2, AU, Standalone) create instances through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmonicsProcessor();
}
