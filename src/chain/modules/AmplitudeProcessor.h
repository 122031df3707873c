#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cstdint>

// The buffer scaled by `gain` in decibels: by the constant's factor, or, when the
// curve is modulated, by the factor of the curve's decibel value at every frame.
// Nothing is clipped. Returns a new buffer of the input's shape, or the input itself
// when it has no channels or no buffer can be made. Called on a render thread.
AudioBufferPtr applyGain(const AudioBufferPtr& input, const ParameterCurve& gain);

// The same gain over a sound that comes a piece at a time, giving exactly what
// applyGain gives for the whole sound however the sound is cut. The curve is
// read at the frame's place in the whole sound and must outlive the stream. Used
// on one thread; allocates nothing.
class AmplitudeStream {
public:
    AmplitudeStream(int channels, const ParameterCurve& gain);

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    void scaleSteadily(const float* const* input, float* const* output, int64_t frames);
    void scaleAlongCurve(const float* const* input, float* const* output, int64_t frames);

    const ParameterCurve& gain_;
    const int channels_;
    const float steadyFactor_;
    // Frames processed so far.
    int64_t position_ = 0;
};
