// The product's view: the harmonics graph, the assembled editor and the scaled window.
#include "GuiTestSupport.h"

#include "../AllocationGuard.h"
#include "../TestHelpers.h"
#include "framework/Fonts.h"
#include "plugin/Entry.h"
#include "plugin/editor/HarmonicsEditor.h"

#include <cstdlib>

using namespace gui_testing;
using vuruvidad::view::HarmonicsEditor;
using vuruvidad::view::HarmonicsGraph;

namespace
{
class TempFolder
{
public:
    TempFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("vx-view-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// A product window over its own processor, remembering its size in a file of the test's.
struct Window
{
    explicit Window (HarmonicsProcessor& p, juce::File settings) : processor (p)
    {
        outer.reset (vuruvidad::view::createEditor (processor, std::move (settings)));
    }
    ~Window() { processor.editorBeingDeleted (outer.get()); }

    vx::ScaledEditor& scaled() { return *static_cast<vx::ScaledEditor*> (outer.get()); }
    HarmonicsEditor& product() { return *static_cast<HarmonicsEditor*> (scaled().getContent()); }

    HarmonicsProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> outer;
};

// A product window at a remembered size ("75", "100", ...), over a processor of its own.
struct SizedWindow
{
    explicit SizedWindow (const char* size)
    {
        temp.file ("size.txt").replaceWithText (size);
        window = std::make_unique<Window> (processor, temp.file ("size.txt"));
    }

    HarmonicsProcessor processor;
    TempFolder temp;
    std::unique_ptr<Window> window;
};

void fillRing (HarmonicsProcessor::TapRing& ring, std::function<float (int)> f)
{
    for (int i = 0; i < HarmonicsProcessor::kRingSize; ++i)
        ring[(size_t) i].store (f (i));
}

// Drums and a chord: decaying noise bursts and tones under a sustained triad.
std::vector<float> music (double rate, int length)
{
    std::vector<float> x ((size_t) length);
    juce::Random rng (5);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate, beat = std::fmod (t, 0.25);
        const double kick = std::sin (2 * testing_support::kPi * 55.0 * t) * std::exp (-beat * 18.0) * (std::fmod (t, 0.5) < 0.25 ? 1.0 : 0.0);
        const double hat = (rng.nextFloat() * 2.0 - 1.0) * std::exp (-beat * 60.0) * 0.3;
        double chord = 0;
        for (double f : { 220.0, 277.18, 329.63, 440.0 })
            for (int k = 1; k <= 6; ++k)
                chord += std::sin (2 * testing_support::kPi * f * k * t) / (k * 14.0);
        x[(size_t) i] = (float) (0.45 * kick + hat + chord);
    }
    return x;
}
} // namespace

TEST (Graph, BinSpansAndRingWindows)
{
    EXPECT_NEAR (HarmonicsGraph::displayFrequency (0), 30.0, 1e-9);
    EXPECT_NEAR (HarmonicsGraph::displayFrequency (149), 20000.0, 1e-6);
    const auto first = HarmonicsGraph::binSpan (0, 48000.0);
    const auto last = HarmonicsGraph::binSpan (149, 48000.0);
    EXPECT_EQ (first.lo, 2);
    EXPECT_EQ (first.hi, 3);
    EXPECT_EQ (last.lo, 1610);
    EXPECT_EQ (last.hi, 1810);
    // Bin 0 is never used, nor anything past 2047, whatever the rate.
    EXPECT_EQ (HarmonicsGraph::binSpan (0, 192000.0).lo, 1);
    EXPECT_EQ (HarmonicsGraph::binSpan (149, 8000.0).hi, 2047);

    EXPECT_EQ (HarmonicsGraph::windowStart (0), 4096);
    EXPECT_EQ (HarmonicsGraph::windowStart (5000), 904);
}

TEST (Graph, SmoothingAndSilence)
{
    HarmonicsProcessor p;
    HarmonicsGraph graph (p);
    graph.stopTimer();
    HarmonicsProcessor::TapRing ring;
    fillRing (ring, [] (int i) { return 0.5f * std::sin (0.1f * (float) i); });

    std::array<float, HarmonicsGraph::kPoints> out;
    out.fill (-120.0f);
    graph.spectrum (ring, 0, out);
    const float v1 = out[60];
    graph.spectrum (ring, 0, out);
    const float v2 = out[60];
    const float level = (v1 + 120.0f) / 0.6f - 120.0f; // what the first tick was heading for
    EXPECT_NEAR (v2 - v1, 0.6f * (level - v1), 1e-3f);   // rises 60 % of the way per tick
    out.fill (0.0f);
    graph.spectrum (ring, 0, out);
    EXPECT_NEAR (out[60], 0.18f * level, 1e-3f);          // falls 18 % of the way

    // Silence settles below the bottom of the plot (-96 dB) at every point.
    fillRing (ring, [] (int) { return 0.0f; });
    for (int tick = 0; tick < 120; ++tick)
        graph.spectrum (ring, 0, out);
    for (float v : out)
        EXPECT_LT (v, -150.0f);

    // The window is the 4096 samples before the write position: a tone written only at ring
    // indices 904 .. 4095 shows for position 5000 (window 904 .. 4999) and not for position 0
    // (window 4096 .. 8191).
    fillRing (ring, [] (int i) { return i >= 904 && i < 4096 ? 0.5f * std::sin (0.2f * (float) i) : 0.0f; });
    std::array<float, HarmonicsGraph::kPoints> seen, unseen;
    seen.fill (-120.0f);
    unseen.fill (-120.0f);
    graph.spectrum (ring, 5000, seen);
    graph.spectrum (ring, 0, unseen);
    EXPECT_GT (*std::max_element (seen.begin(), seen.end()), -60.0f);
    EXPECT_LT (*std::max_element (unseen.begin(), unseen.end()), -100.0f);

    // A tick allocates nothing.
    AllocationGuard guard;
    graph.spectrum (ring, 1234, out);
    EXPECT_EQ (guard.allocations(), 0u);
}

TEST (Graph, SinePeaksAtItsDisplayPoint)
{
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    HarmonicsGraph graph (p);
    graph.stopTimer();
    const auto x = testing_support::sines ({ 1000.0 }, 0.5, 48000.0, 12000);
    testing_support::setParam (p, "drive", 18.0f);
    testing_support::process (p, { x, x }, 512);
    for (int tick = 0; tick < 30; ++tick)
        graph.timerCallback();

    auto peak = [] (const std::array<float, HarmonicsGraph::kPoints>& s) { return (int) (std::max_element (s.begin(), s.end()) - s.begin()); };
    // 1 kHz lies between points 80 (995 Hz) and 81.
    EXPECT_NEAR (peak (graph.inputSpectrum), 80, 1);
    EXPECT_NEAR (peak (graph.outputSpectrum), 80, 1);
    // Triode adds the second harmonic: the harmonics curve has energy at 2 kHz.
    const int at2k = (int) std::lround (149.0 * std::log (2000.0 / 30.0) / std::log (20000.0 / 30.0));
    EXPECT_GT (graph.harmonicSpectrum[(size_t) at2k], -96.0f - HarmonicsGraph::kHarmonicsOffsetDb);

    // Absolute level: a 0.5 sine exactly on bin 256 (3 kHz) gives the point at 3062.5 Hz, whose
    // bins 246 to 278 hold the peak and its two Hann neighbours, 20 log10 (0.5 sqrt (1.5 / 33))
    // plus the +3 dB/octave tilt: -14.6007 dB.
    for (int i = 0; i < HarmonicsProcessor::kRingSize; ++i)
        p.inputRing[(size_t) i].store (0.5f * (float) std::sin (2.0 * testing_support::kPi * 256.0 * i / 4096.0));
    for (int tick = 0; tick < 60; ++tick)
        graph.timerCallback();
    EXPECT_NEAR (graph.inputSpectrum[106], -14.6007f, 0.01f);

    // Level to pixel row: -18 dB at the top of the plot, -96 dB at the bottom, and the harmonics
    // drawn 30 dB higher, so an input at -57 dB and harmonics at -87 dB share the middle row.
    graph.setSize (600, 230);
    auto rowOf = [&graph] (bool orange)
    {
        const auto image = paintToImage (graph);
        const int column = 300;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (column, y);
            const bool match = orange ? (c.getRed() > 200 && c.getGreen() > 110 && c.getBlue() < 120)
                                      : (c.getGreen() > 170 && c.getBlue() > 150 && c.getRed() < 110);
            if (match)
                return y; // the top of the line's stroke
        }
        return -1;
    };
    graph.outputSpectrum.fill (-120.0f);
    graph.inputSpectrum.fill (-57.0f);
    graph.harmonicSpectrum.fill (-160.0f);
    const int inputRow = rowOf (false);
    graph.inputSpectrum.fill (-120.0f);
    graph.harmonicSpectrum.fill (-87.0f);
    const int harmonicsRow = rowOf (true);
    const float middle = 16.0f + (230.0f - 12.0f - 20.0f - 16.0f) * 0.5f; // plot top + half its height
    EXPECT_NEAR (inputRow, middle, 1.5f);
    EXPECT_NEAR (harmonicsRow, middle, 1.5f);
    EXPECT_NEAR (inputRow, harmonicsRow, 1);
}

