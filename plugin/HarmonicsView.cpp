#include "HarmonicsView.h"

#include "framework/Fonts.h"
#include "framework/Palette.h"

#include <cmath>

namespace vuruvidad::view
{
namespace
{
const double kLogSpan = std::log (20000.0 / 30.0);

// Horizontal position of a frequency as a fraction of the plot width (the points are evenly
// spaced on this axis: point k lies at k / 149).
float frequencyFraction (double f) { return (float) (std::log (f / 30.0) / kLogSpan); }
} // namespace

juce::String bandLevelText (float levelDb)
{
    if (! (levelDb >= -59.5f))
        return "-";
    return juce::String (juce::roundToInt (levelDb)) + " dB";
}

float lowMeterValue (float levelDb)
{
    return juce::jlimit (0.0f, 60.0f, levelDb + 60.0f);
}

//==============================================================================
HarmonicsGraph::HarmonicsGraph (HarmonicsProcessor& p) : processor (p)
{
    for (int n = 0; n < kFftSize; ++n)
        window[(size_t) n] = 0.5f - 0.5f * std::cos ((float) n * 6.2831855f * (1.0f / (float) kFftSize));
    for (int k = 0; k < kPoints; ++k)
    {
        frequencies[(size_t) k] = displayFrequency (k);
        // +3 dB per octave above 1 kHz (and less below) so that music reads roughly flat.
        tiltDb[(size_t) k] = (float) (3.0 * std::log2 (frequencies[(size_t) k] / 1000.0));
    }
    inputSpectrum.fill (-120.0f);
    outputSpectrum.fill (-120.0f);
    harmonicSpectrum.fill (-160.0f);
    fftData.fill (0.0f);
    processor.graphReaders.fetch_add (1);
    startTimer (33);
}

HarmonicsGraph::~HarmonicsGraph()
{
    stopTimer();
    processor.graphReaders.fetch_sub (1);
}

double HarmonicsGraph::displayFrequency (int point)
{
    return 30.0 * std::pow (20000.0 / 30.0, point / (double) (kPoints - 1));
}

HarmonicsGraph::BinSpan HarmonicsGraph::binSpan (int point, double sampleRate)
{
    return binSpanAt (displayFrequency (point), sampleRate);
}

HarmonicsGraph::BinSpan HarmonicsGraph::binSpanAt (double f, double sampleRate)
{
    const double binWidth = sampleRate / kFftSize;
    int lo = (int) std::floor (f / 1.06 / binWidth);
    if (lo < 2)
        lo = 1;
    lo = juce::jmin (lo, kFftSize / 2 - 1);
    const int hi = juce::jlimit (lo, kFftSize / 2 - 1, (int) std::ceil (f * 1.06 / binWidth));
    return { lo, hi };
}

void HarmonicsGraph::timerCallback()
{
    const int pos = processor.ringWritePos.load (std::memory_order_acquire);
    spectrum (processor.inputRing, pos, inputSpectrum);
    spectrum (processor.outputRing, pos, outputSpectrum);
    spectrum (processor.harmonicsRing, pos, harmonicSpectrum);
    repaint();
}

void HarmonicsGraph::spectrum (const HarmonicsProcessor::TapRing& ring, int writePos, std::array<float, kPoints>& out)
{
    const int start = windowStart (writePos);
    for (int i = 0; i < kFftSize; ++i)
        fftData[(size_t) i] = ring[(size_t) ((start + i) & HarmonicsProcessor::kRingMask)].load (std::memory_order_relaxed) * window[(size_t) i];
    std::fill (fftData.begin() + kFftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    const double rate = processor.currentSampleRate.load (std::memory_order_relaxed);
    for (int k = 0; k < kPoints; ++k)
    {
        const auto span = binSpanAt (frequencies[(size_t) k], rate);
        double power = 0.0;
        for (int b = span.lo; b <= span.hi; ++b)
            power += (double) fftData[(size_t) b] * fftData[(size_t) b];
        power /= (double) (span.hi - span.lo + 1);

        const float level = 20.0f * std::log10 ((float) std::sqrt (power) * 4.0f * (1.0f / (float) kFftSize) + 1e-9f)
                          + tiltDb[(size_t) k];
        float& value = out[(size_t) k];
        const float c = level > value ? 0.6f : 0.18f;
        value = value + (level - value) * c;
    }
}

void HarmonicsGraph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> panel (10.0f, 6.0f, juce::jmax (0.0f, w - 20.0f), juce::jmax (0.0f, h - 12.0f));
    g.setColour (vx::kPanel.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (panel, 8.0f);

    const float px = 22.0f, py = 16.0f;
    const float pw = juce::jmax (0.0f, panel.getWidth() - 24.0f);
    float ph = juce::jmax (0.0f, panel.getHeight() - 20.0f);
    ph -= juce::jmin (16.0f, ph);
    const float plotBottom = py + ph;

    g.setFont (vx::font (11.0f));
    for (int f : { 50, 100, 200, 500, 1000, 2000, 4000, 10000 })
    {
        const bool split = f == 200 || f == 4000;
        const float x = px + pw * frequencyFraction (f);
        g.setColour (vx::kCream.withAlpha ((juce::uint8) (split ? 0x59 : 0x1A)));
        if (ph > 0.0f)
            g.drawVerticalLine ((int) x, py, plotBottom);
        g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x80));
        const auto text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        g.drawText (text, juce::Rectangle<float> (x - 20.0f, plotBottom + 2.0f, 40.0f, 14.0f), juce::Justification::centred, true);
    }

