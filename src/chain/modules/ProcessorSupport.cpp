/*
 * Allocates output buffers for the processors, reads parameter curves a block at a time and
 * converts frame counts without overflow. A failed allocation comes back as null rather than as an
 * exception, so callers test the pointer.
 */
#include "chain/modules/ProcessorSupport.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input, int64_t frames)
{
    if (!input)
        return nullptr;
    const double sampleRate = input->sampleRate();
    // The negated comparison also rejects a rate that is not a number.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        return nullptr;
    try {
        return AudioBuffer::makeForWriting(input->channelCount(), frames, sampleRate);
    } catch (const std::exception&) {
        return nullptr;
    }
}

AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input)
{
    // A missing input passes 0 here and yields null, so the code past the check can read the input
    // freely.
    AudioBufferPtr output = makeProcessorOutput(input, input ? input->frameCapacity() : 0);
    if (!output)
        return output;
    // The processor writes the frames up to the length; the room past it is silent.
    const int64_t length = input->frameLength();
    for (int c = 0; c < output->channelCount(); ++c)
        std::fill(output->channel(c) + length, output->channel(c) + output->frameCapacity(), 0.0f);
    output->setFrameLength(length);
    return output;
}

void readCurveBlock(const ParameterCurve& curve, int64_t first, int count, double* values)
{
    if (!hasPoints(curve)) {
        std::fill_n(values, count, curve.constant);
        return;
    }
    // Point by point, with ParameterCurve::value's own arithmetic but without its
    // per-frame search. Frames are never negative here.
    const std::vector<double>& points = *curve.points;
    const auto perPoint = static_cast<double>(ParameterCurve::framesPerPoint);
    for (int k = 0; k < count;) {
        const auto i = static_cast<size_t>((first + k) / ParameterCurve::framesPerPoint);
        // From the last point on, its value holds; a curve of one point is constant.
        if (i + 1 >= points.size()) {
            std::fill_n(values + k, count - k, points.back());
            return;
        }
        // Ends the run at the next point or the block's end. If a point spanned 64 frames, first =
        // 100 would give i = 1 and end = 128 − 100 = 28.
        const auto end = static_cast<int>(std::min<int64_t>(
            count, static_cast<int64_t>(i + 1) * ParameterCurve::framesPerPoint - first));
        const double from = points[i];
        const double to = points[i + 1];
        for (; k < end; ++k) {
            // Taken from the absolute frame, so the values do not depend on where blocks begin.
            const double fraction = static_cast<double>(first + k) / perPoint - static_cast<double>(i);
            values[k] = from * (1 - fraction) + to * fraction;
        }
    }
}

int64_t truncatedFrames(double frames)
{
    constexpr int64_t tooMany = int64_t { 1 } << 62;
    // Written as a negation so that a value that is not a number gives 0 too.
    if (!(frames > 0))
        return 0;
    if (frames >= static_cast<double>(tooMany))
        return tooMany;
    return static_cast<int64_t>(frames);
}
