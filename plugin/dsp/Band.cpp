/*
 * Runs one band of the split signal per sub-block: oversamples it, shapes it through the
 * generator, brings it back to the host rate and adds it to a shared output. A sub-block goes
 * through in order: setTargets takes the settings, the splitter fills the buffer behind
 * channels(), and process does the rest. Inside process, followEnvelope and drawDriveCurves turn
 * the host-rate signal into a drive curve, shape works on the two oversampled phases in place, and
 * addToOutput applies the solo gain. Glides, crossfade, follower and power tracker carry their
 * state from one sub-block to the next, so prepare has to run first.
 */
#include "Band.h"

#include <algorithm>
#include <cmath>

namespace vuruvidad
{
namespace
{
// A band's mid (L + R) / 2 and side (L - R) / 2 in place of its left and right, and back.
void toMidSide (float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Both results are worked out before either is stored, as the arrays are overwritten in
        // place. Left 1.0 and right 0.5 become mid 0.75 and side 0.25.
        const float m = (left[i] + right[i]) * 0.5f, s = (left[i] - right[i]) * 0.5f;
        left[i] = m;
        right[i] = s;
    }
}

void toLeftRight (float* mid, float* side, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The halving was done on the way in, so a plain sum and difference restore the pair: 0.75
        // and 0.25 give 1.0 and 0.5.
        const float l = mid[i] + side[i], r = mid[i] - side[i];
        mid[i] = l;
        side[i] = r;
    }
}

// What the band loop leaves of a channel it does not shape: the dry path, keep * x.
void keepUnshaped (const BandLoop& loop, float* x) noexcept
{
    // A steady gain of one would change nothing, so the usual case costs no loop.
    if (loop.k0 == 1.0f && loop.kStep == 0.0f)
        return;
    for (int i = 0; i < loop.numSamples; ++i)
        x[i] *= loop.k0 + loop.kStep * (float) (loop.rampStart + loop.rampStride * i);
}
} // namespace

const EngineForms& vectorEngine()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The lambdas capture nothing, which lets them convert to the plain function
    // pointers EngineForms holds.
    static const EngineForms forms {
        [] () -> std::unique_ptr<ThreeBandSplitter> { return std::make_unique<VectorThreeBandSplitter>(); },
        [] (int factor) -> std::unique_ptr<BandOversampler> { return std::make_unique<HalfBandOversampler> (factor); },
        &runBandLoop,
    };
    return forms;
}

void Band::prepare (const juce::dsp::ProcessSpec& spec, const EngineForms& engine, const BandSettings& now, int oversamplingChoice)
{
    const juce::dsp::ProcessSpec stereo { spec.sampleRate, spec.maximumBlockSize, 2 };
    // An oversampler is built for each choice here, so that useOversampling later only moves a
    // pointer and resets filters, without building anything.
    for (int choice = 0; choice < kNumOversamplingChoices; ++choice)
    {
        auto& made = oversamplers[(size_t) choice];
        made = engine.makeOversampler (kOversamplingFactors[choice]);
        made->prepare (stereo);
    }
    oversampler = oversamplers[(size_t) std::clamp (oversamplingChoice, 0, kNumOversamplingChoices - 1)].get();
    runBandLoop = engine.runBandLoop;
    signal.setSize (2, (int) spec.maximumBlockSize);
    signal.clear();
    // Each channel has an even and an odd phase of factor / 2 * length samples, hence four rows of
    // that length at the largest factor.
    fadeCopy.setSize (4, kMaxOversamplingFactor / 2 * (int) spec.maximumBlockSize); // one phase of each channel
    const int segment = glideLength (glideTimes::segment, spec.sampleRate);
    drive.prepare (glideLength (glideTimes::drive, spec.sampleRate), segment, Glide::Scale::decibels);
    on.prepare (glideLength (glideTimes::bandOn, spec.sampleRate), segment, Glide::Scale::linear);
    solo.prepare (glideLength (glideTimes::solo, spec.sampleRate), segment, Glide::Scale::linear);
    levelGain.prepare (glideLength (glideTimes::bandLevel, spec.sampleRate), segment, Glide::Scale::decibels);
    mix.prepare (glideLength (glideTimes::bandMix, spec.sampleRate), segment, Glide::Scale::linear);
    dynamicsAmount.prepare (glideLength (glideTimes::bandDynamics, spec.sampleRate), segment, Glide::Scale::linear);
    crossfade.prepare (glideLength (glideTimes::crossfade, spec.sampleRate), segment);
    tracker.prepare (spec.sampleRate, (int) spec.maximumBlockSize);
    follower.prepare (spec.sampleRate);
    sinceLastPoint = 0;
    chunkPeak = 0.0f;
    followerIdle = false; // a session's Dynamics follows from silence
    // Room for the start, the end and the grid points between them. The grid carries over between
    // sub-blocks, so its first point can fall one sample in: with a spacing of 32 and 64 samples,
    // points at 0, 1, 33 and 64 fit in the five places.
    const size_t mostPoints = spec.maximumBlockSize / dynamics::kPointSpacing + 3;
    pointAt.assign (mostPoints, 0);
    driveAtPoint.assign (mostPoints, 1.0f);
    driveCurves.setSize (2, kMaxOversamplingFactor / 2 * (int) spec.maximumBlockSize);
    detector.assign (spec.maximumBlockSize, 0.0f);
    driveCurves.clear();
    numPoints = 0;
    // Comes after the glides and the crossfade are prepared, and before drive and solo are set
    // back to one below, which would otherwise be overwritten.
    jumpTo (now);
    // Playback starts from unity drive and full solo gain, reaching the settings across the
    // first sub-block, as it always has (sessions render as they did).
    drive.jumpTo (1.0f);
    solo.jumpTo (1.0f);
    startingUp = true;
    level = kSilentLevelDb;
}

