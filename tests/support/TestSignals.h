#pragma once

// The signals tests render from, made by the tests themselves, and what tests
// measure on the results. Every signal is deterministic: the same call gives the
// same samples.

#include "core/AudioBuffer.h"
#include "core/SplitMix64Generator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace TestSignals {

// Samples per channel, the form some processors take instead of a buffer.
using ChannelSamples = std::vector<std::vector<float>>;

// A buffer whose sample at (channel, frame) is `sample(channel, frame)`.
inline AudioBufferPtr generated(int channels, int64_t frames, double sampleRate,
    const std::function<double(int channel, int64_t frame)>& sample)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c) {
        float* samples = buffer->channel(c);
        for (int64_t j = 0; j < frames; ++j)
            samples[j] = static_cast<float>(sample(c, j));
    }
    return buffer;
}

// A sine of `frequency` Hz at `amplitude`; channel c starts c × `channelPhase`
// radians on (0: every channel alike).
inline AudioBufferPtr sine(int channels, int64_t frames, double sampleRate, double frequency, float amplitude = 0.5f,
    double channelPhase = 0)
{
    return generated(channels, frames, sampleRate, [&](int c, int64_t j) {
        return amplitude
            * static_cast<float>(
                std::sin(2 * std::numbers::pi * frequency * static_cast<double>(j) / sampleRate + channelPhase * c));
    });
}

inline AudioBufferPtr constant(int channels, int64_t frames, double sampleRate, float level)
{
    return generated(channels, frames, sampleRate, [level](int, int64_t) { return level; });
}

// Uniform noise in [−amplitude, amplitude), a different sequence per channel.
inline AudioBufferPtr noise(int channels, int64_t frames, double sampleRate, float amplitude = 0.5f,
    uint64_t seed = 7)
{
    SplitMix64Generator generator(seed);
    return generated(channels, frames, sampleRate, [&](int, int64_t) {
        const double unit = static_cast<double>(generator.next() >> 11) * 0x1p-53;
        return amplitude * static_cast<float>(2 * unit - 1);
    });
}

// A unit impulse at `frame` in every channel.
inline AudioBufferPtr impulse(int channels, int64_t frames, double sampleRate, int64_t frame = 0)
{
    auto buffer = AudioBuffer::make(channels, frames, sampleRate);
    for (int c = 0; c < channels; ++c)
        buffer->channel(c)[frame] = 1.0f;
    return buffer;
}

// Frame j of channel c holds c × `channelOffset` + j × `step`, so every sample says
// where it came from.
inline AudioBufferPtr ramp(int channels, int64_t frames, double sampleRate, double step = 1, double channelOffset = 0)
{
    return generated(channels, frames, sampleRate,
        [&](int c, int64_t j) { return c * channelOffset + static_cast<double>(j) * step; });
}

// Decaying 64-sample clicks at the given frames, on top of an optional quiet tone.
inline AudioBufferPtr clicks(int channels, int64_t frames, double sampleRate, const std::vector<int64_t>& positions,
    float toneLevel = 0)
{
    auto buffer = generated(channels, frames, sampleRate, [toneLevel](int, int64_t j) {
        return toneLevel * static_cast<float>(std::sin(0.0371 * static_cast<double>(j)));
    });
    for (int c = 0; c < channels; ++c) {
        for (int64_t position : positions) {
            for (int64_t i = 0; i < 64 && position + i < frames; ++i)
                buffer->channel(c)[position + i]
                    += static_cast<float>((i % 2 ? -0.8 : 0.8) * std::exp(-static_cast<double>(i) / 12));
        }
    }
    return buffer;
}

inline ChannelSamples channelsOf(const AudioBuffer& buffer)
{
    ChannelSamples channels(static_cast<size_t>(buffer.channelCount()));
    for (int c = 0; c < buffer.channelCount(); ++c)
        channels[static_cast<size_t>(c)].assign(buffer.channel(c), buffer.channel(c) + buffer.frameLength());
    return channels;
}

// A buffer of the channels (all of the first one's length).
inline AudioBufferPtr bufferOf(const ChannelSamples& channels, double sampleRate)
{
    const auto frames = channels.empty() ? int64_t { 0 } : static_cast<int64_t>(channels.front().size());
    auto buffer = AudioBuffer::make(static_cast<int>(channels.size()), frames, sampleRate);
    for (size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), buffer->channel(static_cast<int>(c)));
    return buffer;
}

inline bool allFinite(const AudioBuffer& buffer)
{
    for (int c = 0; c < buffer.channelCount(); ++c) {
        if (!std::all_of(buffer.channel(c), buffer.channel(c) + buffer.frameLength(),
                [](float sample) { return std::isfinite(sample); }))
            return false;
    }
    return true;
}

inline bool allFinite(const ChannelSamples& channels)
{
    return std::all_of(channels.begin(), channels.end(), [](const std::vector<float>& channel) {
        return std::all_of(channel.begin(), channel.end(), [](float sample) { return std::isfinite(sample); });
    });
}

// The largest magnitude of any sample.
inline float peak(const AudioBuffer& buffer)
{
    float result = 0;
    for (int c = 0; c < buffer.channelCount(); ++c) {
        for (int64_t j = 0; j < buffer.frameLength(); ++j)
            result = std::max(result, std::abs(buffer.channel(c)[j]));
    }
    return result;
}

inline float peak(const ChannelSamples& channels)
{
    float result = 0;
    for (const std::vector<float>& channel : channels) {
        for (float sample : channel)
            result = std::max(result, std::abs(sample));
    }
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

// Whether two channels hold the same samples over their frame lengths.
inline bool sameSamples(const AudioBuffer& a, int channelA, const AudioBuffer& b, int channelB)
{
    return a.frameLength() == b.frameLength()
        && std::equal(a.channel(channelA), a.channel(channelA) + a.frameLength(), b.channel(channelB));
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

// The strongest bin (1 … size/2 − 1) of a Hann-windowed DFT of `size` samples from
// `start`, by direct summation, independent of the code under test.
inline int peakBin(const std::vector<float>& samples, int64_t start, int size)
{
    std::vector<double> cosines(static_cast<size_t>(size)), sines(static_cast<size_t>(size)),
        windowed(static_cast<size_t>(size));
    for (size_t i = 0; i < static_cast<size_t>(size); ++i) {
        cosines[i] = std::cos(2 * std::numbers::pi * static_cast<double>(i) / size);
        sines[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / size);
        windowed[i] = samples[static_cast<size_t>(start) + i] * (0.5 - 0.5 * cosines[i]);
    }
    int best = 1;
    double bestPower = -1;
    for (int k = 1; k < size / 2; ++k) {
        double re = 0, im = 0;
        for (int i = 0, phase = 0; i < size; ++i, phase = (phase + k) % size) {
            re += windowed[static_cast<size_t>(i)] * cosines[static_cast<size_t>(phase)];
            im -= windowed[static_cast<size_t>(i)] * sines[static_cast<size_t>(phase)];
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = k;
        }
    }
    return best;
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

} // namespace TestSignals
