#pragma once

#include "chain/ParameterCurve.h"
#include "chain/modules/DelayLine.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <vector>

// An echo with feedback, one line of a little over 2 s per channel. `time` in
// seconds, `feedback` 0…1 (of which 0.95 is fed back), `mix` 0…1; a curve without
// points is read as its constant. A constant time delays by whole frames (at least
// 1); a modulated time by fractional frames, from 1 frame to 2 s + 2 frames.
// Returns a new buffer of the input's format and length (the tail comes from
// silence the caller appends); the input itself when it is null or no output can
// be made. Called on a render thread.
AudioBufferPtr processDelay(const AudioBufferPtr& input, const ParameterCurve& time, const ParameterCurve& feedback,
    const ParameterCurve& mix);

// The same echo over a sound that comes a piece at a time: the lines carry on
// from one piece to the next, so the pieces give exactly what processDelay gives
// for the whole sound, however the sound is cut. The curves are read at the
// frame's place in the whole sound and must outlive the stream. Used on one
// thread; allocates only when made.
class DelayStream {
public:
    // Throws std::bad_alloc when the lines cannot be made. `sampleRate` positive.
    DelayStream(int channels, double sampleRate, const ParameterCurve& time, const ParameterCurve& feedback,
        const ParameterCurve& mix);

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    const ParameterCurve& time_;
    const ParameterCurve& feedback_;
    const ParameterCurve& mix_;
    const double sampleRate_;
    const int64_t longestDelay_;
    const bool modulatedTime_;
    const int64_t wholeDelay_;
    std::vector<DelayLine> lines_;
    // Frames processed so far.
    int64_t position_ = 0;
};