// Puts each gain at its setting with no glide and ends any crossfade by making both paths the
// same. The floor of -1000 dB replaces JUCE's default of -100 dB, so a very low Level still gives
// its true gain instead of zero; -6 dB gives about 0.501.
void Band::jumpTo (const BandSettings& now) noexcept
{
    drive.jumpTo (bandDriveGain (now.driveDb, now.amountPercent));
    on.jumpTo (now.active ? 1.0f : 0.0f);
    solo.jumpTo (now.audible ? 1.0f : 0.0f);
    levelGain.jumpTo (juce::Decibels::decibelsToGain (now.levelDb, -1000.0f));
    mix.jumpTo (now.mixPercent / 100.0f);
    dynamicsAmount.jumpTo (now.dynamicsPercent / 100.0f);
    path = fadingFrom = pathOf (now);
    crossfade.finish();
}

void Band::useOversampling (int choice) noexcept
{
    oversampler = oversamplers[(size_t) std::clamp (choice, 0, kNumOversamplingChoices - 1)].get();
    // The chosen oversampler may still hold samples from the last time it ran, so its filters are
    // cleared before use.
    oversampler->reset();
}

// Leaves the glides, the path and a running crossfade where they are: only the state that signal
// values feed into is cleared.
void Band::reset() noexcept
{
    oversampler->reset();
    tracker.reset();
    follower.reset();
    chunkPeak = 0.0f;
    level = kSilentLevelDb;
}

void Band::restart (const BandSettings& now) noexcept
{
    oversampler->reset();
    jumpTo (now);
    // Without this the next sub-block would ramp from the values setTargets stored for the start,
    // not continue from the settings just jumped to.
    startingUp = false;
}

