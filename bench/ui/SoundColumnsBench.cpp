/*
 * Times the columns panel with Google Benchmark. Each benchmark builds its own Panel, so no
 * selection or scroll position carries over, and fills it through the render columns of its silent
 * main state, which the view shows. The loops call repaint(), which paints at once, where update()
 * would only queue a paint outside the timed work.
 */
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "support/SilentMainState.h"
#include "ui/columns/SoundColumnList.h"
#include "ui/columns/SoundColumnsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

// The columns panel at 1280 × 500 over 10 columns of 1000 renders each, the
// size of a long session: what building, repainting, paging a column and a
// Ctrl-click cost against a 16 ms frame.
namespace {

constexpr int soundColumnCount = 10;
constexpr int soundRowCount = 1000;

struct Panel {
    // Declaration order matters: colors is built from preferences, and view from silent and
    // colors, so view comes last and is destroyed first.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    SilentMainState silent;
    SoundColumnsView view { silent.state->renderColumns(), silent.state->renderExport(), silent.state->keyboard(),
        colors, {} };

    Panel()
    {
        view.setAnimated(false);
        view.resize(1280, 500);
        view.show();
        // Handles the events that showing queued before a loop starts timing.
        QApplication::processEvents();
    }
};

void buildColumns(benchmark::State& state)
{
    Panel panel;
    const RenderColumns::Columns columns = SilentMainState::madeUpColumns(soundColumnCount, soundRowCount);
    for (auto _ : state) {
        panel.silent.state->renderColumns().setColumns(columns);
        panel.view.repaint();
        // Emptying the panel is untimed, so each timed setColumns fills an empty one.
        state.PauseTiming();
        panel.silent.state->renderColumns().setColumns({});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void repaintColumns(benchmark::State& state)
{
    Panel panel;
    panel.silent.state->renderColumns().setColumns(SilentMainState::madeUpColumns(soundColumnCount, soundRowCount));
    QApplication::processEvents();
    for (auto _ : state)
        panel.view.repaint();
}

void pageScroll(benchmark::State& state)
{
    Panel panel;
    panel.silent.state->renderColumns().setColumns(SilentMainState::madeUpColumns(soundColumnCount, soundRowCount));
    QApplication::processEvents();
    QScrollBar* bar = panel.view.list(3)->verticalScrollBar();
    for (auto _ : state) {
        // At the bottom another page step would move nothing, so the bar jumps back to the top and
        // every iteration scrolls.
        bar->triggerAction(bar->value() >= bar->maximum() ? QAbstractSlider::SliderToMinimum
                                                          : QAbstractSlider::SliderPageStepAdd);
        panel.view.repaint();
    }
}

void commandClick(benchmark::State& state)
{
    Panel panel;
    panel.silent.state->renderColumns().setColumns(SilentMainState::madeUpColumns(soundColumnCount, soundRowCount));
    QApplication::processEvents();
    const RenderColumns::Columns& columns = panel.silent.state->renderColumns().columns();
    std::size_t step = 0;
    for (auto _ : state) {
        // Step 3 taps column 3, row 21 % 20 = 1; the pairs repeat after 20 steps, two rows per
        // column.
        const SoundItem& render = columns[step % soundColumnCount][(step * 7) % 20];
        panel.view.selection().handleTap(static_cast<int>(step % soundColumnCount), render.id, { false, true });
        panel.view.repaint();
        ++step;
    }
}

} // namespace

BENCHMARK(buildColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(repaintColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(pageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(commandClick)->Unit(benchmark::kMillisecond);
