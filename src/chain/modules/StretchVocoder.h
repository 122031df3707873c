#pragma once

#include "chain/modules/StretchProcessor.h"

#include <span>

// Overlap-add resynthesis of Hann-windowed FFT frames (overlap 4), read from input
// positions that advance 1/stretch times as fast as the output.
//
// Unlocked (spectral mode): every frame keeps its own analysis phases plus random
// offsets scaled by Smear; frames up to 131072 samples. Locked (vocoder mode): the
// phases are propagated from frame to frame by each bin's instantaneous frequency
// and locked to the nearest spectral peak; Smear² adds random offsets on top;
// frames up to 16384 samples. Stereo Width mixes per-channel and shared offsets.
// The output runs half a frame behind the input. Called on a render thread;
// allocates only before its frame loop.
StretchChannels phaseVocoderStretch(StretchChannelViews channels, const StretchSettings& settings, bool locked,
    SplitMix64Generator& generator, double sampleRate);

// The FFT size of a frame of `windowMilliseconds`: the smallest power of two at or
// above it (at least 256, at most 16384 locked or 131072 unlocked), halved while
// it is longer than both 256 and the input. Any thread.
int vocoderFrameSize(double windowMilliseconds, double sampleRate, bool locked, int64_t inputLength);

// Identity phase locking: every bin owned by a spectral peak (the bins up to half
// way to the neighbouring peaks) takes the peak's synthesis phase plus its own
// analysis phase difference from the peak. Without peaks the synthesis phases pass
// unchanged. All four spans hold one frame's bins. Allocates nothing; any thread.
void phaseLock(std::span<const float> synthesis, std::span<const float> analysis, std::span<const float> magnitudes,
    std::span<float> locked);
