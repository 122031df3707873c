#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

// An echo with feedback, one line of a little over 2 s per channel. `time` in
// seconds, `feedback` 0…1 (of which 0.95 is fed back), `mix` 0…1; a curve without
// points is read as its constant. A constant time delays by whole frames (at least
// 1); a modulated time by fractional frames, from 1 frame to 2 s + 2 frames.
// Returns a new buffer of the input's format and length (the tail comes from
// silence the caller appends); the input itself when it is null or no output can
// be made. Called on a render thread.
AudioBufferPtr processDelay(const AudioBufferPtr& input, const ParameterCurve& time, const ParameterCurve& feedback,
    const ParameterCurve& mix);
