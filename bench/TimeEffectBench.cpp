/*
 * Each registration at the end pairs a module type with a flag, and renderTimeEffect turns that
 * flag into either no automation or one built by sineOnEveryParameter. The noise and the
 * automation are made before the timed loop, so the figures cover renderModule alone.
 */
#include "chain/LFOShape.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "chain/ModuleType.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <optional>

// The time-based modules rendering 15 s of 48 kHz stereo noise through
// renderModule, at their default settings and with every modulatable parameter
// on a sine LFO. The "x_real_time" counter is noiseSeconds of sound per second of
// wall-clock time.

namespace {

constexpr double noiseSampleRate = 48000;
constexpr double noiseSeconds = 15;

AudioBufferPtr timeEffectInput()
{
    // Built on the first call and shared by later ones, so every case renders the same 15 * 48000
    // = 720,000 frames per channel.
    static const AudioBufferPtr buffer
        = TestSignals::noise(2, static_cast<int64_t>(noiseSeconds * noiseSampleRate), noiseSampleRate, 0.5f, 42);
    return buffer;
}

std::optional<ModuleAutomation> sineOnEveryParameter(ModuleType type)
{
    LFOCurve sine;
    const LFOShapePreset shape = preset(LFOShape::sine);
    sine.points = shape.points;
    sine.bends = shape.bends;
    const std::vector<ParameterDefinition> definitions = parameterDefinitions(type);
    ModulationSetup setup;
    for (size_t row = 0; row < definitions.size(); ++row) {
        // An item names its parameter by row in the full list, not by its place among the
        // modulatable ones: if only rows 0 and 2 qualify, the items carry 0 and 2.
        if (definitions[row].isModulatable)
            setup.items.push_back({ row, sine, 0.3, true });
    }
    // The rows index this same list, so both go in together.
    return ModuleAutomation { setup, definitions };
}

void renderTimeEffect(benchmark::State& state, ModuleType type, bool modulated)
{
    const AudioBufferPtr input = timeEffectInput();
    const std::optional<ModuleAutomation> automation = modulated ? sineOnEveryParameter(type) : std::nullopt;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderModule(input, {}, automation, type));
    // Read after the loop, once the count is final: 10 iterations make 150 s of sound, which
    // kIsRate turns into a rate.
    state.counters["x_real_time"]
        = benchmark::Counter(noiseSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// The second argument only labels the case, as renderTimeEffect/chorus.
BENCHMARK_CAPTURE(renderTimeEffect, chorus, ModuleType::chorus, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, chorusModulated, ModuleType::chorus, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, delay, ModuleType::delay, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, delayModulated, ModuleType::delay, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, flanger, ModuleType::flanger, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, flangerModulated, ModuleType::flanger, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, reverb, ModuleType::reverb, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTimeEffect, reverbModulated, ModuleType::reverb, true)->Unit(benchmark::kMillisecond);
