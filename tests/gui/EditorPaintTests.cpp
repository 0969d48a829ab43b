// The maker's look and the generic editor's painting, checked on pixels and geometry.
#include "GuiTestSupport.h"

#include "framework/Palette.h"
#include "plugin/editor/EditorAssembly.h"
#include "plugin/editor/HarmonicsEditor.h"

#include <cstdlib>

using namespace gui_testing;

namespace
{
// Sets the environment variable for as long as the object lives. The tests declare it before the
// editor they build, so the variable is already there during construction and, as locals die in
// reverse order, still there when the editor goes. It ends by unsetting the variable, not by
// restoring an earlier value.
struct ScopedNeon
{
    ScopedNeon() { setenv ("VX_NEON", "", 1); }
    ~ScopedNeon() { unsetenv ("VX_NEON"); }
};

// Calls the look's background routine directly, so text is not drawn and the highlighted and
// pressed states are plain arguments that need no mouse. The image starts transparent, which lets
// callers read the alpha of a shadow or body on its own.
juce::Image paintButton (juce::TextButton& b, bool highlighted = false, bool down = false)
{
    vx::Look look;
    b.setLookAndFeel (&look);
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    {
        // The inner scope ends the Graphics before the image is returned, so no drawing context is
        // still open on it when pixels are read.
        juce::Graphics g (image);
        look.drawButtonBackground (g, b, b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                           : juce::TextButton::buttonColourId),
                                   highlighted, down);
    }
    // The look is a local of this function, so the button must let go of it before it is
    // destroyed.
    b.setLookAndFeel (nullptr);
    return image;
}

// Walks the extent of the first image only, so both images must have the same size for the answer
// to mean equality.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The product's generic editor (1036 x 220) out of a full product window.
struct ProductFixture
{
    ProductFixture()
    {
        // The settings path lies in a folder that is not expected to exist, so no remembered
        // window size should influence the editor's dimensions.
        outer.reset (vuruvidad::view::createEditor (processor, juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                                   .getChildFile ("vx-no-such-settings/window-size.txt")));
        // The static_cast relies on createEditor returning a ScaledEditor; the product editor is
        // that wrapper's content. The pointer does not own anything and is valid only as long as
        // outer is.
        product = dynamic_cast<vuruvidad::view::HarmonicsEditor*> (static_cast<vx::ScaledEditor*> (outer.get())->getContent());
    }
    // The processor has to be told before the unique_ptr deletes the editor; members are destroyed
    // only after this body has run.
    ~ProductFixture() { processor.editorBeingDeleted (outer.get()); }
    vx::Editor& generic() { return product->getGenericEditor(); }

    // Declared before outer so that it is destroyed after it: the editor refers to the processor
    // until its end.
    HarmonicsProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> outer;
    vuruvidad::view::HarmonicsEditor* product = nullptr;
};
} // namespace

TEST (Look, KnobGeometry)
{
    // The expected numbers follow from the shorter side. For 104 x 86: size 86 - 12 = 74, half of
    // it 37, body 37 - 11 = 26, shadow and arc 37 - 3 = 34, rim 0.11 * 26 = 2.86 and cap 26 - 2.86
    // = 23.14. The centre is that of the whole bounds, here 52, 43.
    struct Case { float w, h, cx, cy, size, hs, R, Rs, Ra, rim, rc; };
    const std::vector<Case> cases {
        { 100, 100, 50, 50, 88, 44, 33, 41, 41, 3.63f, 29.37f },
        { 100, 140, 50, 70, 88, 44, 33, 41, 41, 3.63f, 29.37f },
        { 104, 86, 52, 43, 74, 37, 26, 34, 34, 2.86f, 23.14f },
    };
    for (const auto& c : cases)
    {
        const auto k = vx::KnobGeometry::forBounds (0, 0, c.w, c.h);
        EXPECT_FLOAT_EQ (k.cx, c.cx);
        EXPECT_FLOAT_EQ (k.cy, c.cy);
        EXPECT_FLOAT_EQ (k.size, c.size);
        EXPECT_FLOAT_EQ (k.outer, c.hs);
        EXPECT_FLOAT_EQ (k.body, c.R);
        EXPECT_FLOAT_EQ (k.shadow, c.Rs);
        EXPECT_FLOAT_EQ (k.arc, c.Ra);
        EXPECT_NEAR (k.rim, c.rim, 1e-5f);
        EXPECT_NEAR (k.cap, c.rc, 1e-5f);
    }
    // Tiny knobs clamp instead of turning inside out, and still draw.
    const auto tiny = vx::KnobGeometry::forBounds (0, 0, 20, 20);
    // By the same arithmetic 20 - 12 = 8, half is 4, and 4 - 11 would give a body of -7; it has to
    // stop at 0.
    EXPECT_EQ (tiny.body, 0.0f);
    EXPECT_GE (tiny.cap, 0.0f);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (20, 20);
    vx::Look look;
    slider.setLookAndFeel (&look);
    EXPECT_TRUE (paintToImage (slider).isValid());
    // The look was declared after the slider and is destroyed first, so the slider must be
    // detached here.
    slider.setLookAndFeel (nullptr);
}

