// Every text the editor draws is readable at 75 %, where the window is smallest: its capitals at
// least 6 px tall and a contrast of at least 4.5:1 against what is behind it, with the curves
// playing under it. Measured from the rendering: each glyph as drawn (its font and colour, with
// every transparency layer it is drawn through), against the pixels behind it in the same frame
// painted without its text.
#include "ProductWindow.h"
#include "framework/Fonts.h"


#include <algorithm>

using namespace gui_testing;
using namespace product_testing;

namespace
{
struct DrawnGlyph
{
    juce::Rectangle<float> box; // the glyph's ink, in the image's pixels
    float capHeight = 0.0f;     // of the font as drawn, in pixels
    juce::Colour colour;        // the text colour with every opacity applied
};

// Renders as the software renderer does and notes every glyph; with `withText` off, draws no
// glyphs at all, for the pixels behind the text.
class TextRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    TextRecorder (const juce::Image& image, bool withText) : juce::LowLevelGraphicsSoftwareRenderer (image), drawText (withText) {}

    void beginTransparencyLayer (float opacity) override
    {
        layers.push_back (opacity);
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (! layers.empty())
            layers.pop_back();
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        const float height = font.getHeight();
        const auto full = stack->transform.getTransformWith (juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (t));
        if (auto typeface = font.getTypefacePtr(); typeface != nullptr && stack->fillType.isColour())
        {
            juce::Path glyph, capital;
            typeface->getOutlineForGlyph (glyphNumber, glyph);
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions ("H", glyphs, offsets);
            if (! glyph.isEmpty() && ! glyphs.isEmpty())
            {
                typeface->getOutlineForGlyph (glyphs[0], capital);
                float opacity = 1.0f;
                for (float layer : layers)
                    opacity *= layer;
                const auto colour = stack->fillType.colour;
                glyphsDrawn.push_back ({ glyph.getBoundsTransformed (full), capital.getBoundsTransformed (full).getHeight(),
                                         colour.withMultipliedAlpha (opacity) });
            }
        }
        if (drawText)
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<DrawnGlyph> glyphsDrawn;

private:
    const bool drawText;
    std::vector<float> layers;
};

double luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

struct TextRun
{
    juce::Rectangle<float> box;
    float capHeight = 0.0f;
    double worstContrast = 100.0;
    juce::Colour text, behind;
};

// The editor's text in runs (one colour and size on one line), each with its smallest contrast.
std::vector<TextRun> measureText (juce::Component& window, const char* pictureName)
{
    const auto w = window.getWidth(), h = window.getHeight();
    juce::Image withText (juce::Image::ARGB, w, h, true), behind (juce::Image::ARGB, w, h, true);
    TextRecorder drawing (withText, true), hiding (behind, false);
    {
        juce::Graphics g (drawing);
        window.paintEntireComponent (g, true);
    }
    {
        juce::Graphics g (hiding);
        window.paintEntireComponent (g, true);
    }
    savePng (withText, pictureName);

    struct Run : TextRun
    {
        juce::uint32 argb = 0;
    };
    std::vector<Run> runs;
    for (const auto& glyph : drawing.glyphsDrawn)
    {
        const auto area = glyph.box.getSmallestIntegerContainer().getIntersection ({ 0, 0, w, h });
        if (area.isEmpty())
            continue;
        // What is behind the glyph: the median pixel of its box with no text drawn.
        std::vector<juce::Colour> pixels;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                pixels.push_back (behind.getPixelAt (x, y));
        std::nth_element (pixels.begin(), pixels.begin() + (long) pixels.size() / 2, pixels.end(),
                          [] (juce::Colour a, juce::Colour b) { return luminance (a) < luminance (b); });
        const auto back = pixels[pixels.size() / 2].withAlpha ((juce::uint8) 0xFF);
        const auto shown = back.overlaidWith (glyph.colour);
        const double ratio = contrast (shown, back);

        // One run: one colour and size, on one line, its letters close together.
        auto same = std::find_if (runs.begin(), runs.end(), [&glyph] (const Run& r)
        {
            return r.argb == glyph.colour.getARGB() && std::abs (r.capHeight - glyph.capHeight) < 0.05f
                && std::abs (r.box.getBottom() - glyph.box.getBottom()) < glyph.capHeight * 0.5f
                && glyph.box.getX() - r.box.getRight() < glyph.capHeight * 1.5f && r.box.getX() - glyph.box.getRight() < glyph.capHeight * 1.5f;
        });
        if (same == runs.end())
        {
            runs.emplace_back();
            same = runs.end() - 1;
            same->argb = glyph.colour.getARGB();
            same->box = glyph.box;
        }
        auto& run = *same;
        run.box = run.box.getUnion (glyph.box);
        run.capHeight = glyph.capHeight;
        if (ratio < run.worstContrast)
        {
            run.worstContrast = ratio;
            run.text = glyph.colour;
            run.behind = back;
        }
    }
    return { runs.begin(), runs.end() };
}
} // namespace

TEST (Readability, EveryTextAt75PercentIsLargeAndContrastedEnough)
{
    // The default settings, the preset whose high split is high and the one whose harmonics reach
    // the top of the graph, each with music playing.
    for (const char* preset : { "Default", "Air Lift", "Lo-Fi Crush", "Tempo Pump Drive" })
    {
        SCOPED_TRACE (preset);
        SizedWindow sized ("75");
        auto& p = sized.processor;
        p.prepareToPlay (48000.0, 512);
        for (const auto& factory : p.presets.factoryBank())
            if (factory.name == preset)
                p.presets.apply (factory);
        auto& w = *sized.window;
        playMusic (p, 2);
        pump (200);
        ASSERT_NEAR ((float) w.scaled().getWidth() / (float) w.product().getWidth(), 0.75f, 0.02f);

        const auto name = juce::String ("readability-75-") + juce::String (preset).toLowerCase().replaceCharacter (' ', '-') + ".png";
        const auto runs = measureText (w.scaled(), name.toRawUTF8());
        ASSERT_GT (runs.size(), 30u) << "the editor's texts were found";
        juce::String table; // beside the picture: every run with its measures
        for (const auto& run : runs)
            table << run.box.toNearestInt().toString() << "\tcap " << juce::String (run.capHeight, 2) << "\tcontrast "
                  << juce::String (run.worstContrast, 2) << "\t" << run.text.toDisplayString (true) << " on " << run.behind.toDisplayString (false) << "\n";
        screenshotFolder().getChildFile (name.replace (".png", ".txt")).replaceWithText (table);
        for (const auto& run : runs)
        {
            const auto where = run.box.toNearestInt().toString() + " " + run.text.toDisplayString (true) + " on " + run.behind.toDisplayString (false);
            EXPECT_GE (run.capHeight, 6.0f - 0.05f) << "capitals too small at " << where;
            EXPECT_GE (run.worstContrast, 4.5) << "too little contrast at " << where;
        }
    }
}
