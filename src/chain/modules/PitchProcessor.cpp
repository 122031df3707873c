#include "chain/modules/PitchProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/ParameterDefinition.h"
#include "chain/modules/ProcessorSupport.h"

#include <algorithm>
#include <cmath>

namespace {

// Catmull-Rom through x[i − 1] … x[i + 2] at fraction f past x[i], in single precision.
inline float cubic(float a, float b, float c, float d, float f)
{
    return b + 0.5f * f * ((c - a) + f * ((2 * a - 5 * b + 4 * c - d) + f * (3 * (b - c) + d - a)));
}

// The interpolated sample at source position q ≥ 0; neighbours beyond either end are
// the end samples.
inline float sampleAt(const float* x, int64_t length, double q)
{
    const auto i = static_cast<int64_t>(q);
    const auto f = static_cast<float>(q - static_cast<double>(i));
    if (i >= 1 && i + 2 < length)
        return cubic(x[i - 1], x[i], x[i + 1], x[i + 2], f);
    const int64_t last = length - 1;
    return cubic(x[std::clamp<int64_t>(i - 1, 0, last)], x[std::clamp<int64_t>(i, 0, last)],
        x[std::clamp<int64_t>(i + 1, 0, last)], x[std::clamp<int64_t>(i + 2, 0, last)], f);
}

AudioBufferPtr shiftSteadily(const AudioBufferPtr& input, double semitones, int64_t limit)
{
    const int64_t length = input->frameLength();
    const double ratio = std::exp2(semitones / 12);
    const double rounded = roundHalfAwayFromZero(static_cast<double>(length) / ratio);
    // Not a number counts as too long.
    const int64_t frames
        = rounded < static_cast<double>(limit) ? std::max<int64_t>(1, static_cast<int64_t>(rounded)) : limit;
    AudioBufferPtr output = makeProcessorOutput(input, frames);
    if (!output)
        return input;
    for (int c = 0; c < input->channelCount(); ++c) {
        const float* in = input->channel(c);
        float* out = output->channel(c);
        for (int64_t first = 0; first < frames; first += cancelCheckFrames) {
            stopAtCancel(first);
            const int64_t end = std::min(frames, first + cancelCheckFrames);
            for (int64_t k = first; k < end; ++k)
                out[k] = sampleAt(in, length, static_cast<double>(k) * ratio);
        }
    }
    // Cut short of its whole length (not a number counts as cut).
    if (!(rounded <= static_cast<double>(limit)))
        fadeOutEnd(*output, cutFadeSeconds);
    return output;
}

// How far the modulated path gets: its frame count, and whether the limit cut it
// before the source's last frame.
struct ModulatedWalk {
    int64_t frames = 0;
    bool cut = true;
};

// Walks the source positions of the modulated path: calls `visit(k, q)` for output
// frame k at source position q.
template <typename Visit>
ModulatedWalk walkModulated(int64_t length, int64_t limit, const ParameterCurve& pitch, const ParameterCurve& octave,
    const ParameterCurve& fineTune, const ParameterCurve& coarse, Visit&& visit)
{
    ModulatedWalk walk;
    double q = 0;
    while (walk.frames < limit) {
        stopAtCancel(walk.frames);
        // The curves follow the source, not the output.
        const auto frame = static_cast<int64_t>(q);
        const double semitones
            = fineTune.value(frame) / 100 + (pitch.value(frame) + octave.value(frame) * 12) + coarse.value(frame);
        const double ratio = std::exp2(semitones / 12);
        visit(walk.frames, q);
        ++walk.frames;
        q += std::max(0.05, ratio);
        if (q >= static_cast<double>(length - 1)) {
            walk.cut = false;
            break;
        }
    }
    return walk;
}

AudioBufferPtr shiftAlongCurves(const AudioBufferPtr& input, const ParameterCurve& pitch, const ParameterCurve& octave,
    const ParameterCurve& fineTune, const ParameterCurve& coarse, int64_t limit)
{
    const int64_t length = input->frameLength();
    // First the length, then the samples: the output is made once, at its size.
    const ModulatedWalk walk = walkModulated(length, limit, pitch, octave, fineTune, coarse, [](int64_t, double) {});
    AudioBufferPtr output = makeProcessorOutput(input, std::max<int64_t>(1, walk.frames));
    if (!output)
        return input;
    const int channels = input->channelCount();
    walkModulated(length, limit, pitch, octave, fineTune, coarse, [&](int64_t k, double q) {
        for (int c = 0; c < channels; ++c)
            output->channel(c)[k] = sampleAt(input->channel(c), length, q);
    });
    if (walk.cut)
        fadeOutEnd(*output, cutFadeSeconds);
    return output;
}

} // namespace

AudioBufferPtr pitchShift(const AudioBufferPtr& input, const ParameterCurve& pitch, const ParameterCurve& octave,
    const ParameterCurve& fineTune, const ParameterCurve& coarse, int64_t maximumFrames)
{
    if (!hasFloatChannelData(input) || input->frameLength() <= 1)
        return input;
    const int64_t limit = std::max(maximumFrames, input->frameLength());
    const bool modulated = hasPoints(pitch) || hasPoints(octave) || hasPoints(fineTune) || hasPoints(coarse);
    if (modulated)
        return shiftAlongCurves(input, pitch, octave, fineTune, coarse, limit);
    const double semitones = coarse.constant + (fineTune.constant / 100 + (octave.constant * 12 + pitch.constant));
    if (std::abs(semitones) <= 1e-9)
        return input;
    return shiftSteadily(input, semitones, limit);
}