int Band::setTargets (const BandSettings& settings, int follow) noexcept
{
    const auto moveTo = [follow] (Glide& glide, float value)
    {
        if (follow > 0)
            glide.followTo (value, follow);
        else
            glide.setTarget (value);
    };
    // Before the first sub-block the two values are only stored: process reads the starting gain
    // of one, then jumps the glide to the stored value, which makes a ramp over that sub-block
    // whatever the glide's own length.
    if (startingUp)
    {
        startingDrive = bandDriveGain (settings.driveDb, settings.amountPercent);
        startingSolo = settings.audible ? 1.0f : 0.0f;
    }
    else
    {
        moveTo (drive, bandDriveGain (settings.driveDb, settings.amountPercent));
        // Solo and on/off are switches, so they glide even when the continuous controls follow
        // modulation in straight lines.
        solo.setTarget (settings.audible ? 1.0f : 0.0f);
    }
    on.setTarget (settings.active ? 1.0f : 0.0f);
    moveTo (levelGain, juce::Decibels::decibelsToGain (settings.levelDb, -1000.0f));
    moveTo (mix, settings.mixPercent / 100.0f);
    moveTo (dynamicsAmount, settings.dynamicsPercent / 100.0f);
    // A change during a crossfade waits for it to end: only two paths ever run at once.
    if (const auto wanted = pathOf (settings); wanted != path && ! crossfade.isRunning())
    {
        // A change that had to wait needs no flag: each call compares the settings with the path
        // again, so the first call after the fade ends picks it up. The drive is noted now because
        // it may glide away while the old path is still heard.
        fadingFrom = path;
        path = wanted;
        fadingFromDrive = drive.value();
        crossfade.restart();
    }
    // The crossfade is left out of this minimum, because process splits its runs itself through
    // forEachRun.
    return std::min ({ drive.samplesLeft(), on.samplesLeft(), solo.samplesLeft(), levelGain.samplesLeft(), mix.samplesLeft(),
                       dynamicsAmount.samplesLeft() });
}