TEST (Graph, ReadersAndDegenerateSizes)
{
    HarmonicsProcessor p;
    TempFolder temp;
    {
        Window one (p, temp.file ("size.txt"));
        EXPECT_EQ (p.graphReaders.load(), 1);
        {
            Window two (p, temp.file ("size.txt"));
            EXPECT_EQ (p.graphReaders.load(), 2);
        }
        EXPECT_EQ (p.graphReaders.load(), 1); // capture goes on for the editor still open
    }
    EXPECT_EQ (p.graphReaders.load(), 0);

    HarmonicsGraph graph (p);
    for (auto size : { juce::Point<int> (44, 230), juce::Point<int> (300, 48), juce::Point<int> (0, 0) })
    {
        graph.setSize (size.x, size.y);
        EXPECT_TRUE (paintToImage (graph).isValid());
    }
}

// The split lines stand at the splits the audio runs with; dragging one moves its parameter
// inside one host gesture, with the cursor and a readout saying so, the band names follow, and
// a double-click puts the split back at its default.
TEST (Graph, SplitLinesDragAndResetOnDoubleClick)
{
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& graph = w.product().getGraph();
    auto& lowSplit = *p.parameters.getParameter ("lowsplit");
    GestureCounter gestures (lowSplit);
    const float y = 100.0f;
    auto event = [&graph, y] (float x) { return pressAt (graph, { juce::roundToInt (x), (int) y }); };

    const float line = graph.splitX (0);
    EXPECT_NEAR (graph.frequencyForX (line), 200.0, 0.5);
    EXPECT_NEAR (graph.frequencyForX (graph.splitX (1)), 4000.0, 5.0);
    const auto namesBefore = graph.bandNameAreas();
    EXPECT_FLOAT_EQ (namesBefore[0].getRight(), line);

    graph.mouseMove (event (line + 3.0f));
    EXPECT_EQ (graph.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    graph.mouseMove (event (line + 40.0f));
    EXPECT_EQ (graph.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    graph.mouseDown (event (line + 2.0f));
    EXPECT_EQ (graph.getDraggedSplit(), 0);
    for (double hz : { 250.0, 320.0, 400.0 })
        graph.mouseDrag (event (graph.xForFrequency (hz)));
    savePng (paintToImage (graph), "graph-dragging.png");
    graph.mouseUp (event (graph.xForFrequency (400.0)));
    EXPECT_EQ (graph.getDraggedSplit(), -1);
    EXPECT_NEAR (lowSplit.convertFrom0to1 (lowSplit.getValue()), 400.0f, 3.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GE (gestures.changes, 3);
    EXPECT_NEAR (graph.splitX (0), graph.xForFrequency (400.0), 1.0f);
    EXPECT_GT (graph.bandNameAreas()[1].getX(), namesBefore[1].getX() + 20.0f); // "MID" moved right

    // A real double-click on each line puts it back at its default, inside a gesture of its own;
    // a drag that follows the second press leaves it there.
    const float moved = graph.splitX (0);
    doubleClickAt (graph, { juce::roundToInt (moved), (int) y });
    EXPECT_NEAR (lowSplit.convertFrom0to1 (lowSplit.getValue()), 200.0f, 0.01f);
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.begins, gestures.ends);
    EXPECT_EQ (graph.getDraggedSplit(), -1);

    auto& highSplit = *p.parameters.getParameter ("highsplit");
    testing_support::setParam (p, "highsplit", 9000.0f);
    const float high = graph.splitX (1);
    graph.mouseDown (event (high));
    graph.mouseUp (event (high));
    graph.mouseDown (pressAt (graph, { juce::roundToInt (high), (int) y }, 2));
    graph.mouseDrag (event (graph.xForFrequency (12000.0)));
    graph.mouseUp (pressAt (graph, { juce::roundToInt (high), (int) y }, 2));
    graph.mouseDoubleClick (pressAt (graph, { juce::roundToInt (high), (int) y }, 2));
    EXPECT_NEAR (highSplit.convertFrom0to1 (highSplit.getValue()), 4000.0f, 0.5f);

    // A low split set above the high one: the lines keep a third of an octave apart, in order.
    testing_support::setParam (p, "lowsplit", 1000.0f);
    testing_support::setParam (p, "highsplit", 1000.0f);
    EXPECT_LT (graph.splitX (0), graph.splitX (1));
    EXPECT_NEAR (graph.frequencyForX (graph.splitX (0)), 1000.0 / std::pow (2.0, 1.0 / 3.0), 2.0);

    // Away from the lines the graph takes no drag.
    graph.mouseDown (event (graph.xForFrequency (60.0)));
    EXPECT_EQ (graph.getDraggedSplit(), -1);
    graph.mouseUp (event (graph.xForFrequency (60.0)));
}

// Each band's Level, Mix and Dynamics sit in a row under the band's name, follow the splits
// without leaving the plot or running into each other, edit as one gesture and one undo step per
// drag or double-click, and are lit away from their defaults.
TEST (Graph, BandControlsUnderTheirNames)
{
    HarmonicsProcessor p;
    p.prepareToPlay (48000.0, 512);
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& graph = w.product().getGraph();

    auto expectRowsClear = [&graph] (bool underTheirNames)
    {
        const auto rows = graph.bandControlRows();
        const auto plot = graph.plotArea().toNearestInt();
        const auto names = graph.bandNameAreas();
        for (size_t b = 0; b < 3; ++b)
        {
            EXPECT_TRUE (plot.contains (rows[b])) << b;
            EXPECT_GE (rows[b].getY(), 50) << "under the names and the legend";
            if (b > 0)
            {
                EXPECT_GE (rows[b].getX(), rows[b - 1].getRight() + 8) << b;
            }
            if (underTheirNames)
            {
                EXPECT_NEAR ((float) rows[b].getCentreX(), names[b].getCentreX(), 1.0f) << b;
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE (rows[b].contains (graph.getBandControl ((int) b, k).getBounds())) << b << " " << k;
        }
    };
    expectRowsClear (true);
    for (auto [low, high] : { std::pair { 40.0f, 16000.0f }, { 1000.0f, 1000.0f }, { 40.0f, 1000.0f }, { 700.0f, 16000.0f } })
    {
        SCOPED_TRACE (juce::String (low) + " " + juce::String (high));
        testing_support::setParam (p, "lowsplit", low);
        testing_support::setParam (p, "highsplit", high);
        graph.timerCallback();
        expectRowsClear (false);
    }
    testing_support::setParam (p, "lowsplit", 200.0f);
    testing_support::setParam (p, "highsplit", 4000.0f);
    graph.timerCallback();

    // A drag is one gesture and one undo step; a double-click puts it back, as one more.
    auto& mix = graph.getBandControl (0, 1);
    auto& lowMix = *p.parameters.getParameter ("lowmix");
    GestureCounter gestures (lowMix);
    const auto centre = mix.getLocalBounds().getCentre();
    EXPECT_FALSE (p.history.canUndo());
    mix.mouseDown (pressAt (mix, centre));
    for (int dy : { 10, 40, 70 })
        mix.mouseDrag (pressAt (mix, centre.translated (0, dy)));
    mix.mouseUp (pressAt (mix, centre.translated (0, 70)));
    const float dragged = lowMix.convertFrom0to1 (lowMix.getValue());
    EXPECT_NEAR (dragged, 100.0f - 70.0f / 200.0f * 100.0f, 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (mix.isAtDefault());
    EXPECT_EQ (mix.chipText(), "MIX " + lowMix.getCurrentValueAsText());
    EXPECT_TRUE (mix.getTooltip().startsWith ("Low Mix: "));
    ASSERT_TRUE (p.history.canUndo());
    p.history.undo();
    EXPECT_FLOAT_EQ (lowMix.convertFrom0to1 (lowMix.getValue()), 100.0f);
    p.history.redo();
    EXPECT_NEAR (lowMix.convertFrom0to1 (lowMix.getValue()), dragged, 0.01f);
    doubleClickAt (mix, centre);
    EXPECT_FLOAT_EQ (lowMix.convertFrom0to1 (lowMix.getValue()), 100.0f);
    EXPECT_EQ (gestures.begins, gestures.ends);
    p.history.undo();
    EXPECT_NEAR (lowMix.convertFrom0to1 (lowMix.getValue()), dragged, 0.01f);

    // Lit away from the default: cyan text and outline; a default chip shows none.
    auto cyanPixels = [] (juce::Component& chip)
    {
        const auto image = paintToImage (chip);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getGreen() > 150 && c.getBlue() > 130 && c.getRed() < 120 && c.getAlpha() > 100)
                    ++n;
        return n;
    };
    auto& dynamics = graph.getBandControl (1, 2);
    EXPECT_EQ (cyanPixels (dynamics), 0);
    testing_support::setParam (p, "middynamics", 60.0f);
    EXPECT_EQ (dynamics.valueText(), "+60");
    EXPECT_GT (cyanPixels (dynamics), 40);
    testing_support::setParam (p, "highlevel", 2.0f);
    savePng (paintToImage (graph), "graph-band-controls.png");
}

TEST (Graph, FrequencyReadouts)
{
    struct Case { double hz; const char* text; };
    for (auto [hz, text] : { Case { 40.0, "40 Hz" }, Case { 212.4, "212 Hz" }, Case { 999.4, "999 Hz" }, Case { 999.7, "1.0 kHz" },
                             Case { 4321.0, "4.3 kHz" }, Case { 9949.0, "9.9 kHz" }, Case { 12345.0, "12 kHz" } })
        EXPECT_EQ (vuruvidad::view::frequencyReadout (hz), text);
}

// DELTA sits under Mix's value, level with LINK, lit while delta listening is on; a click is one
// host gesture.
TEST (ProductEditor, DeltaToggle)
{
    HarmonicsProcessor p;
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& delta = w.product().getDeltaButton();
    EXPECT_EQ (delta.getButtonText(), "DELTA");
    EXPECT_EQ (delta.getY(), w.product().getLinkButton().getY());
    auto& e = w.product().getGenericEditor();
    const juce::Slider* mix = nullptr;
    for (auto* child : e.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            mix = slider; // the last knob is Mix
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (delta.getBounds().getCentreX(), mix->getBounds().getCentreX());
    EXPECT_GT (delta.getY(), mix->getBottom());
    for (auto* child : e.getChildren()) // overlaps nothing of the design's
    {
        if (child->isVisible() && child != &e)
        {
            EXPECT_FALSE (child->getBounds().intersects (delta.getBounds())) << child->getName();
        }
    }

    GestureCounter gestures (*p.parameters.getParameter ("delta"));
    EXPECT_FALSE (delta.getToggleState());
    click (delta);
    EXPECT_EQ (testing_support::getParam (p, "delta"), 1.0f);
    w.product().refresh();
    EXPECT_TRUE (delta.getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    click (delta);
    EXPECT_EQ (testing_support::getParam (p, "delta"), 0.0f);
}

TEST (ProductEditor, MeterSourcesAndTexts)
{
    using vuruvidad::view::bandLevelText;
    using vuruvidad::view::lowMeterValue;
    EXPECT_EQ (bandLevelText (-100.0f), "-");
    EXPECT_EQ (bandLevelText (-60.0f), "-");
    EXPECT_EQ (bandLevelText (-59.5f), "-60 dB");
    EXPECT_EQ (bandLevelText (-59.4f), "-59 dB");
    EXPECT_EQ (bandLevelText (-24.2f), "-24 dB");
    EXPECT_EQ (bandLevelText (-0.4f), "0 dB");
    EXPECT_EQ (bandLevelText (std::numeric_limits<float>::quiet_NaN()), "-");
    EXPECT_EQ (lowMeterValue (-100.0f), 0.0f);
    EXPECT_EQ (lowMeterValue (-24.0f), 36.0f);
    EXPECT_EQ (lowMeterValue (3.0f), 60.0f);

    HarmonicsProcessor p;
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& e = w.product().getGenericEditor();
    p.bandLevelDb[0].store (-24.0f);
    p.bandLevelDb[2].store (-12.6f);
    EXPECT_EQ (e.meterSource(), 36.0f);
    EXPECT_EQ (e.meterText(), "-24 dB");
    EXPECT_EQ (e.meters[1].text(), "-13 dB");
    EXPECT_EQ (e.meters[1].source(), -12.6f);
    EXPECT_EQ (e.meters[0].label, "Mid");
    EXPECT_TRUE (e.meterFillsUp);
    EXPECT_EQ (e.title, "Vuruvidad");
}

TEST (ProductEditor, AssemblyAndSizes)
{
    HarmonicsProcessor p;
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& product = w.product();
    auto& e = product.getGenericEditor();
    EXPECT_EQ (product.getWidth(), 1036);
    EXPECT_EQ (product.getHeight(), 450);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1036, 220));
    EXPECT_EQ (product.getGraph().getBounds(), juce::Rectangle<int> (0, 220, 1036, 230));

    // Type buttons under the three band knobs, LINK beside the last.
    for (int b = 0; b < 3; ++b)
    {
        const auto knob = e.controls[b + 1]->slider->getBounds();
        const auto button = product.getModeButton (b).getBounds();
        EXPECT_EQ (button.getCentreX(), knob.getCentreX());
        EXPECT_GT (button.getY(), e.controls[b + 1]->button->getBottom());
        EXPECT_EQ (button.getWidth(), 76);
        EXPECT_EQ (product.getModeButton (b).getButtonText(), "Triode");
    }
    EXPECT_EQ (product.getLinkButton().getX(), product.getModeButton (2).getRight() + 8);
    EXPECT_TRUE (product.getLinkButton().getToggleState());
}

TEST (ProductEditor, TypeAndLinkClicks)
{
    HarmonicsProcessor p;
    // The processor's tick (the type link) is stopped so that the clicks show their own effect; its
    // ticks are called by hand where the test needs them (the first one only captures the types).
    p.messageThreadWork.stop();
    p.getTypeLink().apply();
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& product = w.product();
    using testing_support::getParam;
    using testing_support::setParam;

    // Linked, all on Tape: Low steps to Triode, and all follow at once.
    for (auto* id : vuruvidad::ids::bandType)
        setParam (p, id, 2.0f);
    click (product.getModeButton (0));
    for (auto* id : vuruvidad::ids::bandType)
        EXPECT_EQ (getParam (p, id), 0.0f) << id;
    EXPECT_EQ (product.getModeButton (2).getButtonText(), "Triode");

    // LINK off: one complete gesture; then only the clicked band moves.
    GestureCounter gestures (*p.parameters.getParameter ("modelink"));
    click (product.getLinkButton());
    EXPECT_EQ (getParam (p, "modelink"), 1.0f);
    EXPECT_FALSE (product.getLinkButton().getToggleState());
    click (product.getModeButton (1));
    EXPECT_EQ (getParam (p, "midmode"), 1.0f);
    EXPECT_EQ (getParam (p, "lowmode"), 0.0f);
    EXPECT_EQ (product.getModeButton (1).getButtonText(), "Pentode");

    // LINK on again, once the type link has seen the free change: the bands align on the
    // Low type at once, through the click's own call to the type link.
    p.getTypeLink().apply();
    click (product.getLinkButton());
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_TRUE (product.getLinkButton().getToggleState());
    EXPECT_EQ (getParam (p, "midmode"), 0.0f);

    // Automation shows within one refresh.
    setParam (p, "modelink", 1.0f);
    setParam (p, "midmode", 2.0f);
    pump (100);
    EXPECT_EQ (product.getModeButton (1).getButtonText(), "Tape");
}

TEST (ScaledWindow, ScalesFromTheSettingsFile)
{
    struct Case { const char* content; bool exists; float scale; int width, height; };
    const std::vector<Case> cases {
        { "", false, 1.0f, 1036, 476 },
        { "100", true, 1.0f, 1036, 476 },
        { " 85\n", true, 0.85f, 881, 408 },
        { "75", true, 0.75f, 777, 364 },
        { "125", true, 1.25f, 1295, 594 },
        { "150", true, 1.5f, 1554, 714 },
        { "200\n", true, 2.0f, 2072, 952 },
        { "0.85", true, 1.0f, 1036, 476 },
        { "80", true, 1.0f, 1036, 476 },
        { "big please", true, 1.0f, 1036, 476 },
        { "", true, 1.0f, 1036, 476 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        HarmonicsProcessor p;
        TempFolder temp;
        if (c.exists)
            temp.file ("window-size.txt").replaceWithText (c.content);
        Window w (p, temp.file ("window-size.txt"));
        EXPECT_FLOAT_EQ (w.scaled().getScale(), c.scale);
        EXPECT_EQ (w.scaled().getWidth(), c.width);
        EXPECT_EQ (w.scaled().getHeight(), c.height);
        EXPECT_EQ (w.scaled().getSizeButton().getButtonText(), juce::String (juce::roundToInt (c.scale * 100)) + "%");
    }
}

// The size button's menu offers the sizes that fit the screen, the current one ticked; a
// choice resizes the window and is remembered for the next one.
TEST (ScaledWindow, MenuOffersTheSizesThatFitAndRemembers)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto settings = temp.file ("Corvane Audio/window-size.txt");
    Window w (p, settings);
    auto& scaled = w.scaled();
    EXPECT_EQ (scaled.getSizeButton().getBounds(), juce::Rectangle<int> (1036 - 50, 4, 44, 18));

    auto offered = [&scaled] (juce::Rectangle<int> area)
    {
        std::vector<int> sizes;
        const auto menu = scaled.sizeMenu (area);
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        {
            sizes.push_back (item.getItem().itemID);
            EXPECT_EQ (item.getItem().text, juce::String (item.getItem().itemID) + "%");
            EXPECT_EQ (item.getItem().isTicked, item.getItem().itemID == 100);
        }
        return sizes;
    };
    EXPECT_EQ (offered ({ 3840, 2160 }), (std::vector<int> { 75, 85, 100, 125, 150, 200 }));
    EXPECT_EQ (offered ({ 1366, 740 }), (std::vector<int> { 75, 85, 100, 125 }));  // 150 % needs 1554 x 714
    EXPECT_EQ (offered ({ 1024, 600 }), (std::vector<int> { 75, 85 }));
    EXPECT_EQ (offered ({ 640, 400 }), (std::vector<int> { 75 })); // the smallest stays

    std::vector<juce::String> written;
    std::vector<juce::Point<int>> sizes;
    for (int size : { 200, 85, 75, 100 })
    {
        scaled.chooseSize (size);
        written.push_back (settings.loadFileAsString());
        sizes.push_back ({ scaled.getWidth(), scaled.getHeight() });
    }
    EXPECT_EQ (written, (std::vector<juce::String> { "200", "85", "75", "100" }));
    EXPECT_EQ (sizes, (std::vector<juce::Point<int>> { { 2072, 952 }, { 881, 408 }, { 777, 364 }, { 1036, 476 } }));
    EXPECT_EQ (scaled.getSizeButton().getBounds(), juce::Rectangle<int> (1036 - 50, 4, 44, 18));

    // The next window starts where the file says.
    scaled.chooseSize (150);
    Window next (p, settings);
    EXPECT_FLOAT_EQ (next.scaled().getScale(), 1.5f);
    EXPECT_EQ (next.scaled().getSizeButton().getButtonText(), "150%");
}

// A size remembered on a large screen opens at the largest size that fits a smaller one, the
// file untouched; on a screen where it fits again the chosen size comes back. Above 100 % the
// top bar and its button grow with the content.
TEST (ScaledWindow, RememberedSizeFitsTheScreen)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto settings = temp.file ("window-size.txt");
    settings.replaceWithText ("200");
    Window w (p, settings);
    auto& scaled = w.scaled();
    auto& button = scaled.getSizeButton();
    EXPECT_EQ (scaled.getLocalArea (&button, button.getLocalBounds()), juce::Rectangle<int> (2072 - 100, 8, 88, 36));
    EXPECT_EQ (scaled.topBarHeight(), 52);

    struct Case { int width, height; float scale; int windowWidth, windowHeight; };
    for (auto [width, height, expected, windowWidth, windowHeight] : { Case { 1280, 720, 1.0f, 1036, 476 }, Case { 1920, 1080, 1.5f, 1554, 714 },
                                                                       Case { 900, 420, 0.85f, 881, 408 }, Case { 640, 400, 0.75f, 777, 364 },
                                                                       Case { 2560, 1440, 2.0f, 2072, 952 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        scaled.fitTo ({ 0, 0, width, height });
        EXPECT_FLOAT_EQ (scaled.getScale(), expected);
        EXPECT_FLOAT_EQ (scaled.getChosenScale(), 2.0f);
        EXPECT_EQ (scaled.getWidth(), windowWidth);
        EXPECT_EQ (scaled.getHeight(), windowHeight);
        EXPECT_EQ (button.getButtonText(), juce::String (juce::roundToInt (expected * 100)) + "%");
        // The button stays at the bar's right end, inside the window.
        EXPECT_EQ (scaled.getLocalArea (&button, button.getLocalBounds()).getRight(), windowWidth - juce::roundToInt (6 * juce::jmax (1.0f, expected)));
    }
    EXPECT_EQ (settings.loadFileAsString(), "200");
}

TEST (ScaledWindow, UnwritableFileKeepsTheNewScale)
{
    HarmonicsProcessor p;
    TempFolder temp;
    temp.file ("blocker").replaceWithText ("a file where a folder should be");
    Window w (p, temp.file ("blocker/window-size.txt"));
    w.scaled().chooseSize (85);
    EXPECT_FLOAT_EQ (w.scaled().getScale(), 0.85f);
    EXPECT_EQ (w.scaled().getWidth(), 881);
}

TEST (ScaledWindow, ContentResizeReappliesTheScale)
{
    TreeProcessor p;
    TempFolder temp;
    temp.file ("size.txt").replaceWithText ("75");
    auto* content = new juce::GenericAudioProcessorEditor (p);
    content->setSize (400, 300);
    vx::ScaledEditor scaled (p, content, temp.file ("size.txt"));
    EXPECT_EQ (scaled.getWidth(), 300);
    EXPECT_EQ (scaled.getHeight(), 225 + 26);
    content->setSize (800, 600);
    EXPECT_EQ (scaled.getWidth(), 600);
    EXPECT_EQ (scaled.getHeight(), 476);
    // The content shows scaled below the top bar.
    EXPECT_EQ (scaled.getLocalArea (content, content->getLocalBounds()), juce::Rectangle<int> (0, 26, 600, 450));
    p.editorBeingDeleted (&scaled);
}

TEST (ProductEditor, ScreenshotsWithMusicPlaying)
{
    struct Shot { const char* file; const char* scale; bool neon; };
    for (const auto& shot : { Shot { "vuruvidad-100.png", "100", false }, Shot { "vuruvidad-75.png", "75", false },
                              Shot { "vuruvidad-200.png", "200", false }, Shot { "vuruvidad-neon.png", "100", true } })
    {
        SCOPED_TRACE (shot.file);
        if (shot.neon)
            setenv ("VX_NEON", "1", 1);
        HarmonicsProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        testing_support::setParam (p, "drive", 16.0f);
        testing_support::setParam (p, "modelink", 1.0f);
        testing_support::setParam (p, "lowmode", 2.0f);
        testing_support::setParam (p, "highmode", 1.0f);
        testing_support::setParam (p, "match", 1.0f);
        testing_support::setParam (p, "lowmix", 60.0f);
        testing_support::setParam (p, "middynamics", 40.0f);
        testing_support::setParam (p, "highlevel", 2.0f);
        p.prepareToPlay (48000.0, 512);
        TempFolder temp;
        temp.file ("size.txt").replaceWithText (shot.scale);
        Window w (p, temp.file ("size.txt"));

        // A few seconds of music, with the editor's timers running as in a host.
        const auto x = music (48000.0, 48000 * 3);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (size_t start = 0; start + 512 <= x.size(); start += 512)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, x.data() + start, 512);
            p.processBlock (buffer, midi);
            if ((start / 512) % 8 == 0)
                pump (5);
        }
        pump (300);
        unsetenv ("VX_NEON");

        const auto image = w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f);
        savePng (image, shot.file);
        EXPECT_EQ (image.getWidth(), w.scaled().getWidth());

        // The meters and the three curves show the music.
        auto& e = w.product().getGenericEditor();
        EXPECT_GT (e.meterLevel, 0.0f);
        auto& graph = w.product().getGraph();
        EXPECT_GT (*std::max_element (graph.inputSpectrum.begin(), graph.inputSpectrum.end()), -60.0f);
        EXPECT_GT (*std::max_element (graph.outputSpectrum.begin(), graph.outputSpectrum.end()), -60.0f);
        EXPECT_GT (*std::max_element (graph.harmonicSpectrum.begin(), graph.harmonicSpectrum.end()) + HarmonicsGraph::kHarmonicsOffsetDb, -90.0f);
    }
}

//==============================================================================
namespace
{
using vuruvidad::view::PresetBar;

struct MenuEntry
{
    juce::String text;
    bool enabled, header;
};

std::vector<MenuEntry> menuEntries (PresetBar& bar)
{
    std::vector<MenuEntry> entries;
    auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            entries.push_back ({ item.text, item.isEnabled, item.isSectionHeader });
    }
    return entries;
}

void type (PresetBar& bar, const juce::String& name, int key)
{
    bar.getNameEditor().setText (name, false);
    bar.getNameEditor().keyPressed (juce::KeyPress (key));
    pump(); // the text editor reports Return and Escape through its message queue
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool isOrange (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 200 && c.getBlue() < 110; }
bool isCream (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 190 && c.getBlue() > 150; }
} // namespace

// The bar sits in the header's free space, clear of every other widget, and shows the loaded
// preset's name, with an orange marker only while the settings differ; at 100 % and 200 %.
TEST (PresetBar, SitsInTheHeaderAndPaintsAtEverySize)
{
    for (const char* size : { "100", "200" })
    {
        SCOPED_TRACE (size);
        HarmonicsProcessor p;
        TempFolder temp;
        p.presets.setLibraryFolder (temp.file ("Presets"));
        temp.file ("size.txt").replaceWithText (size);
        Window w (p, temp.file ("size.txt"));
        auto& product = w.product();
        auto& e = product.getGenericEditor();
        auto& bar = product.getPresetBar();

        // The oversampling first, right after the latency readout, then the bar.
        const auto area = bar.getBounds();
        const auto header = e.headerSpace();
        const auto oversampling = product.getOversamplingButton().getBounds();
        EXPECT_EQ (oversampling.withWidth (header.getWidth()), header);
        EXPECT_EQ (area.getX(), oversampling.getRight() + 8);
        EXPECT_EQ (area.getRight(), header.getRight());
        EXPECT_EQ (area.getY(), e.powerButton->getY());
        EXPECT_EQ (area.getHeight(), e.powerButton->getHeight());
        EXPECT_GE (area.getWidth(), 220);
        EXPECT_EQ (area.getRight() + 12, e.powerButton->getX());
        // Past the widest latency readout beside the title.
        const int readoutLeft = vx::Editor::kLeftPanel + juce::roundToInt (vx::stringWidth (vx::font (22.0f, true), e.title)) + 22;
        EXPECT_GT (area.getX(), readoutLeft + juce::roundToInt (vx::stringWidth (vx::font (10.5f, true), "LATENCY 8.8 ms")));
        for (auto* child : e.getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_FALSE (child->getBounds().intersects (area)) << child->getName() << " " << child->getBounds().toString();
            }
        }
        for (auto* child : product.getChildren())
        {
            if (child != &bar && child != &e && child->isVisible() && child->getWidth() < product.getWidth())
            {
                EXPECT_FALSE (child->getBounds().intersects (area));
            }
        }

        auto barPixels = [&]
        {
            pump (150); // the editor's timers show the new settings
            const auto image = w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f);
            return std::pair { image, w.scaled().getLocalArea (&bar, bar.getLocalBounds()) };
        };

        p.presets.apply (p.presets.factoryBank()[1]);
        auto [clean, onScreen] = barPixels();
        EXPECT_EQ (bar.getShownName(), "Bus Glue");
        EXPECT_FALSE (bar.showsModified());
        EXPECT_EQ (bar.getTooltip(), "Bus Glue\n" + p.presets.factoryBank()[1].description);
        EXPECT_NEAR (onScreen.getWidth(), area.getWidth() * juce::String (size).getIntValue() / 100, 2);
        EXPECT_GT (countPixels (clean, onScreen, isCream), 20);
        EXPECT_EQ (countPixels (clean, onScreen, isOrange), 0);

        testing_support::setParam (p, "drive", 11.0f);
        auto [modified, sameArea] = barPixels();
        EXPECT_TRUE (bar.showsModified());
        EXPECT_GT (countPixels (modified, sameArea, isOrange), 6);
        savePng (modified.getClippedImage (sameArea.expanded (8).getIntersection (modified.getBounds())),
                 juce::String ("preset-bar-") + size + ".png");
        savePng (modified, juce::String ("vuruvidad-presets-") + size + ".png");
    }
}

