#pragma once

#include "chain/modules/StretchProcessor.h"

// Overlap-add of Hann-windowed grains laid at half-grain spacing, read from input
// positions that advance 1/stretch times as fast as the output. Each grain is
// placed where its waveform best continues the previous one (searched over a
// quarter grain either way on the average of the channels, so the channels stay
// aligned); Smear trades that placement for random jitter of up to half a grain.
// Called on a render thread; allocates only before its grain loop.
StretchChannels overlapAddStretch(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames,
    SplitMix64Generator& generator, const ParameterCurve& stretch, double smear);

// The same with a constant ratio in place of the curve (the body of a beats
// segment). Called on a render thread.
StretchChannels stretchSegment(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames,
    SplitMix64Generator& generator, double smear, double ratio);

// Storage that a run of segment stretches shares, so that they allocate only when
// a segment needs more room than every one before it.
struct OverlapAddScratch {
    // The result of the latest stretch.
    StretchChannels output;
    std::vector<float> average;
    std::vector<int64_t> nominalStarts;
};

// stretchSegment into `scratch.output`. Called on a render thread.
void stretchSegment(StretchChannelViews channels, int64_t grainFrames, int64_t maxFrames,
    SplitMix64Generator& generator, double smear, double ratio, OverlapAddScratch& scratch);
