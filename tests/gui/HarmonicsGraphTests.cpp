// The harmonics graph: spectra, split lines and each band's Level, Mix and Dynamics.
#include "ProductWindow.h"

#include "../AllocationGuard.h"

using namespace gui_testing;
using namespace product_testing;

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
    HarmonicsGraph graph (p.taps, p.parameters);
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
    HarmonicsGraph graph (p.taps, p.parameters);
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
        p.taps.inputRing[(size_t) i].store (0.5f * (float) std::sin (2.0 * testing_support::kPi * 256.0 * i / 4096.0));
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
        EXPECT_EQ (p.taps.graphReaders.load(), 1);
        {
            Window two (p, temp.file ("size.txt"));
            EXPECT_EQ (p.taps.graphReaders.load(), 2);
        }
        EXPECT_EQ (p.taps.graphReaders.load(), 1); // capture goes on for the editor still open
    }
    EXPECT_EQ (p.taps.graphReaders.load(), 0);

    HarmonicsGraph graph (p.taps, p.parameters);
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
    SizedWindow open ("100", true);
    auto& p = open.processor;
    auto& graph = open.graph();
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
    SizedWindow open ("100", true);
    auto& p = open.processor;
    auto& graph = open.graph();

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
            // Between its own split lines wherever the band can hold one chip.
            if (names[b].getWidth() >= (float) HarmonicsGraph::kChipWidth + 8.0f)
            {
                EXPECT_GE ((float) rows[b].getX(), names[b].getX()) << b;
                EXPECT_LE ((float) rows[b].getRight(), names[b].getRight()) << b;
            }
        }
    };
    expectRowsClear (true);
    for (auto [low, high] : { std::pair { 40.0f, 16000.0f }, { 1000.0f, 1000.0f }, { 40.0f, 1000.0f }, { 700.0f, 16000.0f },
                              { 200.0f, 7000.0f }, { 200.0f, 12000.0f }, { 500.0f, 1000.0f } })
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