TEST (Look, PowerButtonGeometry)
{
    // The circle starts 9 px from the left, so its centre is 9 + 6.5 = 15.5, and it sits half a
    // pixel below the middle: 24 / 2 + 0.5. The text begins 3 px after the circle, at 9 + 13 + 3 =
    // 25, and stops 5 px short of the right edge.
    const auto normal = vx::PowerButtonGeometry::forSize (98, 24);
    EXPECT_FLOAT_EQ (normal.diameter, 13.0f);
    EXPECT_FLOAT_EQ (normal.radius, 6.5f);
    EXPECT_FLOAT_EQ (normal.cx, 15.5f);
    EXPECT_FLOAT_EQ (normal.cy, 12.5f);
    EXPECT_EQ (normal.textArea, juce::Rectangle<float> (25, 0, 68, 24));

    // A lower button shrinks the circle but keeps the margins: centre 9 + 3 = 12, text from 9 + 6
    // + 3 = 18.
    const auto small = vx::PowerButtonGeometry::forSize (98, 16);
    EXPECT_FLOAT_EQ (small.diameter, 6.0f);
    EXPECT_FLOAT_EQ (small.cx, 12.0f);
    EXPECT_FLOAT_EQ (small.cy, 8.5f);
    EXPECT_FLOAT_EQ (small.textArea.getX(), 18.0f);
}

TEST (Look, RaisedAndFlatButtons)
{
    juce::TextButton raised ("x"), flatTrue ("x"), flatFalse ("x");
    for (auto* b : { &raised, &flatTrue, &flatFalse })
        b->setSize (80, 24);
    flatTrue.getProperties().set ("vxFlat", true);
    flatFalse.getProperties().set ("vxFlat", false); // presence is what counts

    const auto raisedImage = paintButton (raised);
    EXPECT_TRUE (sameImage (paintButton (flatTrue), paintButton (flatFalse)));
    EXPECT_FALSE (sameImage (raisedImage, paintButton (flatTrue)));

    // A raised button casts a shadow below its body; pressed, it has none and sits lower.
    raised.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    // Row 23 is the last of the 24 rows. With the outline made transparent just above, alpha found
    // there comes from the shadow.
    EXPECT_GT (paintButton (raised).getPixelAt (40, 23).getAlpha(), 0x20);
    EXPECT_EQ (paintButton (raised, false, true).getPixelAt (40, 23).getAlpha(), 0);

    // Unlit it shows its outline colour at the edge; lit it has no outline.
    raised.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    // Both body colours are black so that the lit and unlit cases differ only in their edge. A
    // grey pixel has equal red and green, so red minus green measures the red outline alone.
    raised.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    raised.setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
    const auto unlitEdge = paintButton (raised).getPixelAt (0, 12);
    raised.setToggleState (true, juce::dontSendNotification);
    const auto litEdge = paintButton (raised).getPixelAt (0, 12);
    EXPECT_GT (unlitEdge.getRed() - unlitEdge.getGreen(), 0x20);
    EXPECT_LE (std::abs (litEdge.getRed() - litEdge.getGreen()), 3); // just the grey body

    // Disabled: half the alpha.
    juce::TextButton disabled ("x");
    disabled.setSize (80, 24);
    // Flat, so that no raised shadow mixes into the alpha sampled at the centre.
    disabled.getProperties().set ("vxFlat", true);
    disabled.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    const int enabledAlpha = paintButton (disabled).getPixelAt (40, 12).getAlpha();
    disabled.setEnabled (false);
    EXPECT_NEAR (paintButton (disabled).getPixelAt (40, 12).getAlpha(), enabledAlpha / 2, 2);
}

