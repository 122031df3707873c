#pragma once

#include "chain/ParameterCurve.h"
#include "chain/modules/DelayLine.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <vector>

// A flanger: one short delay line per channel whose delay a sine swings between 0
// and twice `delay` (milliseconds), held within 1 frame … 20 ms + 2 frames. Each
// further channel's sine runs a quarter cycle ahead. `rate` in hertz, `depth` and
// `mix` 0…1, `feedback` −0.95…0.95 (negative values invert what is fed back); a
// curve without points is read as its constant. Returns a new buffer of the input's
// format and length; the input itself when it is null or no output can be made.
// Called on a render thread.
AudioBufferPtr processFlanger(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix);

// The same flanger over a sound that comes a piece at a time: the lines and the
// sweep carry on from one piece to the next, so the pieces give exactly what
// processFlanger gives for the whole sound, however the sound is cut. The curves
// are read at the frame's place in the whole sound and must outlive the stream.
// Used on one thread; allocates only when made.
class FlangerStream {
public:
    // Throws std::bad_alloc when the lines cannot be made. `sampleRate` positive.
    FlangerStream(int channels, double sampleRate, const ParameterCurve& rate, const ParameterCurve& depth,
        const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix);

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    const ParameterCurve& rate_;
    const ParameterCurve& depth_;
    const ParameterCurve& delay_;
    const ParameterCurve& feedback_;
    const ParameterCurve& mix_;
    const double sampleRate_;
    const double longestDelay_;
    std::vector<DelayLine> lines_;
    // Frames processed so far; the sweep's phase in cycles (modulated rate).
    int64_t position_ = 0;
    double accumulatedPhase_ = 0;
};
