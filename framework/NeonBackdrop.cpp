// The optional neon backdrop of vx::Editor: corner glows, two ribbons of luminous strands,
// a fade along the bottom edge and a dark halo behind the title panel. Rendered once at twice
// the editor's size and reused until the size changes.
#include "Editor.h"

#include "Palette.h"

#include <cmath>

namespace vx
{
namespace
{
const juce::Colour kViolet { 0xFFB45CFFu };

// The fade has three stops: full alpha at the centre, 30 % of it at half the radius and nothing at
// the radius. The whole area is filled, but beyond the radius the colour is transparent.
void glow (juce::Graphics& g, juce::Rectangle<float> area, float cx, float cy, float radius, juce::Colour c, float alpha)
{
    juce::ColourGradient gradient (c.withAlpha (alpha), cx, cy, c.withAlpha (0.0f), cx + radius, cy, true);
    gradient.addColour (0.5, c.withAlpha (0.3f * alpha));
    g.setGradientFill (gradient);
    g.fillRect (area);
}

// A bundle of curves from p1 to p2. amplitude and spread are in pixels, cycles counts the waves
// along the way, phase is in radians and intensity scales the opacities.
struct Ribbon
{
    juce::Point<float> p1, p2;
    float amplitude, cycles, phase;
    int strands;
    float spread, intensity;

    // j runs from 0 to strands - 1 and t from 0 to 1 along the ribbon. The result is the point on
    // the straight line, pushed sideways along its normal.
    juce::Point<float> strandPoint (int j, float t) const
    {
        const auto d = p2 - p1;
        // The minimum of 1 avoids a division by zero when p1 and p2 coincide.
        const float length = juce::jmax (std::hypot (d.x, d.y), 1.0f);
        const juce::Point<float> normal (-d.y / length, d.x / length);
        // Needs at least two strands, which draw checks first. Six strands with a spread of 34 get
        // offsets from -17 to 17.
        const float u = (float) j / (float) (strands - 1);
        const float offset = (u - 0.5f) * spread;
        // Falls to 0 at both ends, so the strands meet at p1 and p2. At t = 1 rounding can make
        // the sine slightly negative, and pow with a fractional exponent would then return NaN,
        // hence the clamp.
        const float envelope = std::pow (juce::jmax (std::sin (juce::MathConstants<float>::pi * t), 0.0f), 1.3f);
        // The first term fans the strands out; the second sways them together, with a small lag
        // from strand to strand.
        const float shift = offset * envelope * (1.0f + 0.35f * std::sin (5.0f * t + 2.0f * u))
                          + amplitude * envelope * std::sin (0.9f * u + juce::MathConstants<float>::twoPi * cycles * t + phase);
        return p1 + d * t + normal * shift;
    }

    void draw (juce::Graphics& g) const
    {
        if (strands < 2)
            return;

        const float K = intensity;
        // Steps by two, so with six strands the strips 0-1, 2-3 and 4-5 are filled and the spaces
        // between them stay open.
        for (int i = 0; i + 1 < strands; i += 2)
        {
            juce::Path band;
            band.startNewSubPath (strandPoint (i, 0.0f));
            for (int m = 1; m <= 120; ++m)
                band.lineTo (strandPoint (i, (float) m / 120.0f));
            // Walks back along the neighbouring strand so that the path encloses the strip.
            for (int m = 120; m >= 0; --m)
                band.lineTo (strandPoint (i + 1, (float) m / 120.0f));
            band.closeSubPath();
            g.setGradientFill (juce::ColourGradient (kCyan.withAlpha (0.1f * K), p1, kViolet.withAlpha (0.16f * K), p2, false));
            g.fillPath (band);
        }

        for (int j = 0; j < strands; ++j)
        {
            juce::Path strand;
            strand.startNewSubPath (strandPoint (j, 0.0f));
            for (int m = 1; m <= 160; ++m)
                strand.lineTo (strandPoint (j, (float) m / 160.0f));

            const bool accent = j == 0 || j == 3;
            auto gradientWith = [&] (float alphaScale)
            {
                juce::ColourGradient gradient (kCyan.withAlpha ((accent ? 0.9f : 0.45f) * K).withMultipliedAlpha (alphaScale), p1,
                                               kViolet.withAlpha ((accent ? 1.0f : 0.6f) * K).withMultipliedAlpha (alphaScale), p2, false);
                gradient.addColour (0.45, kViolet.interpolatedWith (kCyan, 0.35f).withAlpha ((accent ? 1.0f : 0.5f) * K).withMultipliedAlpha (alphaScale));
                return gradient;
            };

            // Accent strands get a wide, faint stroke first, so the thin bright line lands on top
            // of its own glow.
            if (accent)
            {
                g.setGradientFill (gradientWith (0.16f));
                g.strokePath (strand, juce::PathStrokeType (5.0f));
            }
            g.setGradientFill (gradientWith (1.0f));
            g.strokePath (strand, juce::PathStrokeType (accent ? 1.3f : 0.7f));
        }
    }
};

// The order matters: the bottom fade covers the glows but not the ribbons, and the halo comes last
// to darken everything behind it. k dims the glows and ribbons only.
void renderNeon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float right = x + w, bottom = y + h, k = 0.55f;

