#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

// A chorus: one delay line per channel whose delay a sine sweeps around 15 ms, by
// up to ±6 ms; the same sweep moves every channel. `rate` in hertz, `amount`,
// `feedback` (of which 0.9 is fed back) and `mix` 0…1; a curve without points is
// read as its constant. Single-precision arithmetic, except the phase of a
// modulated rate. Returns a new buffer of the input's format and length; the input
// itself when it is null or no output can be made. Called on a render thread.
AudioBufferPtr processChorus(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& amount,
    const ParameterCurve& feedback, const ParameterCurve& mix);
