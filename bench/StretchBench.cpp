#include "chain/modules/StretchProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double benchRate = 48000;

// 10 s of stereo at 48 kHz: two plucked-like tones with a click every half second,
// so beats mode has onsets to cut at.
AudioBufferPtr stretchBenchInput()
{
    const auto frames = static_cast<int64_t>(10 * benchRate);
    auto buffer = AudioBuffer::make(2, frames, benchRate);
    for (int c = 0; c < 2; ++c) {
        float* samples = buffer->channel(c);
        for (int64_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / benchRate;
            const double sinceClick = std::fmod(t, 0.5);
            samples[i] = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) * std::exp(-3 * sinceClick)
                + 0.2 * std::sin(2 * std::numbers::pi * 331 * t) + (sinceClick < 0.001 ? 0.5 : 0.0));
        }
    }
    return buffer;
}

} // namespace

// One render of each mode at stretch 1.25 with the table's defaults; the counter
// x_real_time is seconds of audio made per second of wall-clock time (median of 5).
static void timeStretchMode(benchmark::State& state)
{
    const AudioBufferPtr input = stretchBenchInput();
    StretchSettings settings;
    settings.mode = static_cast<StretchMode>(state.range(0));
    settings.stretch = { 1.25, std::nullopt };
    settings.maxFrames = static_cast<int64_t>(120 * benchRate);
    settings.seed = 1;
    double outputSeconds = 0;
    for (auto _ : state) {
        const AudioBufferPtr output = timeStretch(input, settings);
        outputSeconds += output->durationSeconds();
        benchmark::DoNotOptimize(output->channel(0));
    }
    state.counters["x_real_time"] = benchmark::Counter(outputSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(timeStretchMode)
    ->ArgName("mode")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