// The menu: factory presets, the user's, then Save As, Rename, Delete and Reset; Rename and
// Delete only for a user preset. Previous and next wrap through both lists.
TEST (PresetBar, MenuAndArrowsWrap)
{
    HarmonicsProcessor p;
    TempFolder temp;
    p.presets.setLibraryFolder (temp.file ("Presets"));
    ASSERT_TRUE (p.presets.library().save ("Zed", vuruvidad::currentValues (p.parameters)).ok());
    Window w (p, temp.file ("size.txt"));
    auto& bar = w.product().getPresetBar();
    const auto& bank = p.presets.factoryBank();

    auto entries = menuEntries (bar);
    std::vector<juce::String> expected { "Factory" };
    for (const auto& preset : bank)
        expected.push_back (preset.name);
    const auto dots = juce::String::fromUTF8 ("\xe2\x80\xa6");
    for (const auto& text : { juce::String ("User"), juce::String ("Zed"), "Save As" + dots, "Rename" + dots,
                              juce::String ("Delete"), juce::String ("Reset to Default") })
        expected.push_back (text);
    std::vector<juce::String> texts;
    for (const auto& entry : entries)
        texts.push_back (entry.text);
    EXPECT_EQ (texts, expected);
    EXPECT_TRUE (entries.front().header);
    EXPECT_FALSE (entries[entries.size() - 3].enabled); // Rename: a factory preset is loaded
    EXPECT_FALSE (entries[entries.size() - 2].enabled); // Delete

    // The arrows, clicked: back from "Default" wraps to the last user preset, and on again.
    bar.mouseDown (pressAt (bar, bar.previousArrowArea().getCentre()));
    EXPECT_EQ (bar.getShownName(), "Zed");
    entries = menuEntries (bar);
    EXPECT_TRUE (entries[entries.size() - 3].enabled);
    EXPECT_TRUE (entries[entries.size() - 2].enabled);
    bar.mouseDown (pressAt (bar, bar.nextArrowArea().getCentre()));
    EXPECT_EQ (bar.getShownName(), "Default");
    bar.step (1);
    EXPECT_EQ (bar.getShownName(), bank[1].name);
    for (size_t i = 2; i < bank.size(); ++i)
        bar.step (1);
    EXPECT_EQ (bar.getShownName(), bank.back().name);
    bar.step (1);
    EXPECT_EQ (bar.getShownName(), "Zed");

    // A menu choice loads the preset as the host would record it; Reset brings the defaults.
    bar.menuItemChosen (PresetBar::kFirstFactoryItem + 6);
    EXPECT_EQ (bar.getShownName(), bank[6].name);
    testing_support::setParam (p, "mix", 55.0f);
    bar.refresh();
    EXPECT_TRUE (bar.showsModified());
    bar.menuItemChosen (PresetBar::kFirstFactoryItem + 6);
    EXPECT_FALSE (bar.showsModified()); // reloading clears the marker
    bar.menuItemChosen (PresetBar::kResetItem);
    EXPECT_EQ (bar.getShownName(), "Default");
    EXPECT_EQ (vuruvidad::currentValues (p.parameters), vuruvidad::defaultValues (p.parameters));
}