TEST (EditorPaint, LatencyReadout)
{
    // Zero and negative latencies share one text. Otherwise it is samples / rate * 1000: 128 /
    // 48000 gives 2.67, shown as 2.7. A rate of 0 must yield 0.0 and not a division by zero.
    EXPECT_EQ (vx::Editor::latencyText (0, 48000.0), "ZERO LATENCY");
    EXPECT_EQ (vx::Editor::latencyText (-3, 48000.0), "ZERO LATENCY");
    EXPECT_EQ (vx::Editor::latencyText (128, 48000.0), "LATENCY 2.7 ms");
    EXPECT_EQ (vx::Editor::latencyText (960, 48000.0), "LATENCY 20 ms");
    EXPECT_EQ (vx::Editor::latencyText (61, 0.0), "LATENCY 0.0 ms");

    // The tooltip keeps two decimals, which tells 65 samples (1.354 ms) from 68 (1.417 ms); with
    // one decimal both would read 1.4.
    EXPECT_EQ (vx::Editor::latencyTooltip (65, 48000.0), "Latency: 65 samples (1.35 ms), reported to the host");
    EXPECT_EQ (vx::Editor::latencyTooltip (68, 48000.0), "Latency: 68 samples (1.42 ms), reported to the host");
    EXPECT_EQ (vx::Editor::latencyTooltip (0, 48000.0), "No latency");
}

// What the window shows of the readout follows the latency, even when the change lands while
// the window is busy repainting something else (a meter, every tick during playback).
TEST (EditorPaint, LatencyReadoutNeverStaysStale)
{
    EditorFixture f ({ "a" });
    auto& e = *f.editor;
    // From here on ticks happen only where the test calls timerCallback, which fixes the order of
    // paint and tick.
    e.stopTimer();
    f.processor.setRateAndBufferSizeDetails (48000.0, 512);
    f.processor.setLatencySamples (65);
    e.timerCallback();
    e.setVisible (true); // a hidden component asks for no repaint
    // The component takes ownership of the store. It is created after the tick above, so its first
    // picture already shows 65 samples.
    auto* store = new BackingStore (e);
    e.setCachedComponentImage (store);
    const auto strip = e.latencyReadoutArea();
    // A fresh paint of the whole editor, bypassing the store: the reference for what the readout
    // should look like now.
    const auto readoutNow = [&] { return paintToImage (e).getClippedImage (strip); };
    // What has accumulated in the store, changed only by the areas that were flushed.
    const auto shownReadout = [&] { return store->image().getClippedImage (strip); };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto at65 = readoutNow();

    // No value equals 65, and each differs from the one before it, so every round needs a new
    // text. Even the nearest, 61, is 1.27 ms against 1.35 ms.
    for (const int latency : { 61, 0, 512, 61 })
    {
        f.processor.setLatencySamples (latency);
        // Another part of the window (a meter, a knob) repaints first.
        const auto elsewhere = e.getLocalBounds().removeFromBottom (20);
        // If this area touched the top strip, exposing it would repaint the readout by itself and
        // the check below would prove nothing.
        ASSERT_FALSE (elsewhere.intersects (e.getLocalBounds().removeFromTop (vx::Editor::kTopStrip)));
        // This paint runs after the latency changed but before the tick, clipped to another area.
        // An editor that noted the new latency while painting would see no change at the tick and
        // never request the readout's repaint.
        store->exposeOnly (elsewhere);
        e.timerCallback();
        store->flush();
        EXPECT_TRUE (same (shownReadout(), readoutNow())) << latency;
        // Guards against the comparison above passing because neither picture had moved on from
        // the starting text.
        EXPECT_FALSE (same (shownReadout(), at65)) << latency;
    }
    // Deletes the store while the editor it refers to is still alive.
    e.setCachedComponentImage (nullptr);
}

