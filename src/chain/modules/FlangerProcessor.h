#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

// A flanger: one short delay line per channel whose delay a sine swings between 0
// and twice `delay` (milliseconds), held within 1 frame … 20 ms + 2 frames. Each
// further channel's sine runs a quarter cycle ahead. `rate` in hertz, `depth` and
// `mix` 0…1, `feedback` −0.95…0.95 (negative values invert what is fed back); a
// curve without points is read as its constant. Returns a new buffer of the input's
// format and length; the input itself when it is null or no output can be made.
// Called on a render thread.
AudioBufferPtr processFlanger(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix);
