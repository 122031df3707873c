#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "ui/help/LearnPage.h"
#include "ui/help/LearnSubpageView.h"
#include "ui/help/LearnView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// What the manual's window costs against the 16 ms of one frame at 60 Hz:
// opening the Instrument subpage (24 blocks: texts laid out, three pictures
// loaded, the new column built and painted), and one step of a window
// resize (every text wrapped again and the column painted).
namespace {

constexpr int sourcePage = 1;
constexpr int instrumentSubpage = 1;

} // namespace

static void learnSwitchToTheInstrumentSubpage(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    LearnView view(colors, LearnPage::all());
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        view.selectPage(sourcePage);
        QApplication::processEvents();
        state.ResumeTiming();
        view.selectSubpage(instrumentSubpage);
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["blocks"] = static_cast<double>(view.content()->blockViews().size());
}
BENCHMARK(learnSwitchToTheInstrumentSubpage)->Unit(benchmark::kMillisecond);

static void learnOneResizeStep(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    LearnView view(colors, LearnPage::all());
    view.selectPage(sourcePage);
    view.selectSubpage(instrumentSubpage);
    view.resize(660, 680);
    view.show();
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // Narrow widths, where every text wraps anew at each step.
        view.resize(660 + (++step % 2) * 8, 680);
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(learnOneResizeStep)->Unit(benchmark::kMillisecond);