TEST (EditorPaint, BackgroundLogoAndMeters)
{
    EditorFixture f ({ "a" });
    auto& e = *f.editor;
    e.stopTimer();
    auto image = paintToImage (e);

    // Plain background away from the widgets; the logo fills the left panel's box.
    EXPECT_EQ (image.getPixelAt (3, e.getHeight() - 3), vx::kBg);
    EXPECT_EQ (image.getPixelAt (200, e.getHeight() - 3), vx::kBg);
    EXPECT_NE (image.getPixelAt (12 + 83, e.getHeight() / 2), vx::kBg);
    int logoPixels = 0;
    for (int y = 0; y < e.getHeight(); ++y)
        for (int x = 0; x < 190; ++x)
            if (image.getPixelAt (x, y) != vx::kBg)
            {
                ++logoPixels;
                // The box spans x 11 to 178 and keeps 11 px clear at top and bottom; anything
                // drawn outside it in the first 190 columns fails.
                EXPECT_TRUE (juce::Rectangle<int> (11, 11, 168, e.getHeight() - 22).contains (x, y)) << x << "," << y;
            }
    EXPECT_GT (logoPixels, 5000);

    // Built-in meter: empty at 0 (or below), full at its maximum, hanging or rising.
    const auto mb = e.meters[0].bounds;
    // Writes the level straight into the meter, skipping the tick and its gradual fall. Here dy
    // counts from the top of the meter.
    auto barAt = [&] (float level, bool up, int dy)
    {
        e.meters[0].level = level;
        e.meters[0].fillsUp = up;
        return paintToImage (e).getPixelAt (mb.getCentreX(), mb.getY() + dy);
    };
    EXPECT_EQ (barAt (60.0f, false, 4), vx::kCyan);
    EXPECT_EQ (barAt (60.0f, false, mb.getHeight() - 4), vx::kCyan);
    EXPECT_EQ (barAt (0.0f, false, 4), vx::kPanel);
    EXPECT_EQ (barAt (-10.0f, true, mb.getHeight() - 4), vx::kPanel);
    // The range is 0 to 60, so 30 fills half: rising, the bottom is lit and the top empty;
    // hanging, the other way round.
    EXPECT_EQ (barAt (30.0f, true, mb.getHeight() - 4), vx::kCyan);
    EXPECT_EQ (barAt (30.0f, true, 4), vx::kPanel);
    EXPECT_EQ (barAt (30.0f, false, 4), vx::kCyan);
    EXPECT_EQ (barAt (30.0f, false, mb.getHeight() - 4), vx::kPanel);

    // Further meters from minDb (empty) to above maxDb (full), always from the bottom.
    float value = -60.0f;
    vx::Editor::Meter extra;
    extra.label = "Extra";
    // Reads the local by reference, so the test can move the meter by assigning to value; with the
    // timer stopped it is read only while that local exists.
    extra.source = [&value] { return value; };
    extra.text = [] { return juce::String ("-"); };
    e.stopTimer();
    e.addMeter (extra);
    const auto b = e.meters[1].bounds;
    // Ticks first, so the source is read, then paints. Unlike in barAt, dy is a y position in the
    // editor, not an offset into the meter.
    auto barAfterTick = [&] (int dy) { e.timerCallback(); return paintToImage (e).getPixelAt (b.getCentreX(), dy); };
    EXPECT_EQ (barAfterTick (b.getBottom() - 4), vx::kPanel);
    value = 6.0f;
    EXPECT_EQ (barAfterTick (b.getY() + 4), vx::kCyan);
    value = std::numeric_limits<float>::quiet_NaN(); // reads as the bottom: the bar falls back from full
    // A rise shows in one tick, but a fall covers a fifth of the remaining way each tick. After 40
    // ticks 0.8^40, about 0.013 %, of the distance is left, far less than a pixel.
    for (int tick = 0; tick < 40; ++tick)
        e.timerCallback();
    EXPECT_EQ (barAfterTick (b.getBottom() - 4), vx::kPanel);

    // Text after a line break becomes the caption; without one the meter's own label is used.
    EXPECT_EQ (vx::Editor::readoutAndCaption ("-24 dB\nLow", "Meter"), std::make_pair (juce::String ("-24 dB"), juce::String ("Low")));
    EXPECT_EQ (vx::Editor::readoutAndCaption ("-24 dB", "Meter"), std::make_pair (juce::String ("-24 dB"), juce::String ("Meter")));
}

