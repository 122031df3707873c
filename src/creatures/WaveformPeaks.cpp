#include "creatures/WaveformPeaks.h"

#include "core/AudioBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// The largest magnitude among `count` samples, capped at 1. `a > peak` is
// false for a NaN, so a NaN is passed over; the fixed-width inner loop lets
// the compiler keep sixteen running peaks in vector registers.
float peakOf(const float* samples, int64_t count)
{
    constexpr size_t lanes = 16;
    std::array<float, lanes> peaks {};
    int64_t i = 0;
    for (; i + static_cast<int64_t>(lanes) <= count; i += static_cast<int64_t>(lanes)) {
        for (size_t j = 0; j < lanes; ++j) {
            const float a = std::fabs(samples[i + static_cast<int64_t>(j)]);
            peaks[j] = a > peaks[j] ? a : peaks[j];
        }
    }
    float peak = 0;
    for (; i < count; ++i) {
        const float a = std::fabs(samples[i]);
        peak = a > peak ? a : peak;
    }
    for (float lane : peaks)
        peak = lane > peak ? lane : peak;
    return std::min(peak, 1.0f);
}

std::vector<float> binPeaks(const float* samples, int64_t frames, int64_t samplesPerBin, int64_t count)
{
    std::vector<float> peaks(static_cast<size_t>(count));
    for (int64_t bin = 0; bin < count; ++bin) {
        const int64_t start = bin * samplesPerBin;
        peaks[static_cast<size_t>(bin)] = peakOf(samples + start, std::min(samplesPerBin, frames - start));
    }
    return peaks;
}

} // namespace

std::optional<WaveformPeaks> WaveformPeaks::make(const AudioBuffer& buffer, double binsPerSecond)
{
    const int64_t frames = buffer.frameLength();
    const double rate = buffer.sampleRate();
    if (buffer.channelCount() < 1 || frames <= 0)
        return std::nullopt;
    // A rate of 0 would give an infinite duration and NaN positions when drawn.
    if (!(rate > 0) || !std::isfinite(rate) || !(binsPerSecond > 0) || !std::isfinite(binsPerSecond))
        return std::nullopt;

    // Whole samples per bin, at least one. Kept as a real for the bin rate; a
    // bin wider than the sound holds all of it, so the count never needs more.
    const double samplesPerBin = std::max(1.0, std::floor(rate / binsPerSecond));
    const auto binSamples = static_cast<int64_t>(std::min(samplesPerBin, static_cast<double>(frames)));
    const int64_t count = (frames + binSamples - 1) / binSamples;

    WaveformPeaks peaks;
    peaks.left = binPeaks(buffer.channel(0), frames, binSamples, count);
    peaks.right = buffer.channelCount() < 2 ? peaks.left : binPeaks(buffer.channel(1), frames, binSamples, count);
    peaks.binsPerSecond = rate / samplesPerBin;
    peaks.duration = static_cast<double>(frames) / rate;
    return peaks;
}
