/*
 * Times ModuleAutomation in two steps: computing the curves for a whole render, then reading one
 * curve frame by frame. Both benchmarks build the same setup, four sine LFOs on a chorus, before
 * their loops, so that only the curve work is timed.
 */
#include "chain/LFOShape.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleType.h"

#include <benchmark/benchmark.h>

namespace {

ModuleAutomation chorusAutomation()
{
    LFOCurve sine;
    const LFOShapePreset shape = preset(LFOShape::sine);
    sine.points = shape.points;
    sine.bends = shape.bends;
    ModulationSetup setup;
    for (uint64_t id = 0; id < 4; ++id)
        setup.items.push_back({ id, sine, 0.3, true });
    return { setup, parameterDefinitions(ModuleType::chorus) };
}

} // namespace

// The curves of four modulated parameters over 10 s at 48 kHz.
static void moduleAutomationCurves(benchmark::State& state)
{
    const ModuleAutomation automation = chorusAutomation();
    const ParameterValues values { { "Rate", 1 }, { "Amount", 0.5 }, { "Feedback", 0.2 }, { "Dry/Wet", 0.5 } };
    for (auto _ : state)
        benchmark::DoNotOptimize(automation.curves(values, 480000, 48000));
}
BENCHMARK(moduleAutomationCurves)->Unit(benchmark::kMillisecond);

// The per-frame read a processor makes, over one second at 48 kHz.
static void parameterCurveReads(benchmark::State& state)
{
    const ModuleAutomation automation = chorusAutomation();
    // Computed once, outside the timing, for exactly the 48000 frames that the loop reads.
    const ParameterCurve curve = automation.curves({}, 48000, 48000).at("Rate");
    for (auto _ : state) {
        double sum = 0;
        for (int64_t frame = 0; frame < 48000; ++frame)
            sum += curve.value(frame);
        // Using the sum keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(parameterCurveReads)->Unit(benchmark::kMicrosecond);
