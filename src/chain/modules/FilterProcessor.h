#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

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
