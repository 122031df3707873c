#include "ui/help/AcknowledgementsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// The Acknowledgements window against the 16 ms of one frame at 60 Hz: its
// first show (reading every licence text, laying out some 120 kB of wrapped
// monospaced text) and one resize of the shown window, which lays every text
// out again at the new width.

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