    g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x73));
    g.setFont (vx::font (12.0f, true));
    const float x200 = px + pw * 0.2917618f, x4000 = px + pw * 0.7524814f;
    g.drawText ("LOW", juce::Rectangle<float> (px, py, x200 - px, 16.0f), juce::Justification::centred, true);
    g.drawText ("MID", juce::Rectangle<float> (x200, py, x4000 - x200, 16.0f), juce::Justification::centred, true);
    g.drawText ("HIGH", juce::Rectangle<float> (x4000, py, px + pw - x4000, 16.0f), juce::Justification::centred, true);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::roundToInt (px), juce::roundToInt (py), juce::roundToInt (pw), juce::roundToInt (ph));

        auto yFor = [py, ph] (float db) { return py + ph * juce::jlimit (0.0f, 1.0f, (-18.0f - db) / 78.0f); };
        juce::Path input, output, harmonics;
        for (int k = 0; k < kPoints; ++k)
        {
            const float x = px + pw * (float) k / (float) (kPoints - 1);
            const juce::Point<float> in (x, yFor (inputSpectrum[(size_t) k])), out (x, yFor (outputSpectrum[(size_t) k])),
                harm (x, yFor (harmonicSpectrum[(size_t) k] + kHarmonicsOffsetDb));
            if (k == 0)
            {
                input.startNewSubPath (in);
                output.startNewSubPath (out);
                harmonics.startNewSubPath (harm);
            }
            else
            {
                input.lineTo (in);
                output.lineTo (out);
                harmonics.lineTo (harm);
            }
        }
        auto area = [px, pw, plotBottom] (juce::Path p)
        {
            p.lineTo (px + pw, plotBottom);
            p.lineTo (px, plotBottom);
            p.closeSubPath();
            return p;
        };

        g.setColour (vx::kCyan.withAlpha ((juce::uint8) 0x29));
        g.fillPath (area (input));
        g.setColour (vx::kCyan.withAlpha ((juce::uint8) 0xE6));
        g.strokePath (input, juce::PathStrokeType (1.4f));
        g.setColour (juce::Colour (0x8CFF9F43u));
        g.fillPath (area (harmonics));
        g.setColour (vx::kOrange);
        g.strokePath (harmonics, juce::PathStrokeType (1.4f));
        g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x8C));
        g.strokePath (output, juce::PathStrokeType (1.0f));
    }

    g.setColour (vx::kOrange);
    g.setFont (vx::font (11.0f));
    g.drawText ("ADDED HARMONICS (shown +" + juce::String ((int) kHarmonicsOffsetDb) + " dB)",
                juce::Rectangle<float> (28.0f, 34.0f, juce::jmax (0.0f, pw - 12.0f), juce::jlimit (0.0f, 14.0f, ph - 18.0f)),
                juce::Justification::centredRight, true);
}