// Save As, Rename and Delete through the bar; Escape cancels a name; a folder that cannot be
// made is reported in the bar.
TEST (PresetBar, SaveRenameDeleteAndProblems)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto folder = temp.file ("Presets");
    p.presets.setLibraryFolder (folder);
    Window w (p, temp.file ("size.txt"));
    auto& bar = w.product().getPresetBar();
    testing_support::setParam (p, "drive", 7.5f);

    bar.menuItemChosen (PresetBar::kSaveAsItem);
    ASSERT_TRUE (bar.isEnteringName());
    type (bar, "Keep Me", juce::KeyPress::escapeKey);
    EXPECT_FALSE (bar.isEnteringName());
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (bar.getShownName(), "Default");

    bar.menuItemChosen (PresetBar::kSaveAsItem);
    type (bar, "Bus Glue", juce::KeyPress::returnKey);
    EXPECT_TRUE (bar.getMessage().contains ("is a factory preset")) << bar.getMessage();
    EXPECT_FALSE (folder.exists());

    bar.menuItemChosen (PresetBar::kSaveAsItem);
    type (bar, "Warm/Bus", juce::KeyPress::returnKey);
    EXPECT_FALSE (bar.isEnteringName());
    const auto saved = folder.getChildFile ("Warm_Bus.vxpreset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Warm/Bus");
    EXPECT_FALSE (bar.showsModified());

    bar.menuItemChosen (PresetBar::kRenameItem);
    type (bar, "Warmer", juce::KeyPress::returnKey);
    EXPECT_FALSE (saved.exists());
    EXPECT_TRUE (folder.getChildFile ("Warmer.vxpreset").existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Warmer");

    juce::String asked;
    bar.confirm = [&asked] (const juce::String& question, std::function<void()> yes) { asked = question; yes(); };
    bar.menuItemChosen (PresetBar::kDeleteItem);
    EXPECT_TRUE (asked.contains ("Warmer"));
    EXPECT_FALSE (folder.getChildFile ("Warmer.vxpreset").exists());
    EXPECT_EQ (bar.getShownName(), "Default");
    EXPECT_TRUE (bar.showsModified()); // the settings stayed; they are not the defaults
    EXPECT_FLOAT_EQ (testing_support::getParam (p, "drive"), 7.5f);

    // A file where the folder should be: the save fails, and the bar says so in orange.
    temp.file ("blocked").replaceWithText ("x");
    p.presets.setLibraryFolder (temp.file ("blocked").getChildFile ("Presets"));
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    type (bar, "Nowhere", juce::KeyPress::returnKey);
    EXPECT_TRUE (bar.getMessage().startsWith ("Cannot create the preset folder")) << bar.getMessage();
    const auto image = paintToImage (bar);
    EXPECT_GT (countPixels (image, image.getBounds(), isOrange), 20);
    savePng (image, "preset-bar-problem.png");
}

