#include "chain/modules/ProcessorSupport.h"

#include <algorithm>
#include <exception>

AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input)
{
    try {
        auto output = std::make_shared<AudioBuffer>(input->channelCount(), input->frameCapacity(), input->sampleRate());
        output->setFrameLength(input->frameLength());
        return output;
    } catch (const std::exception&) {
        return nullptr;
    }
}

AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input, int64_t frames)
{
    try {
        return AudioBuffer::make(input->channelCount(), frames, input->sampleRate());
    } catch (const std::exception&) {
        return nullptr;
    }
}

void readCurveBlock(const ParameterCurve& curve, int64_t first, int count, double* values)
{
    if (!hasPoints(curve)) {
        std::fill(values, values + count, curve.constant);
        return;
    }
    for (int i = 0; i < count; ++i)
        values[i] = curve.value(first + i);
}
