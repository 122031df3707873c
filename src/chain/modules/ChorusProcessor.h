#pragma once

#include "chain/ParameterCurve.h"
#include "chain/modules/DelayLine.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <vector>

// A chorus: one delay line per channel whose delay a sine sweeps around 15 ms, by
// up to ±6 ms; the same sweep moves every channel. `rate` in hertz, `amount`,
// `feedback` (of which 0.9 is fed back) and `mix` 0…1; a curve without points is
// read as its constant. Single-precision arithmetic, except the sweep's phase and
// sine. Returns a new buffer of the input's format and length; the input itself
// when it is null or no output can be made. Called on a render thread.
AudioBufferPtr processChorus(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& amount,
    const ParameterCurve& feedback, const ParameterCurve& mix);

// The same chorus over a sound that comes a piece at a time: the lines and the
// sweep carry on from one piece to the next, so the pieces give exactly what
// processChorus gives for the whole sound, however the sound is cut. The curves
// are read at the frame's place in the whole sound and must outlive the stream.
// Used on one thread; allocates only when made.
class ChorusStream {
public:
    // Throws std::bad_alloc when the lines cannot be made. `sampleRate` positive.
    ChorusStream(int channels, double sampleRate, const ParameterCurve& rate, const ParameterCurve& amount,
        const ParameterCurve& feedback, const ParameterCurve& mix);

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    // One block of at most delayBlockFrames frames from frame `first` of the sound.
    void processBlock(const float* const* input, float* const* output, int64_t first, int count);

    const ParameterCurve& rate_;
    const ParameterCurve& amount_;
    const ParameterCurve& feedback_;
    const ParameterCurve& mix_;
    const float sampleRate_;
    const int64_t lineLength_;
    std::vector<DelayLine> lines_;
    // Frames processed so far; the sweep's phase in whole cycles (modulated rate).
    int64_t position_ = 0;
    double phase_ = 0;
};
