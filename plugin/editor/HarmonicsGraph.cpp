/*
 * Draws the live spectra of the input, the output and the added harmonics over a logarithmic
 * frequency axis, and lets the user drag the two band splits. A timer tick turns the newest
 * stretch of the shared sample rings into three smoothed curves and asks for a repaint; paint()
 * only reads those stored curves. Split lines, band names, chip blocks and mouse hits take their
 * positions from splitX(), so they agree on where a band begins. A press near a split opens a host
 * gesture, dragging writes the parameter, and the release closes the gesture.
 */
#include "HarmonicsGraph.h"

#include "framework/Fonts.h"
#include "framework/Palette.h"

#include <cmath>

namespace vuruvidad::view
{
namespace
{
// The frequency axis, 30 Hz to 20 kHz in equal octaves: where a frequency lies as a fraction of
// the plot's width, and back (the points are evenly spaced on it: point k lies at k / 149).
constexpr double kLowestHz = 30.0, kHighestHz = 20000.0;
// Natural log of the axis' whole span, about 6.50. It divides in one direction and multiplies in
// the other, so the two functions below are exact inverses.
const double kLogSpan = std::log (kHighestHz / kLowestHz);
// 1 kHz gives ln(33.3) / 6.50 = 0.54, a little right of the middle. The result isn't limited:
// frequencies outside the axis fall below 0 or above 1.
float frequencyFraction (double f) { return (float) (std::log (f / kLowestHz) / kLogSpan); }
// A fraction of 0.5 gives the geometric middle of the axis, about 775 Hz, not the arithmetic one.
double frequencyAtFraction (double fraction) { return kLowestHz * std::exp (fraction * kLogSpan); }
} // namespace

// Each limit sits where rounding would spill into the next format, so the text never reads "1000
// Hz" or "10.0 kHz".
juce::String frequencyReadout (double hz)
{
    // 999.4 rounds to "999 Hz"; 999.5 would round to 1000, so it goes on to "1.0 kHz".
    if (hz < 999.5)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    // 9940 Hz reads "9.9 kHz"; from 9950 Hz one decimal would round up to 10.0, so whole kHz take
    // over and it reads "10 kHz".
    if (hz < 9950.0)
        return juce::String (hz / 1000.0, 1) + " kHz";
    return juce::String (juce::roundToInt (hz / 1000.0)) + " kHz";
}

// Fills the tables spectrum() depends on and creates the chips before the timer starts, so the
// first tick finds everything in place.
HarmonicsGraph::HarmonicsGraph (EditorTaps& t, juce::AudioProcessorValueTreeState& tree)
    : taps (t), parameters (tree), lowSplit (tree, ids::lowsplit), highSplit (tree, ids::highsplit)
{
    // A Hann window, which fades both ends of the block to zero so that a tone between two bins
    // leaks less into its neighbours. Its mean is 0.5, which the factor 4 in spectrum() makes up
    // for.
    for (int n = 0; n < kFftSize; ++n)
        window[(size_t) n] = 0.5f - 0.5f * std::cos ((float) n * 6.2831855f * (1.0f / (float) kFftSize));
    for (int k = 0; k < kPoints; ++k)
    {
        frequencies[(size_t) k] = displayFrequency (k);
        // +3 dB per octave above 1 kHz (and less below) so that music reads roughly flat.
        tiltDb[(size_t) k] = (float) (3.0 * std::log2 (frequencies[(size_t) k] / 1000.0));
    }
    // Input and output begin below the plot's floor of -96 dB, so the curves rise from the bottom.
    // Zeros would start them at the top edge, from where they would sink slowly.
    inputSpectrum.fill (-120.0f);
    outputSpectrum.fill (-120.0f);
    harmonicSpectrum.fill (-160.0f);
    fftData.fill (0.0f);
    // getParameter() gives null for an ID the tree doesn't have; mouseDown() checks for that
    // before it starts a drag.
    splitParameters = { parameters.getParameter (ids::lowsplit), parameters.getParameter (ids::highsplit) };
    for (int b = 0; b < 3; ++b)
    {
        // The chips lie in one flat array, three to a band in the order level, mix, dynamics.
        // layOutBandControls() relies on this order: band 1's dynamics is at 3 * 1 + 2 = 5.
        auto make = [this] (const char* id, const char* shortName, const char* unit, vx::ValueChip::WheelSteps steps)
        { return std::make_unique<vx::ValueChip> (*parameters.getParameter (id), shortName, unit, steps); };
        // Wheel steps in the units the chips show: 0.5 dB, 1 % of mix, 2 % of dynamics.
        bandControls[(size_t) (3 * b)] = make (ids::bandLevel[b], "LVL", "dB", { 0.5f, 0.1f });
        bandControls[(size_t) (3 * b + 1)] = make (ids::bandMix[b], "MIX", "%", { 1.0f, 0.1f });
        bandControls[(size_t) (3 * b + 2)] = make (ids::bandDynamics[b], "DYN", "%", { 2.0f, 1.0f });
    }
    for (auto& chip : bandControls)
        addAndMakeVisible (*chip);
    // Counts this graph among the readers of the taps for as long as it lives. The destructor
    // takes the count back, so the two must stay paired.
    taps.graphReaders.fetch_add (1);
    // A tick every 33 ms, about 30 a second. The smoothing factors in spectrum() apply per tick,
    // so another interval changes how fast the curves move.
    startTimer (33);
}

// The splits as drawn and hit-tested: both parameter values and the sample rate passed through the
// shared rule. The qualified name is needed, as the bare one would find this member.
SplitFrequencies HarmonicsGraph::effectiveSplits() const noexcept
{
    return vuruvidad::effectiveSplits (lowSplit.get(), highSplit.get(), taps.currentSampleRate.load (std::memory_order_relaxed));
}

HarmonicsGraph::~HarmonicsGraph()
{
    // The ticks end first, so no callback reads the rings once this reader is no longer counted.
    stopTimer();
    taps.graphReaders.fetch_sub (1);
}

// Point 0 lies at 30 Hz and the last point at 20 kHz. The cast to double keeps the division from
// being done in integers, which would give 0 for each point but the last.
double HarmonicsGraph::displayFrequency (int point)
{
    return frequencyAtFraction (point / (double) (kPoints - 1));
}

HarmonicsGraph::BinSpan HarmonicsGraph::binSpan (int point, double sampleRate)
{
    return binSpanAt (displayFrequency (point), sampleRate);
}

// The FFT bins within about 6 % either side of a frequency, so a span widens with pitch as the
// axis does. With bins 12 Hz wide, 1 kHz covers 943 to 1060 Hz: bins 78 to 89.
HarmonicsGraph::BinSpan HarmonicsGraph::binSpanAt (double f, double sampleRate)
{
    const double binWidth = sampleRate / kFftSize;
    int lo = (int) std::floor (f / 1.06 / binWidth);
    // Bin 0 holds the constant offset of the signal, not a tone, so no span starts below bin 1.
    if (lo < 2)
        lo = 1;
    lo = juce::jmin (lo, kFftSize / 2 - 1);
    // The lower limit is lo itself, so a span holds at least one bin and the averaging in
    // spectrum() never divides by zero, even for points above half the sample rate.
    const int hi = juce::jlimit (lo, kFftSize / 2 - 1, (int) std::ceil (f * 1.06 / binWidth));
    return { lo, hi };
}

void HarmonicsGraph::resized()
{
    layOutBandControls();
}

// Places each band's three chips in a block centred under its name, in as many columns as the band
// has room for. Blocks are first fitted to their own bands, then pushed apart where a band is too
// narrow.
std::array<HarmonicsGraph::ChipBlock, 3> HarmonicsGraph::bandControlBlocks() const noexcept
{
    const auto plot = plotArea();
    const auto names = bandNameAreas();
    constexpr int inset = 4, apart = 2 * inset;
    const auto widthOf = [] (int columns) { return columns * kChipWidth + (columns - 1) * kChipGap; };
    const int left = juce::roundToInt (plot.getX()) + inset, right = juce::roundToInt (plot.getRight()) - inset;
    std::array<ChipBlock, 3> blocks {};
    for (size_t b = 0; b < 3; ++b)
    {
        const int from = (int) std::ceil (names[b].getX()) + inset, to = (int) std::floor (names[b].getRight()) - inset;
        int columns = 3;
        // Stops at one column even if that doesn't fit either; the passes at the end deal with
        // that case.
        while (columns > 1 && widthOf (columns) > to - from)
            --columns;
        // Rounds 3 / columns up: three columns take one line, two take 2 and one takes 3.
        const int width = widthOf (columns), lines = (3 + columns - 1) / columns;
        int x = juce::roundToInt (names[b].getCentreX()) - width / 2;
        // Only a block that fits can be held inside its band; otherwise the upper limit, to -
        // width, would lie below the lower one.
        if (width <= to - from)
            x = juce::jlimit (from, to - width, x);
        blocks[b] = { { x, kRowTop, width, lines * kChipHeight + (lines - 1) * kChipGap }, columns };
    }
    // A band too narrow for one chip: its column stays inside the plot and clear of the others,
    // left to right, then back from the right edge.
    const auto moveTo = [&blocks] (size_t b, int x) { blocks[b].bounds.setX (x); };
    moveTo (0, juce::jmax (blocks[0].bounds.getX(), left));
    for (size_t b = 1; b < 3; ++b)
        moveTo (b, juce::jmax (blocks[b].bounds.getX(), blocks[b - 1].bounds.getRight() + apart));
    // The way back runs last, so where the plot can't hold all three blocks, the right edge and
    // the gaps win over the left edge.
    moveTo (2, juce::jmin (blocks[2].bounds.getX(), right - blocks[2].bounds.getWidth()));
    for (size_t b = 2; b-- > 0;)
        moveTo (b, juce::jmin (blocks[b].bounds.getX(), blocks[b + 1].bounds.getX() - apart - blocks[b].bounds.getWidth()));
    return blocks;
}

std::array<juce::Rectangle<int>, 3> HarmonicsGraph::bandControlRows() const noexcept
{
    const auto blocks = bandControlBlocks();
    return { blocks[0].bounds, blocks[1].bounds, blocks[2].bounds };
}

// Runs on a resize and whenever a split has moved.
void HarmonicsGraph::layOutBandControls()
{
    // Remembers the split positions this layout was made for; timerCallback() compares against
    // them to tell when the chips must move.
    laidOutSplits = { splitX (0), splitX (1) };
    const auto blocks = bandControlBlocks();
    for (size_t b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
        {
            const int column = k % blocks[b].columns, line = k / blocks[b].columns;
            bandControls[b * 3 + (size_t) k]->setBounds (blocks[b].bounds.getX() + column * (kChipWidth + kChipGap),
                                                         blocks[b].bounds.getY() + line * (kChipHeight + kChipGap), kChipWidth, kChipHeight);
        }
}

void HarmonicsGraph::timerCallback()
{
    if (laidOutSplits != std::array<float, 2> { splitX (0), splitX (1) })
        layOutBandControls(); // the rows follow the splits
    // Read once for all three rings, so that the curves show the same stretch of time.
    const int pos = taps.ringWritePos.load (std::memory_order_acquire);
    spectrum (taps.inputRing, pos, inputSpectrum);
    spectrum (taps.outputRing, pos, outputSpectrum);
    spectrum (taps.harmonicsRing, pos, harmonicSpectrum);
    repaint();
}

// Turns the newest kFftSize samples of a ring into one smoothed level per display point. All three
// curves share fftData as scratch space, so the calls must run one after another.
void HarmonicsGraph::spectrum (const EditorTaps::TapRing& ring, int writePos, std::array<float, kPoints>& out)
{
    const int start = windowStart (writePos);
    // The mask wraps the index, so a window that runs past the end of the ring carries on at its
    // start.
    for (int i = 0; i < kFftSize; ++i)
        fftData[(size_t) i] = ring[(size_t) ((start + i) & EditorTaps::kRingMask)].load (std::memory_order_relaxed) * window[(size_t) i];
    // JUCE's transform works in place on a buffer twice the FFT size, and the upper half still
    // holds what the previous call left there.
    std::fill (fftData.begin() + kFftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    const double rate = taps.currentSampleRate.load (std::memory_order_relaxed);
    for (int k = 0; k < kPoints; ++k)
    {
        const auto span = binSpanAt (frequencies[(size_t) k], rate);
        double power = 0.0;
        for (int b = span.lo; b <= span.hi; ++b)
            power += (double) fftData[(size_t) b] * fftData[(size_t) b];
        // The mean power, not the sum: otherwise the wide spans at high frequencies would read
        // louder merely for holding more bins.
        power /= (double) (span.hi - span.lo + 1);

        // A full-scale sine under this window peaks at a quarter of the FFT size, so 4 / kFftSize
        // brings that bin to 1.0, or 0 dB. The 1e-9 keeps silence at -180 dB instead of the log of
        // zero.
        const float level = 20.0f * std::log10 ((float) std::sqrt (power) * 4.0f * (1.0f / (float) kFftSize) + 1e-9f)
                          + tiltDb[(size_t) k];
        float& value = out[(size_t) k];
        // Rises fast and falls slowly: from -60 towards -40 dB a tick moves 12 dB, to -48, while
        // from -40 towards -60 it moves only 3.6 dB, to -43.6.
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

    const auto plot = plotArea();
    const float px = plot.getX(), py = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    const float plotBottom = py + ph;
    const float lowSplitX = splitX (0), highSplitX = splitX (1);

    // The grid, with the two strong lines at the splits.
    g.setFont (vx::font (vx::kSmallestText));
    for (int f : { 50, 100, 200, 500, 1000, 2000, 4000, 10000 })
    {
        const float x = xForFrequency (f);
        // Compared in whole pixels, as the lines are drawn: a grid line in a split's column is
        // left out, but its label stays.
        const bool underASplit = (int) x == (int) lowSplitX || (int) x == (int) highSplitX;
        g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x1A));
        if (ph > 0.0f && ! underASplit)
            g.drawVerticalLine ((int) x, py, plotBottom);
        g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x99));
        const auto text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        g.drawText (text, juce::Rectangle<float> (x - 20.0f, plotBottom + 2.0f, 40.0f, 14.0f), juce::Justification::centred, true);
    }
    g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x59));
    if (ph > 0.0f)
        for (float x : { lowSplitX, highSplitX })
            g.drawVerticalLine ((int) x, py, plotBottom);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::roundToInt (px), juce::roundToInt (py), juce::roundToInt (pw), juce::roundToInt (ph));

        // The level axis: -18 dB at the top, -96 dB at the bottom, -57 dB halfway. Anything beyond
        // is held at the edge.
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
        // Takes the path by value: closing the copy along the bottom edge leaves the caller's
        // curve open, so stroking it draws no frame around the area.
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

    // The labels over the curves, each on a plate of the background, so that a tall curve
    // neither hides them nor takes their contrast.
    auto label = [&g] (const juce::String& text, juce::Rectangle<float> area, juce::Justification where, juce::Colour colour, bool bold)
    {
        const auto f = vx::font (vx::kSmallestText, bold);
        // Four pixels of margin on each side of the text, but never wider than the area. An area
        // of 8 pixels or less has no room for text, so the label is dropped.
        const float width = juce::jmin (area.getWidth(), std::ceil (vx::stringWidth (f, text)) + 8.0f);
        if (width <= 8.0f || area.getHeight() <= 0.0f)
            return;
        const float left = where.testFlags (juce::Justification::right) ? area.getRight() - width : area.getCentreX() - width * 0.5f;
        const juce::Rectangle<float> plate (left, area.getY() + 1.0f, width, juce::jmax (0.0f, area.getHeight() - 2.0f));
        g.setColour (vx::kBg.withAlpha ((juce::uint8) 0xE6));
        g.fillRoundedRectangle (plate, 3.0f);
        g.setColour (colour);
        g.setFont (f);
        g.drawText (text, plate, juce::Justification::centred, true);
    };
    const auto names = bandNameAreas();
    const auto nameColour = vx::kCream.withAlpha ((juce::uint8) 0xA6);
    for (size_t b = 0; b < names.size(); ++b)
        label (juce::String (ids::bandNames[b]).toUpperCase(), names[b], juce::Justification::centred, nameColour, true);
    // The area starts 17 pixels below the plot's top, just under the band names, and ends 6 pixels
    // inside its right edge. In a plot 18 pixels high or less its height becomes 0, and label()
    // draws nothing.
    label ("ADDED HARMONICS (shown +" + juce::String ((int) kHarmonicsOffsetDb) + " dB)",
           juce::Rectangle<float> (28.0f, 33.0f, juce::jmax (0.0f, pw - 12.0f), juce::jlimit (0.0f, 17.0f, ph - 18.0f)),
           juce::Justification::centredRight, vx::kOrange, false);

    // A split that modulation moves: where it plays now, a dashed line in modulation's colour
    // (the solid line, which the user drags, stays the host's value).
    if (taps.modulationRunning.load (std::memory_order_relaxed))
        for (int split = 0; split < 2; ++split)
        {
            const float host = split == 0 ? lowSplit.get() : highSplit.get();
            const float now = taps.modulatedValues[(size_t) (split == 0 ? modulation::Target::lowSplit : modulation::Target::highSplit)].load (std::memory_order_relaxed);
            // A shift of up to 0.1 % of the host's value, 0.2 Hz at 200 Hz, draws no second line.
            // Written as a negated "greater than", the test also skips a value that is not a
            // number.
            if (! (std::abs (now - host) > 0.001f * host))
                continue;
            // Passes through the same rule as the solid line, with the other split at its host
            // value.
            const auto playing = vuruvidad::effectiveSplits (split == 0 ? now : lowSplit.get(), split == 0 ? highSplit.get() : now,
                                                             taps.currentSampleRate.load (std::memory_order_relaxed));
            const float x = xForFrequency (split == 0 ? playing.low : playing.high);
            const float dashes[] = { 4.0f, 3.0f };
            g.setColour (juce::Colour (0xFFFF9F43u));
            g.drawDashedLine (juce::Line<float> (x, py, x, py + ph), dashes, 2, 1.5f);
        }

    // While a split is dragged: its frequency in a small box beside the line, under the names.
    if (dragged >= 0)
    {
        const float x = splitX (dragged);
        const auto splits = effectiveSplits();
        const auto text = frequencyReadout (dragged == 0 ? splits.low : splits.high);
        const juce::Font font = vx::font (vx::kSmallestText, true);
        const float width = std::ceil (vx::stringWidth (font, text)) + 12.0f;
        // Right of the line if the box fits inside the plot, else left of it.
        const float left = x + 6.0f + width <= px + pw ? x + 6.0f : x - 6.0f - width;
        const juce::Rectangle<float> box (left, py + 18.0f, width, 16.0f);
        g.setColour (vx::kBg.withAlpha ((juce::uint8) 0xE6));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x59));
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
        g.setColour (vx::kCream);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, false);
    }
}

