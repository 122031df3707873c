// Speed of the filter, phaser, EQ, reverse, pitch and amplitude processors on 15 s
// of 48 kHz stereo noise, as "x_real_time" (seconds of sound per wall-clock second).

#include "chain/LFOShape.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "chain/ModuleType.h"
#include "core/SplitMix64Generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double moduleSampleRate = 48000;
constexpr double soundSeconds = 15;

AudioBufferPtr noise()
{
    // Made on the first call and shared by the benchmarks after that, so every module is timed on
    // the same 15 × 48000 = 720000 frames per channel.
    static const AudioBufferPtr buffer = [] {
        auto made = AudioBuffer::make(2, static_cast<int64_t>(soundSeconds * moduleSampleRate), moduleSampleRate);
        SplitMix64Generator generator(7);
        for (int c = 0; c < 2; ++c) {
            float* samples = made->channel(c);
            // The shift keeps the top 53 bits, as many as a double holds exactly. Scaling by 2^-53
            // gives 0 up to just under 1, and taking off 0.5 centres the noise on zero. The second
            // channel carries on from where the generator stopped, so the two channels differ.
            for (int64_t j = 0; j < made->frameLength(); ++j)
                samples[j] = static_cast<float>(static_cast<double>(generator.next() >> 11) * 0x1p-53 - 0.5);
        }
        return made;
    }();
    return buffer;
}

// A sine LFO at 1.3 Hz on every listed row, half the range either way.
ModuleAutomation sweeping(ModuleType type, const std::vector<uint64_t>& rows)
{
    LFOCurve sine;
    const LFOShapePreset shape = preset(LFOShape::sine);
    sine.points = shape.points;
    sine.bends = shape.bends;
    sine.rateMode = LFORateMode::hz;
    // A 15 s render runs through 15 × 1.3 = 19.5 cycles, so the swept parameters keep moving from
    // start to end.
    sine.hz = 1.3;
    ModulationSetup setup;
    for (uint64_t row : rows)
        setup.items.push_back({ row, sine, 0.5, true });
    return { setup, parameterDefinitions(type) };
}

// Renders the shared noise through one module per iteration. Without an automation the values stay
// fixed for the whole render, which gives the steady cases to hold the swept ones against.
void renderSound(benchmark::State& state, ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation = std::nullopt)
{
    const AudioBufferPtr input = noise();
    // Started after the input is fetched, because the first benchmark to run also has to make the
    // noise.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderModule(input, values, automation, type));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Counts the sound put in, not the length of the result: 20 iterations in 3 s give 15 × 20 / 3
    // = 100.
    state.counters["x_real_time"] = soundSeconds * static_cast<double>(state.iterations()) / elapsed.count();
}

} // namespace

static void filterLowPass(benchmark::State& state)
{
    renderSound(state, ModuleType::filter, {});
}
// UseRealTime makes the library choose its iteration count by wall-clock time, the same kind of
// time that x_real_time is worked out from.
BENCHMARK(filterLowPass)->Unit(benchmark::kMillisecond)->UseRealTime();

static void filterDriven24dB(benchmark::State& state)
{
    renderSound(state, ModuleType::filter, { { "Drive", 0.5 }, { "Slope", 1 }, { "Mode", 0.3 }, { "Resonance", 0.8 } });
}
BENCHMARK(filterDriven24dB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Passes the same empty values as filterLowPass, so the difference between the two is the cost of
// moving rows 0 and 1.
static void filterSweptCutoff(benchmark::State& state)
{
    renderSound(state, ModuleType::filter, {}, sweeping(ModuleType::filter, { 0, 1 }));
}
BENCHMARK(filterSweptCutoff)->Unit(benchmark::kMillisecond)->UseRealTime();

static void phaserSixStages(benchmark::State& state)
{
    renderSound(state, ModuleType::phaser, {});
}
BENCHMARK(phaserSixStages)->Unit(benchmark::kMillisecond)->UseRealTime();

static void phaserTwelveStagesSwept(benchmark::State& state)
{
    renderSound(state, ModuleType::phaser, { { "Stages", 4 } }, sweeping(ModuleType::phaser, { 0, 2, 3 }));
}
BENCHMARK(phaserTwelveStagesSwept)->Unit(benchmark::kMillisecond)->UseRealTime();

static void eqFourBands(benchmark::State& state)
{
    // None of the four gains is zero, so no band is left flat.
    renderSound(state, ModuleType::eq, { { "1 Gain", 3 }, { "2 Gain", -4 }, { "3 Gain", 5 }, { "4 Gain", -2 } });
}
BENCHMARK(eqFourBands)->Unit(benchmark::kMillisecond)->UseRealTime();

static void eqSweptSteepCut(benchmark::State& state)
{
    // Band 5 as a 48 dB per octave low cut whose frequency moves.
    renderSound(state, ModuleType::eq, { { "5 Type", 6 }, { "5 Freq", 300 } }, sweeping(ModuleType::eq, { 16 }));
}
BENCHMARK(eqSweptSteepCut)->Unit(benchmark::kMillisecond)->UseRealTime();

static void reverse(benchmark::State& state)
{
    renderSound(state, ModuleType::reverse, {});
}
BENCHMARK(reverse)->Unit(benchmark::kMillisecond)->UseRealTime();

static void pitchFifthUp(benchmark::State& state)
{
    // Seven semitones are a ratio of 2^(7/12), about 1.498.
    renderSound(state, ModuleType::pitch, { { "Pitch", 7 } });
}
BENCHMARK(pitchFifthUp)->Unit(benchmark::kMillisecond)->UseRealTime();

static void pitchSwept(benchmark::State& state)
{
    renderSound(state, ModuleType::pitch, {}, sweeping(ModuleType::pitch, { 1 }));
}
BENCHMARK(pitchSwept)->Unit(benchmark::kMillisecond)->UseRealTime();

static void amplitudeSteady(benchmark::State& state)
{
    renderSound(state, ModuleType::amplitude, { { "Gain", -6 } });
}
BENCHMARK(amplitudeSteady)->Unit(benchmark::kMillisecond)->UseRealTime();

static void amplitudeSwept(benchmark::State& state)
{
    renderSound(state, ModuleType::amplitude, {}, sweeping(ModuleType::amplitude, { 0 }));
}
BENCHMARK(amplitudeSwept)->Unit(benchmark::kMillisecond)->UseRealTime();
