#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <vector>

// The reverb: per channel a pre-delay line feeding eight parallel damped feedback
// combs and four all-passes in series, tuned for 44.1 kHz and scaled by the sample
// rate and the size; each further channel's lengths are spread by 23 frames.
namespace ReverbProcessor {

// One damped feedback comb, working state of one call.
struct Comb {
    std::vector<float> buffer;
    // Read and write position.
    int64_t index = 0;
    // The damping low-pass's memory.
    float filtered = 0;
    // Set from the decay time; a signal circulating in the comb falls by 60 dB in it.
    float feedback = 0;
};

// One all-pass of the series, working state of one call.
struct AllPass {
    std::vector<float> buffer;
    int64_t index = 0;
};

// `preDelay` in seconds (0…0.2), `size` 0…1 (comb lengths × 0.5 … 2), `decay` in
// seconds, `damping`, `width` and `mix` 0…1; a curve without points is read as its
// constant. Decay and damping are read once per 64 frames. "Width" blends the two
// wet signals of a stereo buffer (0: both hear their mean; 1: each its own).
// Returns a new buffer of the input's format and length (the tail comes from
// silence the caller appends); the input itself when it is null or no output can
// be made. Called on a render thread.
AudioBufferPtr process(const AudioBufferPtr& input, const ParameterCurve& preDelay, double size,
    const ParameterCurve& decay, const ParameterCurve& damping, const ParameterCurve& width, const ParameterCurve& mix);

} // namespace ReverbProcessor