bool Band::process (const SubBlock& block, const std::array<float*, 2>& output) noexcept
{
    // The length must be above zero, as the ramps divide by it, and no longer than the maximum
    // block size the buffers were sized for.
    const int len = block.length;
    const int nch = block.numChannels;
    if (nch == 1)
        signal.clear (1, 0, len); // a stereo band always runs; mono leaves its right channel silent

    // Read before the jump below, so that the first sub-block starts at one and ends at the stored
    // drive.
    const float driveStart = drive.value();
    if (startingUp)
        drive.jumpTo (startingDrive);
    const float driveEnd = drive.advance (len);
    // Needs the band at the host rate as the splitter left it, so it runs before processDown
    // writes the shaped signal back into the same buffer.
    const bool followsEnvelope = followEnvelope (nch, len, driveStart, driveEnd);

    // Up-sample, shape one phase at a time, down-sample.
    float* const* bandChannels = signal.getArrayOfWritePointers();
    oversampler->processUp (bandChannels, 2, len);

    const int factor = oversampler->factor();
    if (followsEnvelope)
        drawDriveCurves (factor);
    const int numOversampled = factor * len;
    // Ramps step once per oversampled sample, counted from 1 across both phases. With factor 2, 4
    // host samples and drive 1 to 2, the step is 0.125: even samples get 1.125, 1.375 and so on,
    // odd ones 1.25 up to exactly 2.0.
    const float scale = 1.0f / (float) numOversampled;
    BandLoop loop;
    loop.numSamples = numOversampled / 2;
    loop.rampStride = 2;
    loop.g0 = driveStart;
    loop.gStep = (driveEnd - driveStart) * scale;
    // Each start value is read before advance moves the glide on; the other order would flatten
    // the ramp to its end value.
    loop.o0 = on.value();
    loop.oStep = (on.advance (len) - loop.o0) * scale;
    loop.m0 = block.mixStart;
    loop.mStep = (block.mixTarget - block.mixStart) * scale;
    loop.k0 = block.keepStart;
    loop.kStep = (block.keepTarget - block.keepStart) * scale;
    loop.l0 = levelGain.value();
    loop.lStep = (levelGain.advance (len) - loop.l0) * scale;
    loop.b0 = mix.value();
    loop.bStep = (mix.advance (len) - loop.b0) * scale;
    // The gain measured up to the previous sub-block, since the tracker is updated only after
    // shaping.
    loop.matchGain = tracker.matchGain;

    const std::array<OversampledPhases, 2> phases { oversampler->getOversampled (0), oversampler->getOversampled (1) };
    const bool fading = crossfade.isRunning();
    // A band switched off (and done fading) only keeps its dry band: its shaping is skipped.
    const bool off = loop.o0 == 0.0f && loop.oStep == 0.0f && ! fading;
    const int phaseLength = numOversampled / 2;
    std::array<OversampledPhases, 2> before {};
    // The copy is taken before shape runs, because shape overwrites the phases in place.
    if (fading) // the old path shapes a copy, and the sub-block fades from it to the new
        for (int c = 0; c < nch; ++c)
        {
            before[(size_t) c] = { fadeCopy.getWritePointer (2 * c), fadeCopy.getWritePointer (2 * c + 1) };
            std::copy_n (phases[(size_t) c].even, phaseLength, before[(size_t) c].even);
            std::copy_n (phases[(size_t) c].odd, phaseLength, before[(size_t) c].odd);
        }

    BandSums sums;
    int shaped = 0;
    if (off)
        for (int c = 0; c < nch; ++c)
            for (float* x : { phases[(size_t) c].even, phases[(size_t) c].odd })
                keepUnshaped (loop, x);
    else
        shaped = shape (path, phases, nch, block.harmonics, loop, sums, followsEnvelope);

    if (fading)
    {
        // The old sound as it was: at the drive it had (unmatched at a drive gliding up, it
        // would swell while it fades out).
        BandLoop asItWas = loop;
        asItWas.g0 = fadingFromDrive;
        asItWas.gStep = 0.0f;
        BandSums discarded;
        // Empty harmonics and separate sums keep the fading path out of the shared harmonics and
        // the power tracker, which see the new path alone.
        shape (fadingFrom, before, nch, {}, asItWas, discarded, false);
        // Oversampled sample 1 + phase + 2i sits that many factor-ths of a sample into the sub-block.
        for (int c = 0; c < nch; ++c)
            for (int phase = 0; phase < 2; ++phase)
            {
                float* now = phase == 0 ? phases[(size_t) c].even : phases[(size_t) c].odd;
                const float* old = phase == 0 ? before[(size_t) c].even : before[(size_t) c].odd;
                // Positions are in host samples: at factor 4 the even phase sits at 0.25, 0.75,
                // 1.25 and the odd one at 0.5, 1.0, 1.5. With old 0.2, new 0.6 and t 0.25 the
                // result is 0.3.
                crossfade.forEachRun ((double) (1 + phase) / (double) factor, 2.0 / (double) factor, phaseLength,
                                      [now, old] (int begin, int end, float t, float growth)
                                      {
                                          for (int i = begin; i < end; ++i)
                                              now[i] = old[i] + (now[i] - old[i]) * (t + growth * (float) (i - begin));
                                      });
            }
        // Moved on once, after the channels and phases have all read the same stretch of the fade.
        crossfade.advance (len);
    }
    oversampler->processDown (bandChannels, 2, len);

    if (! off)
    {
        // The count is the number of samples summed: two shaped channels of 64 host samples at
        // factor 2 make 256. An off band skips this, so its match gain stays as it was.
        tracker.update (sums, numOversampled * shaped, len);
        // What the band adds, after its own Mix and Level.
        const float trim = levelGain.value() * mix.value();
        level = trim > 0.0f ? std::max (tracker.levelDb (on.targetValue() > 0.0f) + juce::Decibels::gainToDecibels (trim), kSilentLevelDb)
                            : kSilentLevelDb;
    }
    else
    {
        level = kSilentLevelDb;
    }

    const float s0 = solo.value();
    if (startingUp)
        solo.jumpTo (startingSolo);
    startingUp = false;
    addToOutput (block, s0, solo.advance (len), output);

    // By now the sub-block has already been added to output, so a false result tells the caller
    // about samples that are in the sum.
    return std::isfinite (sums.dry) && std::isfinite (sums.shaped) && std::isfinite (sums.added) && tracker.isFinite()
        && follower.isFinite();
}

