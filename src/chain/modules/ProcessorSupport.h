#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cstdint>

// What the built-in module processors share. Called on a render thread.

// A new buffer with the input's channel count, frame capacity, frame length and
// sample rate, silent; null when it cannot be made (the caller then hands the input
// back unprocessed).
AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input);

// A new silent buffer with the input's channel count and sample rate and `frames`
// frames of both capacity and length; null when it cannot be made.
AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input, int64_t frames);

// Whether the curve moves: it has modulation points to read.
inline bool hasPoints(const ParameterCurve& curve)
{
    return curve.points && !curve.points->empty();
}

// values[i] = curve.value(first + i) for i in 0…count − 1, with the curve's own
// arithmetic but without its per-frame search: a block of per-frame parameter
// values, so that the sample loops read plain arrays. Frames are never negative.
// Allocates nothing.
void readCurveBlock(const ParameterCurve& curve, int64_t first, int count, double* values);

// A frame count truncated toward zero: 0 for anything that is not a positive
// number, and a count too large for memory held at 2^62 (so that allocating it
// fails cleanly instead of the conversion overflowing).
int64_t truncatedFrames(double frames);

// A filter or sweep frequency bounded for the filter and the phaser: above 20 Hz it
// is held at or below 0.45 × the sample rate; at or below 20 Hz (or not a number)
// it becomes 20 Hz, or 0.45 × the sample rate when that is lower still.
inline double limitedFrequency(double frequency, double sampleRate)
{
    const double nyquistLimit = 0.45 * sampleRate;
    const double lowLimit = nyquistLimit < 20 ? nyquistLimit : 20.0;
    if (frequency > 20)
        return frequency < nyquistLimit ? frequency : nyquistLimit;
    return lowLimit;
}
