/*
 * Builds the plug-in's window from the inside out: a generic vx::Editor with a level meter per
 * band, a HarmonicsEditor around it, and a vx::ScaledEditor around both, which the caller
 * receives.
 */
#include "EditorAssembly.h"

#include "HarmonicsEditor.h"

#include "framework/ScaledEditor.h"

namespace vuruvidad::view
{
juce::AudioProcessorEditor* createEditor (HarmonicsProcessor& processor, juce::File scaleSettings)
{
    if (scaleSettings == juce::File())
        scaleSettings = vx::uiScaleFile();
    // Holds the processor by reference and is copied into the meters' callbacks, which run long
    // after this function returns, so the processor must outlive the window.
    auto levelOf = [&processor] (int band) { return processor.taps.bandLevelDb[(size_t) band].load (std::memory_order_relaxed); };
    auto textFor = [levelOf] (int band) { return [levelOf, band] { return bandLevelText (levelOf (band)); }; };

    // One meter a band, each its band's level from -60 to 0 dB.
    auto bandMeter = [levelOf, textFor] (int band)
    {
        vx::Editor::Meter meter;
        meter.label = ids::bandNames[band];
        meter.source = [levelOf, band] { return levelOf (band); };
        meter.minDb = -60.0f;
        meter.maxDb = 0.0f;
        meter.text = textFor (band);
        return meter;
    };
    // The constructor takes band 0's meter; bands 1 and 2 are added below, which keeps the meters
    // in band order.
    auto* generic = new vx::Editor (processor, processor.parameters,
                                    { "!bypass", "drive", "low>lowbyp", "mid>midbyp", "high>highbyp", "match", "mix" },
                                    "Vuruvidad", bandMeter (0));
    generic->addMiniToggle (ids::low, ids::lowsolo, "S");
    generic->addMiniToggle (ids::mid, ids::midsolo, "S");
    generic->addMiniToggle (ids::high, ids::highsolo, "S");
    for (int band : { 1, 2 })
        generic->addMeter (bandMeter (band));

    return new vx::ScaledEditor (processor, new HarmonicsEditor (processor, generic), std::move (scaleSettings));
}
} // namespace vuruvidad::view
