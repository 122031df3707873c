#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <memory>

// The filter module's processor: a state-variable filter (trapezoidal integration)
// whose low-pass, band-pass (scaled to a 0 dB peak) and high-pass outputs "Mode"
// blends, after an optional tanh saturation ("Drive", 0…1 giving a drive of 1…10),
// in one stage (12 dB per octave) or, when `slope` is at least 0.5, two identical
// stages (24 dB), mixed with the dry input by "Dry/Wet". "Cutoff" in hertz is held
// within 20 Hz … 0.45 × the sample rate; "Resonance" 0…1 sets the damping from 2
// down to 0.04. The curves are read once per 32 frames. Each channel runs through
// its own filter state, all starting at rest.
// Returns a new buffer of the input's shape, or the input itself when it has no
// channels or no buffer can be made. Called on a render thread.
AudioBufferPtr processFilter(const AudioBufferPtr& input, const ParameterCurve& cutoff, const ParameterCurve& resonance,
    const ParameterCurve& mode, const ParameterCurve& drive, const ParameterCurve& mix, double slope);

// The same filter over a sound that comes a piece at a time: the filter states
// carry on from one piece to the next, so the pieces give exactly what
// processFilter gives for the whole sound, however the sound is cut. The curves
// are read at the frame's place in the whole sound and must outlive the stream.
// Used on one thread; allocates only when made.
class FilterStream {
public:
    // Throws std::bad_alloc when the states cannot be made. `sampleRate` positive.
    FilterStream(int channels, double sampleRate, const ParameterCurve& cutoff, const ParameterCurve& resonance,
        const ParameterCurve& mode, const ParameterCurve& drive, const ParameterCurve& mix, double slope);
    ~FilterStream();
    FilterStream(const FilterStream&) = delete;
    FilterStream& operator=(const FilterStream&) = delete;

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    struct States;

    template <int Stages>
    void processStages(const float* const* input, float* const* output, int64_t frames);

    const ParameterCurve& cutoff_;
    const ParameterCurve& resonance_;
    const ParameterCurve& mode_;
    const ParameterCurve& drive_;
    const ParameterCurve& mix_;
    const double sampleRate_;
    const int channels_;
    const bool twoStages_;
    std::unique_ptr<States> states_;
    // Frames processed so far.
    int64_t position_ = 0;
};