TEST (EditorPaint, HeadingsAndGroupFrames)
{
    EditorFixture hooked ({ "[a", "onoff]" });
    // The first cell's frame is 98 px wide, as the single group below shows, and the second adds
    // 104: 193 + 98 + 104 = 395.
    const auto frame = hooked.editor->groupFramePath (0, 1).getBounds();
    EXPECT_FLOAT_EQ (frame.getX(), 193.0f);
    EXPECT_FLOAT_EQ (frame.getRight(), 395.0f);
    EXPECT_FLOAT_EQ (frame.getY(), 47.0f);
    EXPECT_FLOAT_EQ (frame.getBottom(), 179.0f);
    // The band around the button is narrower than the knob part: its top edge runs at y 72.
    EXPECT_TRUE (hooked.editor->groupFramePath (0, 1).contains (380.0f, 74.0f));
    EXPECT_FALSE (hooked.editor->groupFramePath (0, 1).contains (380.0f, 70.0f));
    // This point lies above y 72 and is inside only because the knob part reaches up to 47.
    EXPECT_TRUE (hooked.editor->groupFramePath (0, 1).contains (250.0f, 50.0f));

    EditorFixture single ({ "[a]" });
    EXPECT_EQ (single.editor->groupFramePath (0, 0).getBounds(), juce::Rectangle<float> (193, 47, 98, 132));

    // A lower-case heading is drawn in capitals with a rule under it.
    EditorFixture heading ({ "#tone", "a", "b", "c", "d", "e", "f" });
    const auto image = paintToImage (*heading.editor);
    int ruleCyan = 0;
    // Six knobs at 104 px each, less 12, make 612, so the rule must cover x 196 to 807 without a
    // gap. Any pixel that is not background counts, whatever its colour.
    for (int x = 196; x < 196 + 612; ++x)
        ruleCyan += image.getPixelAt (x, 71) != vx::kBg ? 1 : 0;
    EXPECT_EQ (ruleCyan, 612);
    EXPECT_EQ (image.getPixelAt (196 + 620, 71), vx::kBg);
}

