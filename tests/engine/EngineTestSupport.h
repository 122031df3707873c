#pragma once

#include "core/AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

// Buffers the engine tests render from.
namespace EngineTest {

// A sine of `frequency` Hz at `amplitude`, the same on every channel.
inline AudioBufferPtr sine(int channels, int64_t frames, double sampleRate, double frequency, float amplitude)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c) {
        float* samples = buffer->channel(c);
        for (int64_t i = 0; i < frames; ++i)
            samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate));
    }
    return buffer;
}

// Frame i of channel c holds c * 1000 + i, so every sample says where it came from.
inline AudioBufferPtr ramp(int channels, int64_t frames, double sampleRate)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c) {
        for (int64_t i = 0; i < frames; ++i)
            buffer->channel(c)[i] = static_cast<float>(c * 1000 + i);
    }
    return buffer;
}

inline AudioBufferPtr constant(int channels, int64_t frames, double sampleRate, float value)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c)
        std::fill(buffer->channel(c), buffer->channel(c) + frames, value);
    return buffer;
}

inline float peak(const AudioBuffer& buffer)
{
    float result = 0;
    for (int c = 0; c < buffer.channelCount(); ++c) {
        for (int64_t i = 0; i < buffer.frameLength(); ++i)
            result = std::max(result, std::fabs(buffer.channel(c)[i]));
    }
    return result;
}

// Frequency of a steady tone from its upward zero crossings.
inline double toneFrequency(const AudioBuffer& buffer, int channel = 0)
{
    const float* samples = buffer.channel(channel);
    int64_t firstCrossing = -1;
    int64_t lastCrossing = -1;
    int64_t crossings = 0;
    for (int64_t i = 1; i < buffer.frameLength(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (firstCrossing < 0)
                firstCrossing = i;
            else
                ++crossings;
            lastCrossing = i;
        }
    }
    if (crossings == 0)
        return 0;
    return static_cast<double>(crossings) * buffer.sampleRate() / static_cast<double>(lastCrossing - firstCrossing);
}

} // namespace EngineTest