// What typing needs in an embedded editor, where the host's window system decides who has the
// keyboard: no button takes it (a pop-up menu closing would hand it to the first one), keys that
// reach the window while a field is open go into the field, the field opens showing the loaded
// preset's name, and a click on the bar's arrows ends the entry before the next preset loads.
TEST (PresetBar, NameEntryAndTypingInAnEmbeddedWindow)
{
    HarmonicsProcessor p;
    TempFolder temp;
    p.presets.setLibraryFolder (temp.file ("Presets"));
    Window w (p, temp.file ("size.txt"));
    auto& bar = w.product().getPresetBar();

    std::function<int (juce::Component&)> buttonsWantingKeys = [&buttonsWantingKeys] (juce::Component& c)
    {
        int n = dynamic_cast<juce::Button*> (&c) != nullptr && c.getWantsKeyboardFocus() ? 1 : 0;
        for (auto* child : c.getChildren())
            n += buttonsWantingKeys (*child);
        return n;
    };
    EXPECT_EQ (buttonsWantingKeys (w.scaled()), 0);

    // Keys with no open field are left to the host.
    EXPECT_FALSE (w.scaled().keyPressed (juce::KeyPress ('x', {}, 'x')));

    bar.step (1);
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    ASSERT_TRUE (bar.isEnteringName());
    EXPECT_EQ (bar.getNameEditor().getText(), "Bus Glue");
    bar.getNameEditor().setText ({}, false);
    for (auto c : juce::String ("Mine"))
        EXPECT_TRUE (w.scaled().keyPressed (juce::KeyPress ((int) c, {}, c)));
    EXPECT_EQ (bar.getNameEditor().getText(), "Mine");
    EXPECT_TRUE (w.scaled().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pump();
    EXPECT_FALSE (bar.isEnteringName());
    EXPECT_EQ (bar.getShownName(), "Mine");

    // An arrow clicked during an entry ends it, and the next entry shows what is loaded then.
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    ASSERT_TRUE (bar.isEnteringName());
    bar.mouseDown (pressAt (bar, bar.nextArrowArea().getCentre()));
    EXPECT_FALSE (bar.isEnteringName());
    const auto loaded = bar.getShownName();
    EXPECT_NE (loaded, "Mine");
    bar.menuItemChosen (PresetBar::kSaveAsItem);
    EXPECT_EQ (bar.getNameEditor().getText(), loaded);
    // Its selection stands out: dark text on the accent.
    EXPECT_GT (bar.getNameEditor().findColour (juce::TextEditor::highlightColourId).getAlpha(), 0xA0);
}

// A/B and undo sit in the header's free end after BYPASS, above the meters, at every size; the
// buttons switch and copy the slots and undo and redo, and so do Ctrl+Z and Ctrl+Shift+Z
// reaching the window.
TEST (HistoryBar, SitsAfterBypassAndWorksByClickAndKey)
{
    auto isCyan = [] (juce::Colour c) { return c.getGreen() > 200 && c.getBlue() > 180 && c.getRed() < 80; };
    for (const char* size : { "75", "100", "200" })
    {
        SCOPED_TRACE (size);
        SizedWindow sized (size);
        auto& p = sized.processor;
        auto& w = *sized.window;
        auto& product = w.product();
        auto& e = product.getGenericEditor();
        auto& bar = product.getHistoryBar();

        const auto area = bar.getBounds();
        EXPECT_EQ (area.getY(), e.powerButton->getY());
        EXPECT_EQ (area.getHeight(), e.powerButton->getHeight());
        EXPECT_GE (area.getX(), e.powerButton->getRight() + 12);
        EXPECT_LE (area.getRight(), e.getWidth() - 12);
        for (const auto& meter : e.meters)
        {
            EXPECT_LE (area.getBottom(), meter.bounds.getY() - 18) << meter.label; // above the readouts
        }
        EXPECT_LE (area.getBottom(), e.meterBounds.getY() - 18);
        for (auto* child : e.getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_FALSE (child->getBounds().intersects (area)) << child->getBounds().toString();
            }
        }
        for (auto* child : product.getChildren())
        {
            if (child != &bar && child != &e && child->isVisible() && child->getWidth() < product.getWidth())
            {
                EXPECT_FALSE (child->getBounds().intersects (area));
            }
        }

        pump (100);
        auto image = w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f);
        const auto onScreen = w.scaled().getLocalArea (&bar, bar.getLocalBounds());
        const auto slotA = w.scaled().getLocalArea (&bar.getSlotButton (0), bar.getSlotButton (0).getLocalBounds());
        EXPECT_GT (countPixels (image, slotA, isCyan), slotA.getWidth() * slotA.getHeight() / 2); // A plays
        // The labels and arrows: light pixels beside the lit slot.
        EXPECT_GT (countPixels (image, onScreen, [] (juce::Colour c) { return c.getBrightness() > 0.45f && c.getSaturation() < 0.3f; }), 20);
        if (juce::String (size) == "200")
            savePng (image.getClippedImage (onScreen.expanded (8).getIntersection (image.getBounds())), "history-bar-200.png");
        EXPECT_FALSE (bar.getUndoButton().isEnabled());

        // B, a change there, the copy back, then undo by key.
        click (bar.getSlotButton (1));
        EXPECT_EQ (p.comparison.active(), vuruvidad::Comparison::B);
        EXPECT_TRUE (bar.getSlotButton (1).getToggleState());
        EXPECT_EQ (bar.getCopyButton().getButtonText(), juce::String::fromUTF8 ("B\xe2\x86\x92" "A"));
        auto* drive = p.parameters.getParameter ("drive");
        drive->beginChangeGesture();
        drive->setValueNotifyingHost (0.5f);
        drive->endChangeGesture();
        EXPECT_TRUE (bar.getUndoButton().isEnabled());
        click (bar.getCopyButton());
        click (bar.getSlotButton (0));
        EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);

        auto& window = w.scaled();
        const auto command = juce::ModifierKeys::commandModifier;
        EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', command, 0))); // the switch back to A
        EXPECT_EQ (p.comparison.active(), vuruvidad::Comparison::B);
        EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', command, 0))); // the drive change
        EXPECT_FLOAT_EQ (drive->getValue(), 0.0f);
        EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);
        click (bar.getUndoButton());
        EXPECT_FLOAT_EQ (drive->getValue(), 0.0f);
        click (bar.getRedoButton());
        EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);
        EXPECT_FALSE (window.keyPressed (juce::KeyPress ('z', 0, 0))); // a plain z is not ours
    }
}

