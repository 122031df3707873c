/*
 * Times one raw draw from SplitMix64Generator and one call of mutateValue.
 */
#include "core/ParameterMutation.h"
#include "core/SplitMix64Generator.h"

#include <benchmark/benchmark.h>

static void splitMix64Next(benchmark::State& state)
{
    SplitMix64Generator generator(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.next());
}
BENCHMARK(splitMix64Next);

static void mutateNormalisedValue(benchmark::State& state)
{
    double value = 0.5;
    for (auto _ : state) {
        // Each result is the next call's input, so the value wanders instead of staying at 0.5.
        value = mutateValue(value, 0.07, 0.0, 1.0);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(mutateNormalisedValue);
