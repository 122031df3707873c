#pragma once

#include "core/AudioBuffer.h"

#include <cstdint>
#include <optional>

// The sample rate and channel count a buffer is converted to.
struct AudioFormat {
    double sampleRate = 44100;
    int channelCount = 2;

    bool operator==(const AudioFormat&) const = default;
};

// The buffer at the target's sample rate (resampled with libsoxr) and channel
// count, in a new buffer of ⌊frames × target rate ÷ source rate⌋ + 1024 frames
// of capacity. Hands back the input itself when rate and channel count already
// match, and when it cannot convert (a rate that is not positive, no channels,
// a capacity beyond 2^32 − 1 frames, a resampler failure); never fails.
// Channels: a mono source fills every target channel; a mono target gets the
// average of all source channels; otherwise channel c is source channel c and
// target channels beyond the source are silent. Any thread.
AudioBufferPtr convertBuffer(const AudioBufferPtr& buffer, const AudioFormat& target);

// The frames of capacity convertBuffer gives `buffer`'s conversion to `target`,
// or nothing where it hands the input back unconverted (see above).
std::optional<int64_t> convertedCapacity(const AudioBuffer& buffer, const AudioFormat& target);
