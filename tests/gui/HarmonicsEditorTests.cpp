// The assembled editor: its buttons and chips, meters, sizes and screenshots.
#include "ProductWindow.h"

#include <map>

#include "framework/Fonts.h"

#include <cstdlib>

using namespace gui_testing;
using namespace product_testing;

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
    EXPECT_EQ (bandLevelText (-100.0f), "-");
    EXPECT_EQ (bandLevelText (-60.0f), "-");
    EXPECT_EQ (bandLevelText (-59.5f), "-60 dB");
    EXPECT_EQ (bandLevelText (-59.4f), "-59 dB");
    EXPECT_EQ (bandLevelText (-24.2f), "-24 dB");
    EXPECT_EQ (bandLevelText (-0.4f), "0 dB");
    EXPECT_EQ (bandLevelText (std::numeric_limits<float>::quiet_NaN()), "-");

    HarmonicsProcessor p;
    TempFolder temp;
    Window w (p, temp.file ("size.txt"));
    auto& e = w.product().getGenericEditor();
    p.taps.bandLevelDb[0].store (-24.0f);
    p.taps.bandLevelDb[2].store (-12.6f);
    // The three band meters alike: each its band's level from -60 to 0 dB, rising from the
    // bottom, with the same fall (a band at -24 dB shows there at once, and falls back by a
    // fifth of the way each tick once it is silent).
    ASSERT_EQ (e.meters.size(), 3u);
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ (e.meters[b].label, vuruvidad::ids::bandNames[b]);
        EXPECT_EQ (e.meters[b].minDb, -60.0f);
        EXPECT_EQ (e.meters[b].maxDb, 0.0f);
        EXPECT_TRUE (e.meters[b].fillsUp);
    }
    EXPECT_EQ (e.meters[0].source(), -24.0f);
    EXPECT_EQ (e.meters[0].text(), "-24 dB");
    EXPECT_EQ (e.meters[2].text(), "-13 dB");
    EXPECT_EQ (e.meters[2].source(), -12.6f);
    e.stopTimer();
    e.timerCallback();
    EXPECT_EQ (e.meters[0].level, -24.0f);
    EXPECT_EQ (e.meters[2].level, -12.6f);
    p.taps.bandLevelDb[0].store (vuruvidad::kSilentLevelDb);
    p.taps.bandLevelDb[2].store (vuruvidad::kSilentLevelDb);
    e.timerCallback();
    EXPECT_NEAR (e.meters[0].level, -24.0f * 0.8f - 60.0f * 0.2f, 1e-4f);
    EXPECT_NEAR (e.meters[2].level, -12.6f * 0.8f - 60.0f * 0.2f, 1e-4f);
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
    EXPECT_EQ (product.getHeight(), 606);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1036, 220));
    EXPECT_EQ (product.getGraph().getBounds(), juce::Rectangle<int> (0, 220, 1036, 230));
    EXPECT_EQ (product.getModulationPanel().getBounds(), juce::Rectangle<int> (0, 450, 1036, 156)); // the modulation strip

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
    // The processor's tick is stopped: the clicks show their own effect, inside their own calls.
    ProcessorInternals::messageThreadWork (p).stop();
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

    // LINK on again: the bands align on the Low type at once, inside the click's gesture.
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