    glow (g, area, x - 40.0f, bottom - 125.0f, 200.0f, kCyan, 0.18f * k);
    glow (g, area, x + 30.0f, bottom - 35.0f, 230.0f, kViolet, 0.32f * k);
    glow (g, area, right - 90.0f, y - 40.0f, 250.0f, kViolet, 0.24f * k);
    glow (g, area, right - 300.0f, y - 60.0f, 200.0f, kCyan, 0.08f * k);

    g.setGradientFill (juce::ColourGradient (kBg.withAlpha (0.0f), 0.0f, bottom - 44.0f, kBg, 0.0f, bottom - 2.0f, false));
    g.fillRect (juce::Rectangle<float> (x, bottom - 44.0f, w, 44.0f));

    // The left ribbon starts 50 pixels outside the area and the right one ends 40 outside it, so
    // those pinched ends are cut off.
    Ribbon { { x - 50.0f, bottom - 90.0f }, { x + 186.0f, bottom - 14.0f }, 10.0f, 0.62f, 2.5f, 6, 34.0f, 0.85f * k }.draw (g);
    Ribbon { { right - 330.0f, y + 34.0f }, { right + 40.0f, y + 2.0f }, 11.0f, 1.0f, 0.3f, 6, 16.0f, 0.8f * k }.draw (g);

    juce::ColourGradient halo (kBg.withAlpha ((juce::uint8) 0xEB), x + 95.0f, y + h / 2.0f,
                               kBg.withAlpha ((juce::uint8) 0), x + 230.0f, y + h / 2.0f, true);
    // The halo's radius is 135, so this stop lies about 84 pixels from its centre.
    halo.addColour (0.62, kBg.withAlpha ((juce::uint8) 0xCC));
    g.setGradientFill (halo);
    g.fillRect (area);
}
} // namespace

void Editor::setNeonBackdrop (bool variant)
{
    juce::ignoreUnused (variant); // the product only uses the standard variant
    // Dropping the image makes the next paint render it afresh.
    backdropCache = juce::Image();
    backdrop = [this] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        renderBackdrop (area);
        if (backdropCache.isValid() && ! g.getClipBounds().isEmpty())
            g.drawImage (backdropCache, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    };
    repaint();
}

// The size is the only thing compared, so any other change to the picture must clear
// backdropCache. An 800 x 500 area gives a 1600 x 1000 image.
void Editor::renderBackdrop (juce::Rectangle<int> area)
{
    const int w2 = area.getWidth() * 2, h2 = area.getHeight() * 2;
    if (backdropCache.isValid() && backdropCache.getWidth() == w2 && backdropCache.getHeight() == h2)
        return;

    // An empty editor has nothing to show and needs no image.
    if (w2 <= 0 || h2 <= 0)
    {
        backdropCache = juce::Image();
        return;
    }

    backdropCache = juce::Image (juce::Image::ARGB, w2, h2, true);
    juce::Graphics ig (backdropCache);
    // Lets renderNeon work in editor pixels. It draws at the area's own coordinates, so the area
    // has to start at 0, 0 to fill the image.
    ig.addTransform (juce::AffineTransform::scale (2.0f));
    renderNeon (ig, area.toFloat());
}
} // namespace vx
