#include "ui/help/AcknowledgementsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

// The Acknowledgements window against the 16 ms of one frame at 60 Hz: its
// first show (reading every licence text, laying out some 120 kB of wrapped
// monospaced text) and one resize of the shown window. Texts off screen only
// measure their height at a new width; the shown ones are laid out again.

static void acknowledgementsFirstShow(benchmark::State& state)
{
    for (auto _ : state) {
        AcknowledgementsView view;
        view.resize(640, 720);
        view.show();
        QApplication::processEvents();
    }
}
BENCHMARK(acknowledgementsFirstShow)->Unit(benchmark::kMillisecond);

static void acknowledgementsResize(benchmark::State& state)
{
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    QApplication::processEvents();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        view.resize(wide ? 700 : 640, 720);
        QApplication::processEvents();
    }
}
BENCHMARK(acknowledgementsResize)->Unit(benchmark::kMillisecond);

// A drag: every step a width the window has not had lately, so no height
// comes from the boxes' memory of recent widths.
static void acknowledgementsDragResize(benchmark::State& state)
{
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 160;
        view.resize(560 + step, 720);
        QApplication::processEvents();
    }
}
BENCHMARK(acknowledgementsDragResize)->Unit(benchmark::kMillisecond);

// The page scrolled by one window height at the width it was resized to: the
// texts coming into view are laid out then.
static void acknowledgementsScrollAfterResize(benchmark::State& state)
{
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    QApplication::processEvents();
    bool wide = false;
    for (auto _ : state) {
        state.PauseTiming();
        wide = !wide;
        view.resize(wide ? 700 : 640, 720);
        view.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        state.ResumeTiming();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 720);
        QApplication::processEvents();
    }
}
BENCHMARK(acknowledgementsScrollAfterResize)->Unit(benchmark::kMillisecond);