bool Band::followEnvelope (int numChannels, int length, float driveStart, float driveEnd) noexcept
{
    const float amountStart = dynamicsAmount.value();
    const float amountEnd = dynamicsAmount.advance (length);
    numPoints = 0;
    if (amountStart == 0.0f && amountEnd == 0.0f)
    {
        // Nothing follows (and nothing costs): only the points' grid moves on.
        sinceLastPoint = (sinceLastPoint + length) % dynamics::kPointSpacing;
        followerIdle = true;
        return false;
    }

    // The detector: the louder of the channels the band shapes (so the stereo image stays).
    const float* left = signal.getReadPointer (0);
    const float* right = signal.getReadPointer (1);
    float* rectified = detector.data();
    // Mono takes -1 and so the default case, whatever the stereo mode. For left 0.8 and right
    // -0.2, mid is 0.3 and side 0.5, so midAndSide reads 0.5.
    switch (numChannels == 2 ? path.stereo : -1)
    {
        case leftRight:
            for (int i = 0; i < length; ++i)
                rectified[i] = std::max (std::abs (left[i]), std::abs (right[i]));
            break;
        case midOnly:
            for (int i = 0; i < length; ++i)
                rectified[i] = std::abs (left[i] + right[i]) * 0.5f;
            break;
        case sideOnly:
            for (int i = 0; i < length; ++i)
                rectified[i] = std::abs (left[i] - right[i]) * 0.5f;
            break;
        case midAndSide:
            for (int i = 0; i < length; ++i)
                rectified[i] = std::max (std::abs (left[i] + right[i]), std::abs (left[i] - right[i])) * 0.5f;
            break;
        default: // mono
            for (int i = 0; i < length; ++i)
                rectified[i] = std::abs (left[i]);
            break;
    }
    auto loudest = [rectified] (int from, int n)
    {
        // The eight fixed reads tie this branch to a kChunk of eight; another size needs another
        // tree.
        if (n == dynamics::kChunk) // a whole chunk: a tree, not a chain of eight
        {
            const float* r = rectified + from;
            return std::max (std::max (std::max (r[0], r[1]), std::max (r[2], r[3])), std::max (std::max (r[4], r[5]), std::max (r[6], r[7])));
        }
        float most = 0.0f;
        for (int i = from; i < from + n; ++i)
            most = std::max (most, rectified[i]);
        return most;
    };
    if (followerIdle)
    {
        // Starts at this sub-block's peak instead of the level held from before the pause, and
        // drops the half-finished chunk from that time.
        follower.settleAt (*std::max_element (rectified, rectified + length));
        chunkPeak = 0.0f;
        followerIdle = false;
    }

    // Local copies: the stores to the points below would otherwise make the compiler reload
    // the follower's state at every chunk.
    EnvelopeFollower envelope = follower;
    float peakOfChunk = chunkPeak;
    int sincePoint = sinceLastPoint;
    auto addPoint = [&] (int t)
    {
        const float along = (float) t / (float) length;
        const float staticDrive = driveStart + (driveEnd - driveStart) * along;
        pointAt[(size_t) numPoints] = t;
        driveAtPoint[(size_t) numPoints] = staticDrive * envelope.driveGain (amountStart + (amountEnd - amountStart) * along);
        ++numPoints;
    };
    // Uses the envelope before any new sample is followed, so the curve starts from the state in
    // which the last sub-block's end point left it.
    addPoint (0);
    for (int i = 0; i < length;)
    {
        // Stops at the next chunk boundary or the end. With 5 samples already in the chunk and 10
        // to go, it takes 3, then 7, and the peak of those 7 waits in chunkPeak for the next call.
        const int take = std::min (dynamics::kChunk - sincePoint % dynamics::kChunk, length - i);
        peakOfChunk = std::max (peakOfChunk, loudest (i, take));
        i += take;
        sincePoint += take;
        if (sincePoint % dynamics::kChunk == 0)
        {
            envelope.follow (peakOfChunk);
            peakOfChunk = 0.0f;
        }
        // The test for equality holds because steps stop at chunk boundaries, so kPointSpacing
        // must be a multiple of kChunk.
        if (sincePoint == dynamics::kPointSpacing)
        {
            sincePoint = 0;
            // A point falling on the end is left to the last addPoint; two points at one place
            // would make drawDriveCurves divide by zero.
            if (i < length)
                addPoint (i);
        }
    }
    follower = envelope;
    chunkPeak = peakOfChunk;
    sinceLastPoint = sincePoint;
    addPoint (length);
    return true;
}

