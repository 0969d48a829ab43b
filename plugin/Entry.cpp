#include "plugin/Processor.h"
#include "plugin/editor/EditorAssembly.h"

// The framework's plug-in wrappers (VST3, LV2, AU, Standalone) create instances through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmonicsProcessor();
}

// The processor's window is made in plugin/editor/, so the processor knows nothing of it.
juce::AudioProcessorEditor* HarmonicsProcessor::createEditor()
{
    return vuruvidad::view::createEditor (*this);
}
