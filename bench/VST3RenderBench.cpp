#include "chain/LFOShape.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3PluginRenderJob.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

// VST3 render jobs over the zam stereo compressor: an offline render of 10 s of
// 44.1 kHz stereo noise (input, latency and tail rule included), plain and with
// one parameter on a sine LFO; and making a job from the pool (a state load into
// a kept instance) against making the fresh instance a job would otherwise need.
// The "x_real_time" counter is renderSeconds of sound per second of wall-clock time.

namespace {

constexpr double renderSampleRate = 44100;
constexpr double renderSeconds = 10;
const char* const bundle = "/usr/lib/vst3/ZamCompX2.vst3";

AudioBufferPtr vst3RenderInput()
{
    static const AudioBufferPtr buffer
        = TestSignals::noise(2, static_cast<int64_t>(renderSeconds * renderSampleRate), renderSampleRate, 0.5f, 7);
    return buffer;
}

ModulationSetup sineOn(uint64_t parameterID)
{
    LFOCurve sine;
    const LFOShapePreset shape = preset(LFOShape::sine);
    sine.points = shape.points;
    sine.bends = shape.bends;
    return { { { parameterID, sine, 0.3, true } }, 0.5 };
}

void renderCompressor(benchmark::State& state, bool modulated)
{
    const std::shared_ptr<VST3PluginBackend> backend = VST3PluginBackend::make(bundle, false, "");
    const ModulationSetup setup = modulated ? sineOn(backend->parameters().front().id) : ModulationSetup {};
    const AudioBufferPtr input = vst3RenderInput();
    double rendered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({}, 0, setup);
        state.ResumeTiming();
        const AudioBufferPtr output = job->render(input);
        rendered += static_cast<double>(output->frameLength()) / renderSampleRate;
        benchmark::DoNotOptimize(output);
    }
    state.counters["x_real_time"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
}

void makeJobFromPool(benchmark::State& state)
{
    const std::shared_ptr<VST3PluginBackend> backend = VST3PluginBackend::make(bundle, false, "");
    for (auto _ : state)
        benchmark::DoNotOptimize(backend->makeRenderJob({}, 0, {}));
}

// What a pool that keeps no instances pays per job: a new instance, the state load.
void makeFreshInstance(benchmark::State& state)
{
    const std::shared_ptr<VST3PluginBackend> backend = VST3PluginBackend::make(bundle, false, "");
    const QByteArray componentState = *backend->editorHost()->saveComponentState();
    for (auto _ : state) {
        const std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(bundle, false, "", nullptr);
        benchmark::DoNotOptimize(host->loadComponentState(componentState));
        host->switchBypassOff();
    }
}

} // namespace

BENCHMARK_CAPTURE(renderCompressor, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderCompressor, lfoModulated, true)->Unit(benchmark::kMillisecond);
BENCHMARK(makeJobFromPool)->Unit(benchmark::kMicrosecond);
BENCHMARK(makeFreshInstance)->Unit(benchmark::kMicrosecond);