TEST (ProductEditor, ScreenshotsWithMusicPlaying)
{
    struct Shot { const char* file; const char* scale; bool neon; };
    std::map<juce::String, juce::Image> taken;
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

        playMusic (p, 3); // a few seconds, with the editor's timers running as in a host
        pump (300);
        unsetenv ("VX_NEON");

        const auto image = w.scaled().createComponentSnapshot (w.scaled().getLocalBounds(), true, 1.0f);
        savePng (image, shot.file);
        taken[shot.file] = image;

        // What the picture shows: the window at its scale (the remembered one, or the largest the
        // display holds), the graph's curves in its lower part (orange harmonics, cyan input)
        // and the lit meters on the right of the header.
        const float scale = w.scaled().getShownScale();
        EXPECT_LE (scale, (float) juce::String (shot.scale).getIntValue() / 100.0f + 1.0e-3f);
        EXPECT_NEAR (image.getWidth(), 1036.0f * scale, 1.0f);
        const auto content = w.scaled().getLocalArea (&w.product(), w.product().getLocalBounds());
        const auto graphArea = w.scaled().getLocalArea (&w.product().getGraph(), w.product().getGraph().getLocalBounds());
        EXPECT_NEAR (content.getWidth(), image.getWidth(), 1) << content.toString();
        const int graphPixels = graphArea.getWidth() * graphArea.getHeight();
        EXPECT_GT (countPixels (image, graphArea, [] (juce::Colour c) { return c.getRed() > 120 && c.getRed() > c.getGreen() + 20 && c.getGreen() > c.getBlue() + 20; }),
                   graphPixels / 10) << "the added harmonics, filled";
        EXPECT_GT (countPixels (image, graphArea, [] (juce::Colour c) { return c.getGreen() > 150 && c.getBlue() > 130 && c.getRed() < 120; }), 200)
            << "the input's curve";
        const auto meters = content.withTrimmedLeft (content.getWidth() * 4 / 5).withHeight (juce::roundToInt (200.0f * scale));
        EXPECT_GT (countPixels (image, meters, [] (juce::Colour c) { return c.getGreen() > 200 && c.getBlue() > 180 && c.getRed() < 80; }),
                   juce::roundToInt (400.0f * scale * scale)) << "the meters lit";

        // The meters and the three curves show the music.
        auto& e = w.product().getGenericEditor();
        EXPECT_GT (e.meters[0].level, -60.0f);
        auto& graph = w.product().getGraph();
        EXPECT_GT (*std::max_element (graph.inputSpectrum.begin(), graph.inputSpectrum.end()), -60.0f);
        EXPECT_GT (*std::max_element (graph.outputSpectrum.begin(), graph.outputSpectrum.end()), -60.0f);
        EXPECT_GT (*std::max_element (graph.harmonicSpectrum.begin(), graph.harmonicSpectrum.end()) + HarmonicsGraph::kHarmonicsOffsetDb, -90.0f);
    }

    // The neon backdrop is drawn behind the same editor: the pictures differ, behind the knobs.
    const auto& plain = taken["vuruvidad-100.png"];
    const auto& neon = taken["vuruvidad-neon.png"];
    ASSERT_EQ (plain.getBounds(), neon.getBounds());
    int differ = 0;
    for (int y = 0; y < plain.getHeight(); y += 2)
        for (int x = 0; x < plain.getWidth(); x += 2)
            if (plain.getPixelAt (x, y) != neon.getPixelAt (x, y))
                ++differ;
    EXPECT_GT (differ, plain.getWidth() * plain.getHeight() / 4 / 20);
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
                // It reads as its own band's: one outline holds the chip, the name and the band's
                // solo, and no other band's.
                const auto outline = product.getBandHeaderOutline (b);
                EXPECT_TRUE (outline.contains (area.toFloat()));
                EXPECT_TRUE (outline.contains (label.getBounds().toFloat().withSizeKeepingCentre ((float) textWidth, 12.0f)));
                for (const auto& mini : e.minis)
                    EXPECT_EQ (outline.contains (mini.button->getBounds().toFloat()), mini.control == control) << label.getText();
                for (int other = 0; other < 3; ++other)
                {
                    if (other != b)
                    {
                        EXPECT_FALSE (outline.intersects (product.getBandHeaderOutline (other))) << label.getText();
                    }
                }
            }
            for (const auto& mini : e.minis)
            {
                EXPECT_FALSE (mini.button->getBounds().expanded (1).intersects (area)) << mini.button->getBounds().toString();
                EXPECT_TRUE (mini.button->getTooltip().endsWith ("Solo")) << mini.button->getTooltip();
            }
            // Chip and solo labels at least 7 px tall on screen.
            const float shown = sized.window->scaled().getShownScale();
            for (auto* chip : { static_cast<juce::TextButton*> (&button), e.minis.front().button.get() })
                EXPECT_GE (e.getLookAndFeel().getTextButtonFont (*chip, chip->getHeight()).getHeight() * shown, 7.0f);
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
    savePng (paintToImage (button).rescaled (button.getWidth() * 4, button.getHeight() * 4), "stereo-chip-side.png"); // the longest label, whole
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
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block) // the audio moves to the new factor
        {
            audio.clear();
            p.processBlock (audio, midi);
        }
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