//==============================================================================
HarmonicsEditor::HarmonicsEditor (HarmonicsProcessor& p, vx::Editor* genericEditor)
    : juce::AudioProcessorEditor (p), processor (p), editor (genericEditor), graph (p)
{
    addAndMakeVisible (*editor);
    addAndMakeVisible (graph);

    for (int b = 0; b < 3; ++b)
    {
        auto& button = modeButtons[(size_t) b];
        modeParams[(size_t) b] = processor.parameters.getParameter (ids::bandType[b]);
        button.setColour (juce::TextButton::buttonColourId, vx::kPanel);
        button.setColour (juce::TextButton::textColourOffId, vx::kCyan);
        button.onClick = [this, b]
        {
            if (auto* param = modeParams[(size_t) b])
            {
                const int type = juce::roundToInt (param->convertFrom0to1 (param->getValue()));
                processor.setBandMode (b, (type + 1) % 3);
            }
            refresh();
        };
        addAndMakeVisible (button);
    }

    linkButton.setButtonText ("LINK");
    linkButton.setColour (juce::TextButton::buttonColourId, vx::kPanel);
    linkButton.setColour (juce::TextButton::buttonOnColourId, vx::kOrange);
    linkButton.setColour (juce::TextButton::textColourOnId, vx::kBg);
    linkButton.setColour (juce::TextButton::textColourOffId, vx::kCream.withAlpha ((juce::uint8) 0x99));
    linkParam = processor.parameters.getParameter (ids::modelink);
    linkButton.onClick = [this]
    {
        if (linkParam != nullptr)
        {
            linkParam->beginChangeGesture();
            linkParam->setValueNotifyingHost (linkParam->getValue() < 0.5f ? 1.0f : 0.0f);
            linkParam->endChangeGesture();
            processor.getTypeLink().apply(); // switching to "Linked" aligns the bands at once
        }
        refresh();
    };
    addAndMakeVisible (linkButton);

    for (auto* button : { &modeButtons[0], &modeButtons[1], &modeButtons[2], &linkButton })
        button->setLookAndFeel (&editor->getLookAndFeel());

    setSize (editor->getWidth(), editor->getHeight() + kGraphHeight);
    refresh();
    startTimer (66);
}

HarmonicsEditor::~HarmonicsEditor()
{
    for (auto* button : { &modeButtons[0], &modeButtons[1], &modeButtons[2], &linkButton })
        button->setLookAndFeel (nullptr);
}

void HarmonicsEditor::paint (juce::Graphics& g)
{
    g.fillAll (vx::kBg);
}

void HarmonicsEditor::resized()
{
    editor->setBounds (0, 0, editor->getWidth(), editor->getHeight());
    graph.setBounds (0, editor->getHeight(), getWidth(), getHeight() - editor->getHeight());
}

void HarmonicsEditor::timerCallback()
{
    refresh();
}

void HarmonicsEditor::refresh()
{
    static const char* const typeNames[] = { "Triode", "Pentode", "Tape" };
    for (size_t b = 0; b < 3; ++b)
        if (auto* param = modeParams[b])
        {
            const int type = juce::jlimit (0, 2, juce::roundToInt (param->convertFrom0to1 (param->getValue())));
            modeButtons[b].setButtonText (typeNames[type]);
        }
    if (linkParam != nullptr)
        linkButton.setToggleState (linkParam->getValue() < 0.5f, juce::dontSendNotification);

    std::vector<juce::Slider*> sliders;
    for (auto* child : editor->getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            sliders.push_back (slider);
    if (sliders.size() < 4)
        return;

    for (size_t j = 1; j <= 3; ++j)
    {
        const auto s = sliders[j]->getBounds();
        modeButtons[j - 1].setBounds (s.getX() + s.getWidth() / 2 - 38,
                                      juce::jmin (s.getBottom() + 27, editor->getHeight() - 22), 76, 20);
    }
    const auto high = modeButtons[2].getBounds();
    linkButton.setBounds (high.getRight() + 8, high.getY() + 2, 40, 16);
}

//==============================================================================
juce::AudioProcessorEditor* createEditor (HarmonicsProcessor& processor, juce::File scaleSettings)
{
    auto levelOf = [&processor] (int band) { return processor.bandLevelDb[(size_t) band].load (std::memory_order_relaxed); };
    auto textFor = [levelOf] (int band) { return [levelOf, band] { return bandLevelText (levelOf (band)); }; };

    auto* generic = new vx::Editor (processor, processor.parameters,
                                    { "!bypass", "drive", "low>lowbyp", "mid>midbyp", "high>highbyp", "match", "mix" },
                                    "Vuruvidad", "Low", [levelOf] { return lowMeterValue (levelOf (0)); }, 60.0f, textFor (0));
    generic->meterFillsUp = true;
    generic->addMiniToggle (ids::low, ids::lowsolo, "S");
    generic->addMiniToggle (ids::mid, ids::midsolo, "S");
    generic->addMiniToggle (ids::high, ids::highsolo, "S");

    for (int band : { 1, 2 })
    {
        vx::Editor::Meter meter;
        meter.label = band == 1 ? "Mid" : "High";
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
