#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "support/SilentMainState.h"
#include "ui/columns/SoundColumnsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// What the window spends on one generation of an Evolve with 1000 renders in
// the columns, besides the rendering: the runner's calls of the window's hooks
// (the columns read for numbering and before the hand-over, the validity
// check), putting the generation into the columns with its chosen marks and
// selection, and the menu flags that follow. Target: under 1 ms. The second
// case adds the columns panel's models following the change (their painting
// comes later, in the event loop).
namespace {

constexpr int windowColumnCount = 10;
constexpr int windowRowCount = 100;
constexpr int generationSize = 4;

// Renders that remember what real ones remember: three slots of four values.
RenderColumns::Columns rendersWithDNA()
{
    RenderColumns::Columns columns = SilentMainState::madeUpColumns(windowColumnCount, windowRowCount);
    for (std::vector<SoundItem>& column : columns) {
        for (SoundItem& render : column) {
            for (int slot = 0; slot < 3; ++slot) {
                DNA::Slot entry { QUuid::createUuid(), DNA::Role::effect, "mod:Filter", {} };
                for (uint64_t parameter = 0; parameter < 4; ++parameter)
                    entry.values.push_back({ parameter, 0.5 });
                render.dna.slotEntries.push_back(std::move(entry));
            }
        }
    }
    return columns;
}

EvolvedGeneration nextGeneration(const RenderColumns::Columns& columns)
{
    EvolvedGeneration generation;
    generation.sounds.assign(columns[0].begin(), columns[0].begin() + generationSize);
    for (SoundItem& sound : generation.sounds)
        sound.id = QUuid::createUuid();
    generation.targetColumn = windowColumnCount / 2;
    generation.continuedFrom = std::set<QUuid> { generation.sounds.front().id };
    return generation;
}

// One generation of one parent, as the runner calls the hooks for it.
void handOver(benchmark::State& state, MainState& window, const RenderColumns::Columns& columns)
{
    EvolveSession& session = window.evolveSession();
    const GenerationRunner::Hooks hooks = session.generationHooks(session.inputs().sourceIdentity());
    for (auto _ : state) {
        state.PauseTiming();
        window.renderColumns().setColumns(columns);
        EvolvedGeneration generation = nextGeneration(columns);
        state.ResumeTiming();
        benchmark::DoNotOptimize(hooks.columns()); // numbering the parent's renders
        benchmark::DoNotOptimize(hooks.columns()); // the check before the hand-over
        benchmark::DoNotOptimize(hooks.isStillValid());
        hooks.apply(std::move(generation));
    }
}

void generationIntoTheWindow(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    SilentMainState silent;
    handOver(state, *silent.state, rendersWithDNA());
}

void generationIntoTheWindowWithItsColumnsPanel(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    SilentMainState silent;
    MainState& window = *silent.state;
    SoundColumnsView view { window.renderColumns(), window.renderExport(), window.keyboard(), colors, {} };
    view.setAnimated(false);
    view.resize(1280, 500);
    view.show();
    QApplication::processEvents();
    handOver(state, *silent.state, rendersWithDNA());
}

} // namespace

BENCHMARK(generationIntoTheWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(generationIntoTheWindowWithItsColumnsPanel)->Unit(benchmark::kMicrosecond);
