#include "plugin/Entry.h"

#include "plugin/Processor.h"
#include "plugin/editor/HarmonicsEditor.h"

#include "framework/ScaledEditor.h"

// The framework's plug-in wrappers (VST3, LV2, AU, Standalone) create instances through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmonicsProcessor();
}

// The processor's window is made here, with the plug-in, so the processor knows nothing of it.
juce::AudioProcessorEditor* HarmonicsProcessor::createEditor()
{
    return vuruvidad::view::createEditor (*this);
}

namespace vuruvidad::view
{
juce::AudioProcessorEditor* createEditor (HarmonicsProcessor& processor, juce::File scaleSettings)
{
    if (scaleSettings == juce::File())
        scaleSettings = vx::uiScaleFile();
    auto levelOf = [&processor] (int band) { return processor.bandLevelDb[(size_t) band].load (std::memory_order_relaxed); };
    auto textFor = [levelOf] (int band) { return [levelOf, band] { return bandLevelText (levelOf (band)); }; };

    auto* generic = new vx::Editor (processor, processor.parameters,
                                    { "!bypass", "drive", "low>lowbyp", "mid>midbyp", "high>highbyp", "match", "mix" },
                                    "Vuruvidad", ids::bandNames[0], [levelOf] { return lowMeterValue (levelOf (0)); }, 60.0f, textFor (0));
    generic->meterFillsUp = true;
    generic->addMiniToggle (ids::low, ids::lowsolo, "S");
    generic->addMiniToggle (ids::mid, ids::midsolo, "S");
    generic->addMiniToggle (ids::high, ids::highsolo, "S");

    for (int band : { 1, 2 })
    {
        vx::Editor::Meter meter;
        meter.label = ids::bandNames[band];
        meter.source = [levelOf, band] { return levelOf (band); };
        meter.minDb = -60.0f;
        meter.maxDb = 0.0f;
        meter.text = textFor (band);
        generic->meters.push_back (std::move (meter));
        generic->setSize (generic->getWidth() + vx::Editor::kMeterSlot, generic->getHeight());
        generic->resized();
    }

    return new vx::ScaledEditor (processor, new HarmonicsEditor (processor, generic), std::move (scaleSettings));
}
} // namespace vuruvidad::view
