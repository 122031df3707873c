#include "core/AudioBuffer.h"
#include "creatures/WaveformPeaks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// The envelope of a 10-minute 48 kHz stereo render at 50 bins per second,
// the longest render a column is likely to hold; a new column computes up to
// 32 of these on the main thread, so one should stay well under 40 ms.
void BM_WaveformPeaksTenMinutes(benchmark::State& state)
{
    constexpr double sampleRate = 48000;
    constexpr int64_t frames = 10 * 60 * 48000;
    const AudioBufferPtr buffer = AudioBuffer::make(2, frames, sampleRate);
    for (int c = 0; c < 2; ++c) {
        float* samples = buffer->channel(c);
        for (int64_t i = 0; i < frames; ++i) {
            const double time = static_cast<double>(i) / sampleRate;
            samples[i] = static_cast<float>(std::sin(2 * std::numbers::pi * (220 + 110 * c) * time)
                * std::exp(-std::fmod(time, 2.0)));
        }
    }
    for (auto _ : state) {
        auto peaks = WaveformPeaks::make(*buffer, 50);
        benchmark::DoNotOptimize(peaks);
    }
    state.SetBytesProcessed(state.iterations() * 2 * frames * static_cast<int64_t>(sizeof(float)));
}
BENCHMARK(BM_WaveformPeaksTenMinutes)->Unit(benchmark::kMillisecond);

} // namespace
