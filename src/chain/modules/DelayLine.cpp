/*
 * Makes an output buffer with the input's channel count, capacity, frame length and sample rate,
 * or null when that rate is unusable or making the buffer throws.
 */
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