void Band::drawDriveCurves (int factor) noexcept
{
    // Ramp index j = 1 + phase + 2 i of a phase's sample i stands at j / factor host samples.
    float* even = driveCurves.getWritePointer (0);
    float* odd = driveCurves.getWritePointer (1);
    for (int p = 0; p + 1 < numPoints; ++p)
    {
        const int a = pointAt[(size_t) p], b = pointAt[(size_t) p + 1];
        // With factor 4 and drive 1 to 2 between points 0 and 8, the step is 1 / 32: even starts
        // at 1.03125, odd at 1.0625, and the sixteenth odd sample lands on 2.
        const float step = (driveAtPoint[(size_t) p + 1] - driveAtPoint[(size_t) p]) / (float) (factor * (b - a));
        const float first = driveAtPoint[(size_t) p] + step; // at j = factor a + 1
        for (int i = factor * a / 2, n = 0; i < factor * b / 2; ++i, ++n)
        {
            even[i] = first + step * (float) (2 * n);
            odd[i] = even[i] + step;
        }
    }
}

int Band::shape (const Path& with, const std::array<OversampledPhases, 2>& channels, int numChannels, const OversampledPhases& harmonics,
                 BandLoop loop, BandSums& sums, bool followsEnvelope) const noexcept
{
    const int mode = with.stereo;
    // The loop came by value, so the path's type and Match and the pointers set below do not reach
    // the caller, which reuses its own copy for the old path.
    loop.type = with.type;
    loop.match = with.match;
    // Stereo "L/R" shapes left and right; the others shape the mid, the side or both, the rest
    // passing as the dry path. A mono band is its own mid: "Side" leaves it dry.
    const bool stereo = numChannels == 2;
    const bool inMidSide = stereo && mode != leftRight;
    const std::array<bool, 2> shapes { mode != sideOnly, stereo && mode != midOnly };
    const int shaped = (shapes[0] ? 1 : 0) + (shapes[1] ? 1 : 0);
    // Shares the harmonics out evenly, one half each for two shaped channels. The maximum avoids
    // dividing by zero for a mono band on Side, where none is shaped.
    loop.harmonicsScale = 1.0f / (float) std::max (shaped, 1);

    if (inMidSide)
    {
        toMidSide (channels[0].even, channels[1].even, loop.numSamples);
        toMidSide (channels[0].odd, channels[1].odd, loop.numSamples);
    }
    for (int c = 0; c < numChannels; ++c)
        for (int phase = 0; phase < 2; ++phase)
        {
            loop.samples = phase == 0 ? channels[(size_t) c].even : channels[(size_t) c].odd;
            loop.rampStart = 1 + phase;
            if (! shapes[(size_t) c])
            {
                keepUnshaped (loop, loop.samples);
                continue;
            }
            loop.harmonics = harmonics.even == nullptr ? nullptr : (phase == 0 ? harmonics.even : harmonics.odd);
            // Null leaves the drive to the straight ramp of g0 and gStep.
            loop.drives = followsEnvelope ? driveCurves.getReadPointer (phase) : nullptr;
            runBandLoop (loop, sums);
        }
    // Both paths must end as left and right, since a crossfade may mix one stereo mode with
    // another and processDown feeds the left/right output.
    if (inMidSide)
    {
        toLeftRight (channels[0].even, channels[1].even, loop.numSamples);
        toLeftRight (channels[0].odd, channels[1].odd, loop.numSamples);
    }
    return shaped;
}

void Band::addToOutput (const SubBlock& block, float s0, float s1, const std::array<float*, 2>& output) noexcept
{
    const int len = block.length;
    // This ramp starts on s0 and stops one step short of s1, where the next sub-block begins: 0 to
    // 1 over 4 samples gives 0, 0.25, 0.5, 0.75.
    const float soloStep = (s1 - s0) / (float) len;
    for (int c = 0; c < block.numChannels; ++c)
    {
        float* out = output[(size_t) c];
        const float* in = signal.getReadPointer (c);
        if (soloStep == 0.0f) // the same values as the ramp, without it
            for (int i = 0; i < len; ++i)
                out[i] += s0 * in[i];
        else
            for (int i = 0; i < len; ++i)
                out[i] += (s0 + soloStep * (float) i) * in[i];
    }
}
} // namespace vuruvidad
