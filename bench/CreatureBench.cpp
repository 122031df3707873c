#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "core/SplitMix64Generator.h"
#include "creatures/ColorPalette.h"
#include "creatures/Creature.h"

#include <benchmark/benchmark.h>

#include <QUuid>

#include <memory>
#include <vector>

namespace {

// Gene vectors and palettes of varied creatures, fixed from run to run.
std::vector<CreatureDNA> variedDNA(int count)
{
    SplitMix64Generator generator(55);
    const ColorPalette& palette = ColorPalette::shared();
    std::vector<int> combinations;
    for (const auto& [number, colours] : palette.combinations())
        combinations.push_back(number);
    std::vector<CreatureDNA> dnas;
    for (int i = 0; i < count; ++i) {
        std::vector<double> genes;
        for (int g = 0; g < 16; ++g)
            genes.push_back(static_cast<double>(generator.next() >> 11) / 9007199254740992.0);
        dnas.emplace_back(genes, palette.shades(combinations[static_cast<size_t>(i) % combinations.size()]));
    }
    return dnas;
}

std::shared_ptr<Creature> build(const CreatureDNA& dna)
{
    auto creature = std::make_shared<Creature>(dna, 0, QUuid::createUuid(), 0.5);
    creature->setZRotation(0.5);
    creature->rebuildVisual();
    return creature;
}

// One creature from its DNA: shapes, two pictures at twice the point size,
// the glow and the wobble. Aim: under 1 ms (median).
void BM_BuildCreature(benchmark::State& state)
{
    const ScopedPreferenceStore preferences;
    const std::vector<CreatureDNA> dnas = variedDNA(64);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(dnas[next]));
        next = (next + 1) % dnas.size();
    }
}
BENCHMARK(BM_BuildCreature)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A generation of 32 renders becomes a column of creatures: under one frame
// at 60 Hz (16.7 ms), so a new column never stalls the scene.
void BM_BuildColumnOf32(benchmark::State& state)
{
    const ScopedPreferenceStore preferences;
    const std::vector<CreatureDNA> dnas = variedDNA(32);
    for (auto _ : state) {
        std::vector<std::shared_ptr<Creature>> column;
        for (const CreatureDNA& dna : dnas)
            column.push_back(build(dna));
        benchmark::DoNotOptimize(column.data());
    }
}
BENCHMARK(BM_BuildColumnOf32)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
