#pragma once

#include "chain/modules/StretchProcessor.h"

// The onsets of the average of the channels, in frames, ascending: peaks of the
// spectral flux (1024-sample frames, hop 256) that stand out from their
// neighbourhood of ±0.2 s and lie at least 60 ms apart. An onset is reported at
// the start of the hop after the frame whose flux peaks, so it lies a little
// before the attack it marks. Inputs shorter than 2049 frames have none.
// Called on a render thread.
std::vector<int64_t> detectOnsets(StretchChannelViews channels, double sampleRate);
std::vector<int64_t> detectOnsets(const StretchChannels& channels, double sampleRate);

// Cuts the sound at its onsets; every attack (up to Window, at most 200 ms) passes
// unchanged and only the rest of each segment is stretched, by the mean stretch
// over the segment, with overlap-add. Segments too short to stretch are followed
// by silence. Pieces are joined by short crossfades. Called on a render thread.
StretchChannels beatStretch(
    StretchChannelViews channels, const StretchSettings& settings, SplitMix64Generator& generator, double sampleRate);
