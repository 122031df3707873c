#pragma once

// Signals and probes shared by the tests of the time-based modules.

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"
#include "core/SplitMix64Generator.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace timeeffects {

inline ParameterCurve constantCurve(double value)
{
    return ParameterCurve { value, std::nullopt };
}

// A modulated curve whose points (one per 128 frames) are all `value`.
inline ParameterCurve flatCurve(double value, int64_t frames)
{
    return ParameterCurve { value, std::vector<double>(static_cast<size_t>(frames / 128 + 2), value) };
}

// A modulated curve through the given values at frames 0, 128, 256 …
inline ParameterCurve curveThrough(std::vector<double> points)
{
    const double first = points.empty() ? 0 : points.front();
    return ParameterCurve { first, std::move(points) };
}

// Unit impulses at `frame` in every channel.
inline AudioBufferPtr impulse(int channels, int64_t frames, double sampleRate, int64_t frame = 0)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c)
        buffer->channel(c)[frame] = 1.0f;
    return buffer;
}

// Uniform noise in −amplitude … amplitude, a different sequence per channel.
inline AudioBufferPtr noise(int channels, int64_t frames, double sampleRate, float amplitude = 0.5f, uint64_t seed = 7)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    SplitMix64Generator generator(seed);
    for (int c = 0; c < channels; ++c) {
        for (int64_t j = 0; j < frames; ++j) {
            const double unit = static_cast<double>(generator.next() >> 11) / 9007199254740992.0;
            buffer->channel(c)[j] = amplitude * static_cast<float>(2 * unit - 1);
        }
    }
    return buffer;
}

// x[j] = j in every channel. Linear interpolation of a ramp gives back the read
// position, so a delay line with no feedback and only wet output turns this into
// its own delay track: delay(j) = j − output[j].
inline AudioBufferPtr ramp(int channels, int64_t frames, double sampleRate)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c) {
        for (int64_t j = 0; j < frames; ++j)
            buffer->channel(c)[j] = static_cast<float>(j);
    }
    return buffer;
}

// The delay in frames at every frame from `first` on, read back from a ramp's output.
inline std::vector<double> delayTrack(const AudioBuffer& output, int channel, int64_t first)
{
    std::vector<double> track;
    for (int64_t j = first; j < output.frameLength(); ++j)
        track.push_back(static_cast<double>(j) - static_cast<double>(output.channel(channel)[j]));
    return track;
}

inline bool allFinite(const AudioBuffer& buffer)
{
    for (int c = 0; c < buffer.channelCount(); ++c) {
        for (int64_t j = 0; j < buffer.frameLength(); ++j) {
            if (!std::isfinite(buffer.channel(c)[j]))
                return false;
        }
    }
    return true;
}

// The first frame whose magnitude rises above `threshold`, or −1.
inline int64_t firstFrameAbove(const AudioBuffer& buffer, int channel, float threshold = 1e-6f)
{
    for (int64_t j = 0; j < buffer.frameLength(); ++j) {
        if (std::abs(buffer.channel(channel)[j]) > threshold)
            return j;
    }
    return -1;
}

} // namespace timeeffects