// The chips take the wheel in even steps of their units (finer with Shift), a run of notches as
// one gesture and one undo step, and offer a value box and the default on a right-click.
TEST (Graph, BandChipsTakeTheWheelAndTypedValues)
{
    SizedWindow open ("100", true);
    auto& p = open.processor;
    auto& graph = open.graph();
    auto wheel = [] (vx::ValueChip& chip, float notches, bool shift = false)
    {
        const auto at = chip.getLocalBounds().getCentre().toFloat();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at,
                                  shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys(),
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &chip, &chip, juce::Time::getCurrentTime(), at,
                                  juce::Time::getCurrentTime(), 0, false);
        juce::MouseWheelDetails details {};
        details.deltaY = notches * vx::ValueChip::kWheelNotch;
        chip.mouseWheelMove (e, details);
    };
    auto value = [&p] (const char* id) { auto* q = p.parameters.getParameter (id); return q->convertFrom0to1 (q->getValue()); };

    struct Case { int band, which; const char* id; float start, notches; bool fine; float expected; };
    const Case cases[] = {
        { 0, 0, "lowlevel", 0.0f, 1, false, 0.5f },     { 0, 0, "lowlevel", 1.3f, 1, false, 1.5f },
        { 0, 0, "lowlevel", 1.3f, -1, false, 1.0f },    { 0, 0, "lowlevel", 0.0f, 3, true, 0.3f },
        { 0, 0, "lowlevel", 17.8f, 2, false, 18.0f },   { 1, 1, "midmix", 100.0f, -1, false, 99.0f },
        { 1, 1, "midmix", 100.0f, -1, true, 99.9f },    { 1, 1, "midmix", 50.5f, 1, false, 51.0f },
        { 2, 2, "highdynamics", 0.0f, 1, false, 2.0f }, { 2, 2, "highdynamics", 0.0f, -1, true, -1.0f },
        { 2, 2, "highdynamics", -99.0f, -1, false, -100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start) + " by " + juce::String (c.notches) + (c.fine ? " fine" : ""));
        testing_support::setParam (p, c.id, c.start);
        auto& chip = graph.getBandControl (c.band, c.which);
        for (int n = 0; n < (int) std::abs (c.notches); ++n)
            wheel (chip, c.notches > 0 ? 1.0f : -1.0f, c.fine);
        EXPECT_NEAR (value (c.id), c.expected, 1.0e-4f);
    }
    // A trackpad's fractions of a notch add up to steps.
    auto& lowLevel = graph.getBandControl (0, 0);
    testing_support::setParam (p, "lowlevel", 0.0f);
    for (int n = 0; n < 4; ++n)
        wheel (lowLevel, 0.25f);
    EXPECT_NEAR (value ("lowlevel"), 0.5f, 1.0e-4f);
    pump (vx::WheelGesture::kRestMs + 150);

    // Twenty notches are one gesture, ended once the wheel rests, and one undo step.
    p.history.clear();
    testing_support::setParam (p, "lowlevel", 0.0f);
    pump();
    GestureCounter gestures (*p.parameters.getParameter ("lowlevel"));
    for (int n = 0; n < 20; ++n)
        wheel (lowLevel, 1.0f);
    EXPECT_NEAR (value ("lowlevel"), 10.0f, 1.0e-4f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0) << "the run is still under way";
    pump (vx::WheelGesture::kRestMs + 150);
    EXPECT_EQ (gestures.ends, 1);
    ASSERT_EQ (p.history.size(), 1u);
    p.history.undo();
    EXPECT_FLOAT_EQ (value ("lowlevel"), 0.0f);
    p.history.redo();
    EXPECT_NEAR (value ("lowlevel"), 10.0f, 1.0e-4f);

    // A drag during a run ends the run first: gestures never overlap.
    wheel (lowLevel, 1.0f);
    const auto centre = lowLevel.getLocalBounds().getCentre();
    lowLevel.mouseDown (pressAt (lowLevel, centre));
    EXPECT_EQ (gestures.begins - gestures.ends, 1) << "only the drag's";
    lowLevel.mouseUp (pressAt (lowLevel, centre));
    EXPECT_EQ (gestures.begins, gestures.ends);

    // The right-click's menu: the value, a value box, and the default when away from it.
    testing_support::setParam (p, "lowlevel", 10.0f);
    auto texts = menuItemTexts (lowLevel.menu());
    EXPECT_EQ (texts.joinIntoString ("|"), "Low Level: +10.0 dB|Type a value...|Default (0.0 dB)");
    const auto before = p.history.size();
    struct Typed { const char* text; bool escape; float expected; };
    for (auto [text, escape, expected] : { Typed { "-3,5 dB", false, -3.5f }, Typed { "7", true, -3.5f }, Typed { "loud", false, -3.5f },
                                           Typed { "+99", false, 18.0f }, Typed { " 2.2 ", false, 2.2f } })
    {
        SCOPED_TRACE (text);
        lowLevel.showValueBox();
        auto* box = lowLevel.valueBox();
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isVisible());
        EXPECT_EQ (box->getBounds(), lowLevel.getLocalBounds());
        box->setText (text, true);
        box->keyPressed (juce::KeyPress (escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        pump();
        EXPECT_NEAR (value ("lowlevel"), expected, 1.0e-4f);
        EXPECT_EQ (lowLevel.valueBox(), nullptr) << "closed";
    }
    EXPECT_EQ (gestures.begins, gestures.ends);
    EXPECT_EQ (p.history.size(), before + 3) << "each value typed is one step";
    lowLevel.setToDefault();
    EXPECT_FLOAT_EQ (value ("lowlevel"), 0.0f);
    EXPECT_EQ (p.history.size(), before + 4);
    const auto atDefault = lowLevel.menu();
    juce::PopupMenu::MenuItemIterator it (atDefault);
    while (it.next())
    {
        if (it.getItem().itemID == vx::ValueChip::kMenuDefault)
        {
            EXPECT_FALSE (it.getItem().isEnabled) << "already at its default";
        }
    }
}

TEST (Graph, FrequencyReadouts)
{
    struct Case { double hz; const char* text; };
    for (auto [hz, text] : { Case { 40.0, "40 Hz" }, Case { 212.4, "212 Hz" }, Case { 999.4, "999 Hz" }, Case { 999.7, "1.0 kHz" },
                             Case { 4321.0, "4.3 kHz" }, Case { 9949.0, "9.9 kHz" }, Case { 12345.0, "12 kHz" } })
        EXPECT_EQ (vuruvidad::view::frequencyReadout (hz), text);
}
