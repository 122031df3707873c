#pragma once

// Test signals and measurements shared by the module processing tests.

#include "core/AudioBuffer.h"
#include "core/SplitMix64Generator.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ModuleSignals {

// A unit impulse at frame 0 in every channel.
inline AudioBufferPtr impulse(int channels, int64_t frames, double sampleRate)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c)
        buffer->channel(c)[0] = 1.0f;
    return buffer;
}

// Uniform noise in [−amplitude, amplitude), a different sequence per channel.
inline AudioBufferPtr noise(int channels, int64_t frames, double sampleRate, float amplitude = 1.0f,
    uint64_t seed = 11)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    SplitMix64Generator generator(seed);
    for (int c = 0; c < channels; ++c) {
        float* samples = buffer->channel(c);
        for (int64_t j = 0; j < frames; ++j)
            samples[j] = amplitude * static_cast<float>(static_cast<double>(generator.next() >> 11) * 0x1p-52 - 1.0);
    }
    return buffer;
}

inline AudioBufferPtr sine(int channels, int64_t frames, double sampleRate, double frequency, float amplitude = 0.5f)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c) {
        for (int64_t j = 0; j < frames; ++j)
            buffer->channel(c)[j] = amplitude
                * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(j) / sampleRate));
    }
    return buffer;
}

inline AudioBufferPtr constant(int channels, int64_t frames, double sampleRate, float level)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c)
        std::fill(buffer->channel(c), buffer->channel(c) + frames, level);
    return buffer;
}

// The magnitude in decibels of one channel's response at `frequency`: the discrete
// Fourier transform of an impulse response, summed in double precision.
inline double magnitudeDecibels(const AudioBuffer& response, int channel, double frequency)
{
    const float* h = response.channel(channel);
    const double w = 2 * std::numbers::pi * frequency / response.sampleRate();
    // The phasor advances by rotation; renormalising now and then keeps it on the unit circle.
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor = 1;
    std::complex<double> sum = 0;
    for (int64_t n = 0; n < response.frameLength(); ++n) {
        sum += static_cast<double>(h[n]) * phasor;
        phasor *= step;
        if ((n & 1023) == 1023)
            phasor /= std::abs(phasor);
    }
    return 20 * std::log10(std::max(std::abs(sum), 1e-12));
}

// Frequencies spread evenly on a logarithmic scale from `low` to `high`.
inline std::vector<double> logFrequencies(double low, double high, int count)
{
    std::vector<double> result;
    for (int i = 0; i < count; ++i)
        result.push_back(low * std::pow(high / low, static_cast<double>(i) / (count - 1)));
    return result;
}

// Root mean square of frames [first, end) of one channel.
inline double rms(const AudioBuffer& buffer, int channel, int64_t first, int64_t end)
{
    double sum = 0;
    for (int64_t j = first; j < end; ++j)
        sum += static_cast<double>(buffer.channel(channel)[j]) * buffer.channel(channel)[j];
    return end > first ? std::sqrt(sum / static_cast<double>(end - first)) : 0.0;
}

inline double peak(const AudioBuffer& buffer)
{
    double result = 0;
    for (int c = 0; c < buffer.channelCount(); ++c) {
        for (int64_t j = 0; j < buffer.frameLength(); ++j)
            result = std::max(result, static_cast<double>(std::abs(buffer.channel(c)[j])));
    }
    return result;
}

// Whether two channels hold the same samples over their frame lengths.
inline bool sameSamples(const AudioBuffer& a, int channelA, const AudioBuffer& b, int channelB)
{
    if (a.frameLength() != b.frameLength())
        return false;
    for (int64_t j = 0; j < a.frameLength(); ++j) {
        if (a.channel(channelA)[j] != b.channel(channelB)[j])
            return false;
    }
    return true;
}

} // namespace ModuleSignals