// Each band's stereo mode sits left of the band's name at every size, covering neither the name
// nor any button; a click moves to the next mode in one gesture, the menu lists the four.
TEST (StereoModeButtons, BesideTheBandNamesAndClickedThroughTheModes)
{
    for (const char* size : { "75", "100", "200" })
    {
        SCOPED_TRACE (size);
        SizedWindow sized (size);
        auto& product = sized.window->product();
        auto& e = product.getGenericEditor();
        for (int b = 0; b < 3; ++b)
        {
            auto& button = product.getStereoButton (b);
            const auto area = button.getBounds();
            EXPECT_TRUE (button.isVisible());
            EXPECT_EQ (button.getButtonText(), "L/R");
            for (auto* control : e.controls)
            {
                if (control->paramID != vuruvidad::ids::bandAmount[b])
                    continue;
                const auto& label = control->label;
                const int textWidth = juce::roundToInt (vx::stringWidth (label.getFont(), label.getText()));
                const int textLeft = label.getBounds().getCentreX() - textWidth / 2;
                EXPECT_LT (area.getRight(), textLeft) << label.getText();
                EXPECT_EQ (area.getCentreY(), label.getBounds().getY() + 9);
            }
            for (const auto& mini : e.minis)
            {
                EXPECT_FALSE (mini.button->getBounds().expanded (1).intersects (area)) << mini.button->getBounds().toString();
            }
            for (auto* child : product.getChildren())
            {
                if (child != &button && child != &e && child->isVisible() && child->getWidth() < product.getWidth())
                {
                    EXPECT_FALSE (child->getBounds().intersects (area)) << child->getBounds().toString();
                }
            }
        }
    }

    HarmonicsProcessor p;
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& button = w.product().getStereoButton (1);
    GestureCounter gestures (*p.parameters.getParameter ("midstereo"));
    const juce::StringArray shown { "MID", "SIDE", "M/S", "L/R" };
    for (int i = 0; i < 4; ++i)
    {
        click (button);
        EXPECT_EQ (testing_support::getParam (p, "midstereo"), (float) ((i + 1) % 4));
        EXPECT_EQ (button.getButtonText(), shown[i]);
        EXPECT_EQ (button.getToggleState(), i < 3); // lit but in plain L/R
    }
    EXPECT_EQ (gestures.begins, 4);
    EXPECT_EQ (gestures.ends, 4);
    EXPECT_EQ (p.history.size(), 4u);

    EXPECT_EQ (menuItemTexts (button.menu()), juce::StringArray ({ "L/R", "Mid", "Side", "M/S" }));
    button.choose (2);
    EXPECT_EQ (testing_support::getParam (p, "midstereo"), 2.0f);
    EXPECT_EQ (button.getButtonText(), "SIDE");
}