// The panel's margins and the room for the labels taken off the component: 44 pixels of width and
// 48 of height. At a height of 230 the plot runs from y = 16 to 198. Each step stops at 0, so a
// tiny component gives an empty plot, never a negative one.
juce::Rectangle<float> HarmonicsGraph::plotArea() const noexcept
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float pw = juce::jmax (0.0f, juce::jmax (0.0f, w - 20.0f) - 24.0f);
    float ph = juce::jmax (0.0f, juce::jmax (0.0f, h - 12.0f) - 20.0f);
    ph -= juce::jmin (16.0f, ph);
    return { 22.0f, 16.0f, pw, ph };
}

float HarmonicsGraph::xForFrequency (double hz) const noexcept
{
    const auto plot = plotArea();
    return plot.getX() + plot.getWidth() * frequencyFraction (hz);
}

double HarmonicsGraph::frequencyForX (float x) const noexcept
{
    const auto plot = plotArea();
    // A plot without width has no scale to read from, so any x then gives the axis' lowest
    // frequency.
    const double fraction = plot.getWidth() > 0.0f ? (x - plot.getX()) / plot.getWidth() : 0.0;
    return frequencyAtFraction (fraction);
}

std::array<juce::Rectangle<float>, 3> HarmonicsGraph::bandNameAreas() const noexcept
{
    const auto plot = plotArea();
    const float px = plot.getX(), py = plot.getY(), right = plot.getRight();
    const float lowSplitX = splitX (0), highSplitX = splitX (1);
    return { juce::Rectangle<float> (px, py, lowSplitX - px, 16.0f), juce::Rectangle<float> (lowSplitX, py, highSplitX - lowSplitX, 16.0f),
             juce::Rectangle<float> (highSplitX, py, right - highSplitX, 16.0f) };
}

