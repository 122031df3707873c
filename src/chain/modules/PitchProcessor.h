#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cstdint>

// Pitch and length changed together, like a change of tape speed: the source is
// read 2^(s / 12) frames per output frame with a Catmull-Rom cubic in single
// precision, s = "Pitch" + 12 × "Octave" + "Fine Tune" / 100 + "Coarse" semitones.
// With no curve modulated the output has round(length / ratio) frames; with any
// modulated, the curves are read along the source position (never advancing by less
// than 0.05 frame per output frame) until the source's last frame. Either way the
// output holds at most max(`maximumFrames`, input length) frames: the render is cut
// to the longest sound anyway, so nothing audible is lost. An output cut at that
// limit ends in the 0.05 s fade-out of every cut, never in a click.
// Returns the input itself when it has one frame or fewer, no channels, no buffer
// can be made, or (without modulation) the shift is within 1e−9 semitones of none.
// Called on a render thread.
AudioBufferPtr pitchShift(const AudioBufferPtr& input, const ParameterCurve& pitch, const ParameterCurve& octave,
    const ParameterCurve& fineTune, const ParameterCurve& coarse, int64_t maximumFrames);
