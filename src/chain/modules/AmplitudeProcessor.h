#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

// The buffer scaled by `gain` in decibels: by the constant's factor, or, when the
// curve is modulated, by the factor of the curve's decibel value at every frame.
// Nothing is clipped. Returns a new buffer of the input's shape, or the input itself
// when it has no channels or no buffer can be made. Called on a render thread.
AudioBufferPtr applyGain(const AudioBufferPtr& input, const ParameterCurve& gain);
