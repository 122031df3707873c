#include "chain/modules/GranularProcessor.h"
#include "core/SplitMix64Generator.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Run by hand, median of 5:
//   build/bench/tidewhelk_bench --benchmark_filter=granular
// "xRealTime" is seconds of sound made per second of wall-clock time on one thread
// (shown with the library's "/s" rate suffix); "peakMiB" is the resident memory one
// render adds to a fresh copy of the process.

namespace {

constexpr double rate = 48000;

AudioBufferPtr granularNoise(double seconds)
{
    auto buffer = AudioBuffer::make(2, static_cast<int64_t>(seconds * rate), rate);
    SplitMix64Generator generator(7);
    for (int c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < buffer->frameLength(); ++i)
            buffer->channel(c)[i] = static_cast<float>(generator.next() >> 40) / 8388608.0f - 1.0f;
    }
    return buffer;
}

// Peak resident memory of a child forked from here, in KiB: the parent's resident
// pages at the fork plus whatever `work` touches.
long childPeakKiB(const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 0;
    return usage.ru_maxrss;
}

double addedPeakMiB(const std::function<void()>& work)
{
    const long idle = childPeakKiB([] { });
    return static_cast<double>(childPeakKiB(work) - idle) / 1024.0;
}

void renderGranular(benchmark::State& state, const AudioBufferPtr& input, const GranularProcessor::Settings& settings,
    double peakMiB)
{
    int64_t frames = 0;
    for (auto _ : state) {
        const AudioBufferPtr output = GranularProcessor::process(input, settings);
        frames = output->frameLength();
        benchmark::DoNotOptimize(output->channel(0)[0]);
    }
    state.counters["xRealTime"]
        = benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakMiB"] = peakMiB;
}

} // namespace

// The module's default settings on 4 s of stereo noise: a 4 s result.
static void granularDefault(benchmark::State& state)
{
    static const AudioBufferPtr input = granularNoise(4);
    GranularProcessor::Settings settings;
    settings.seed = 1;
    static const double peak = addedPeakMiB([&] { GranularProcessor::process(input, settings); });
    renderGranular(state, input, settings, peak);
}
BENCHMARK(granularDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The most work the parameters allow, on the longest sound a render may make (15 s):
// 200 grains a second of 1000 ms each, none shortened by randomness, tuned +24
// semitones with full random tune (so up to four octaves up, 256-tap kernels),
// full random position and level, a 15 s result.
static void granularWorstCase(benchmark::State& state)
{
    static const AudioBufferPtr input = granularNoise(15);
    GranularProcessor::Settings settings;
    settings.seed = 1;
    settings.grainsPerSecond.constant = 200;
    settings.grainsRandom.constant = 0;
    settings.lengthMilliseconds.constant = 1000;
    settings.lengthRandom.constant = 0;
    settings.tune.constant = 24;
    settings.tuneRandom.constant = 1;
    settings.positionRandom.constant = 1;
    settings.levelRandom.constant = 1;
    settings.durationSeconds = 15;
    static const double peak = addedPeakMiB([&] { GranularProcessor::process(input, settings); });
    renderGranular(state, input, settings, peak);
}
BENCHMARK(granularWorstCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
