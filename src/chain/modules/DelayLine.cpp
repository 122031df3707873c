#include "chain/modules/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <exception>

AudioBufferPtr makeOutputBuffer(const AudioBuffer& input)
{
    const double sampleRate = input.sampleRate();
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        return nullptr;
    try {
        auto output = std::make_shared<AudioBuffer>(input.channelCount(), input.frameCapacity(), sampleRate);
        output->setFrameLength(input.frameLength());
        return output;
    } catch (const std::exception&) {
        return nullptr;
    }
}

int64_t truncatedFrames(double frames)
{
    constexpr int64_t tooMany = int64_t { 1 } << 62;
    if (!(frames > 0))
        return 0;
    if (frames >= static_cast<double>(tooMany))
        return tooMany;
    return static_cast<int64_t>(frames);
}

void readCurve(const ParameterCurve& curve, int64_t first, int count, double* values)
{
    if (!hasPoints(curve)) {
        std::fill_n(values, count, curve.constant);
        return;
    }
    for (int k = 0; k < count; ++k)
        values[k] = curve.value(first + k);
}