// The oversampling sits right after the latency readout: a click moves to the next factor in
// one gesture (lit above 4x), the menu lists the three, and the readout follows the latency the
// host is told.
TEST (OversamplingButton, ClickedThroughTheFactorsWithTheLatencyFollowing)
{
    HarmonicsProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    TempFolder temp;
    temp.file ("size.txt").replaceWithText ("100");
    Window w (p, temp.file ("size.txt"));
    auto& button = w.product().getOversamplingButton();
    auto& e = w.product().getGenericEditor();
    EXPECT_EQ (button.getButtonText(), "4x");
    EXPECT_FALSE (button.getToggleState());

    GestureCounter gestures (*p.parameters.getParameter ("oversampling"));
    const juce::StringArray shown { "8x", "16x", "4x" };
    const int latency[] = { 65, 68, 61 };
    for (int i = 0; i < 3; ++i)
    {
        click (button);
        EXPECT_EQ (testing_support::getParam (p, "oversampling"), (float) ((i + 1) % 3));
        EXPECT_EQ (button.getButtonText(), shown[i]);
        EXPECT_EQ (button.getToggleState(), i < 2);
        pump (250); // the processor's tick tells the host, the editor's repaints the readout
        EXPECT_EQ (p.getLatencySamples(), latency[i]);
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        e.paintEntireComponent (g, false);
        EXPECT_EQ (e.lastLatency, latency[i]);
        if (i == 1)
            savePng (w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f), "oversampling-16x.png");
    }
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 3);
    EXPECT_EQ (p.history.size(), 3u);

    EXPECT_EQ (menuItemTexts (button.menu()), juce::StringArray ({ "4x", "8x", "16x" }));
}