TEST (NeonBackdrop, RenderedOnceAndReusedUntilResized)
{
    {
        EditorFixture plain ({ "a" });
        EXPECT_FALSE ((bool) plain.editor->backdrop);
    }
    ScopedNeon neon;
    ProductFixture f;
    auto& e = f.generic();
    ASSERT_TRUE ((bool) e.backdrop);
    // The image is made by the first paint, not by the constructor.
    EXPECT_FALSE (e.backdropCache.isValid());

    paintToImage (e);
    ASSERT_TRUE (e.backdropCache.isValid());
    // Twice the editor's size in each direction: 2 * 1036 by 2 * 220.
    EXPECT_EQ (e.backdropCache.getWidth(), 2072);
    EXPECT_EQ (e.backdropCache.getHeight(), 440);
    // Compares the identity of the pixel store, not its contents: a second rendering would look
    // the same but live in another object.
    const auto* first = e.backdropCache.getPixelData();
    const auto image = paintToImage (e);
    EXPECT_EQ (e.backdropCache.getPixelData(), first);

    // The bottom two rows are the background colour, fully opaque (within the rounding of
    // the half-size image draw).
    auto nearBg = [] (juce::Colour c)
    {
        return c.getAlpha() == 255 && std::abs (c.getRed() - vx::kBg.getRed()) <= 2
            && std::abs (c.getGreen() - vx::kBg.getGreen()) <= 2 && std::abs (c.getBlue() - vx::kBg.getBlue()) <= 2;
    };
    for (int x = 0; x < e.getWidth(); x += 7)
    {
        EXPECT_TRUE (nearBg (image.getPixelAt (x, e.getHeight() - 1))) << x;
        EXPECT_TRUE (nearBg (image.getPixelAt (x, e.getHeight() - 2))) << x;
    }
    // Not plain: the glows and ribbons show somewhere in the left panel.
    int lit = 0;
    // Column 5 lies left of the logo's box, which starts at 11, so what is lit here is not the
    // logo.
    for (int y = 0; y < e.getHeight(); ++y)
        lit += image.getPixelAt (5, y) != vx::kBg ? 1 : 0;
    EXPECT_GT (lit, 10);

    e.setSize (1112, 220);
    paintToImage (e);
    EXPECT_EQ (e.backdropCache.getWidth(), 2224);
    EXPECT_EQ (e.backdropCache.getHeight(), 440);

    // An empty editor draws nothing and makes no image.
    juce::Image none (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (none);
    // Cleared first, so that a valid cache after the call could only have been made by it.
    e.backdropCache = juce::Image();
    e.backdrop (g, {});
    EXPECT_FALSE (e.backdropCache.isValid());
}

// The sample pictures (written for a look) show what every editor shows: the title in cyan,
// the latency readout, each knob, and with the neon backdrop a background that is not plain.
TEST (EditorPaint, SampleEditorPictures)
{
    std::vector<juce::Image> images;
    // Plain comes first: the comparison after the loop relies on images[0] being plain and
    // images[1] neon.
    for (bool withNeon : { false, true })
    {
        SCOPED_TRACE (withNeon ? "neon" : "plain");
        // Declared before the fixture, so the variable is set when the editor is built and
        // outlives it.
        std::unique_ptr<ScopedNeon> neon (withNeon ? new ScopedNeon() : nullptr);
        EditorFixture f ({ "!power", "#Tone", "[a", "onoff]", "?b", "~drive3", "=abc", "#Band", "c>bandon", "|d", "*Reset:a,b,c,d" });
        f.editor->addMiniToggle ("c", "onoff", "S");
        // Raw value 1 picks the second item of this choice, "Off", so the picture includes a band
        // that is switched off.
        f.processor.set ("bandon", 1.0f);
        f.processor.setLatencySamples (61);
        auto& e = *f.editor;
        const auto image = paintToImage (e);
        savePng (image, withNeon ? "generic-editor-neon.png" : "generic-editor.png");
        images.push_back (image);

        const auto count = [&image] (juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
        {
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += test (image.getPixelAt (x, y)) ? 1 : 0;
            return n;
        };
        // A range rather than the exact colour, because the smoothed edges of text blend into the
        // background.
        const auto cyan = [] (juce::Colour c) { return c.getGreen() > 180 && c.getBlue() > 160 && c.getRed() < 90; };
        const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.35f; };
        EXPECT_GT (count ({ vx::Editor::kLeftPanel + 8, 8, 60, 28 }, cyan), 60) << "the title";
        EXPECT_GT (count (e.latencyReadoutArea().withWidth (70), light), 40) << "the latency readout";
        for (auto* c : e.controls)
        {
            // Controls without a slider, or with a hidden one, have nothing to count here.
            if (c->slider != nullptr && c->slider->isVisible()) // a knob, or a fader's slim track
            {
                EXPECT_GT (count (c->slider->getBounds().reduced (4), [] (juce::Colour col) { return col != vx::kBg; }),
                           c->slider->getWidth() * c->slider->getHeight() / 24) << c->paramID;
            }
        }
    }
    // The neon backdrop shows behind the controls.
    const auto area = images[0].getBounds().withTrimmedLeft (vx::Editor::kLeftPanel).withTrimmedTop (vx::Editor::kTopStrip);
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            differing += images[0].getPixelAt (x, y) != images[1].getPixelAt (x, y) ? 1 : 0;
    // Stepping by two both ways samples a quarter of the pixels, and more than a tenth of those
    // must differ: an area of 1000 x 100 gives 25000 samples and needs over 2500.
    EXPECT_GT (differing, area.getWidth() * area.getHeight() / 4 / 10);
}
