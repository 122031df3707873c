#include "audio/PreviewSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

// Heap allocations made by the benchmarking thread while counting is on, so
// that the pull can be shown to make none.
namespace {
thread_local bool countingAllocations = false;
thread_local int64_t allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (countingAllocations)
        ++allocations;
    if (void* pointer = std::malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

namespace {

constexpr int64_t periodFrames = 512;
constexpr double previewSampleRate = 48000;

AudioBufferPtr tone(int64_t frames)
{
    auto buffer = AudioBuffer::make(2, frames, previewSampleRate);
    for (int c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < frames; ++i)
            buffer->channel(c)[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / previewSampleRate));
    }
    return buffer;
}

// One 512-frame period of a stereo stream pulled as QAudioSink pulls it, while
// a sound plays and its volume moves every period (the gain glides). The
// sound is rescheduled when it has played out, outside the timing.
void previewPull(benchmark::State& state, PreviewSampleType sampleType)
{
    const int64_t soundFrames = static_cast<int64_t>(10 * previewSampleRate);
    const AudioBufferPtr sound = tone(soundFrames);
    PreviewSource source;
    source.beginStream(2, sampleType);
    source.schedule(sound);
    source.setPlaying(true);
    const size_t bytesPerSample = sampleType == PreviewSampleType::float32 ? sizeof(float) : sizeof(int16_t);
    std::vector<char> data(static_cast<size_t>(periodFrames) * 2 * bytesPerSample);
    const qint64 bytes = static_cast<qint64>(data.size());
    int64_t pulled = 0;
    int64_t periods = 0;
    allocations = 0;
    for (auto _ : state) {
        source.setVolume(periods % 2 ? 0.5f : 1.0f);
        countingAllocations = true;
        benchmark::DoNotOptimize(source.read(data.data(), bytes));
        countingAllocations = false;
        benchmark::ClobberMemory();
        ++periods;
        pulled += periodFrames;
        if (pulled + periodFrames > soundFrames) {
            state.PauseTiming();
            source.update(source.streamFrames());
            source.schedule(sound);
            pulled = 0;
            state.ResumeTiming();
        }
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["x real time"] = benchmark::Counter(static_cast<double>(periods * periodFrames) / previewSampleRate,
        benchmark::Counter::kIsRate);
    if (allocations != 0)
        state.SkipWithError("the pull allocated");
}

} // namespace

BENCHMARK_CAPTURE(previewPull, float32, PreviewSampleType::float32)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(previewPull, int16, PreviewSampleType::int16)->Unit(benchmark::kNanosecond);