float HarmonicsGraph::splitX (int split) const noexcept
{
    const auto splits = effectiveSplits();
    return xForFrequency (split == 0 ? splits.low : splits.high);
}

// Gives 0 for the low split, 1 for the high one and -1 for neither. Only x counts, so a line can
// be grabbed at any height; at equal distance the low split wins.
int HarmonicsGraph::splitNear (float x) const noexcept
{
    constexpr float kGrab = 5.0f; // pixels either side of a line
    const float low = std::abs (x - splitX (0)), high = std::abs (x - splitX (1));
    if (juce::jmin (low, high) > kGrab)
        return -1;
    return low <= high ? 0 : 1;
}

void HarmonicsGraph::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (splitNear (e.position.x) >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void HarmonicsGraph::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// From here on, dragged >= 0 means that the parameter exists and its gesture is open. mouseDrag()
// and mouseUp() use the pointer on the strength of that.
void HarmonicsGraph::mouseDown (const juce::MouseEvent& e)
{
    dragged = splitNear (e.position.x);
    if (dragged >= 0 && splitParameters[(size_t) dragged] != nullptr)
    {
        auto& param = *splitParameters[(size_t) dragged];
        param.beginChangeGesture();
        // JUCE reports a double-click only after its second release, when the gesture has
        // ended; the second press already carries the click count, so the reset happens here,
        // inside the gesture that press opens, and the rest of it leaves the split alone.
        resetting = e.getNumberOfClicks() >= 2;
        if (resetting)
            param.setValueNotifyingHost (param.getDefaultValue());
    }
    else
    {
        // Also clears a split that was hit but has no parameter.
        dragged = -1;
    }
    repaint();
}

void HarmonicsGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragged < 0 || resetting)
        return;
    auto& param = *splitParameters[(size_t) dragged];
    // The pixel goes back through the axis to Hz, then to the 0 to 1 range hosts work in. The
    // chips follow at the next timer tick.
    param.setValueNotifyingHost (param.convertTo0to1 ((float) frequencyForX (e.position.x)));
    repaint();
}

void HarmonicsGraph::mouseUp (const juce::MouseEvent&)
{
    // Closes the gesture mouseDown() opened, after a reset as well, so that the host sees each
    // begin matched by an end.
    if (dragged >= 0)
        splitParameters[(size_t) dragged]->endChangeGesture();
    dragged = -1;
    resetting = false;
    repaint();
}
} // namespace vuruvidad::view
