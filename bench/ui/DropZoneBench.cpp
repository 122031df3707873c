#include "support/TestSignals.h"
#include "ui/source/DropZoneView.h"
#include "ui/source/WaveformView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// One frame of the playing sample's line in a 600 × 200 drop zone showing 300
// peaks: the timer's tick (reading the fraction, moving the line) and the
// repaint of the two strips it dirties, against the 16 ms frame.
namespace {

struct Zone {
    double fraction = 0;
    DropZoneView view { { .onSelect = {}, .onFilesDropped = {}, .onRenderDropped = {},
        .playbackFraction = [this](const QUuid&) -> std::optional<double> { return fraction; } } };

    Zone()
    {
        view.resize(600, 200);
        view.setSource(SourceSample::make(TestSignals::noise(2, 44100 * 4, 44100), "Bench.wav", std::nullopt));
        view.setUsedPart(0.1, 0.9);
        view.show();
        QApplication::processEvents();
    }
};

void playbackLineFrame(benchmark::State& state)
{
    Zone zone;
    for (auto _ : state) {
        zone.fraction = zone.fraction >= 1 ? 0 : zone.fraction + 0.001;
        zone.view.updatePlaybackLine();
        QApplication::processEvents();
    }
}

void fullZoneRepaint(benchmark::State& state)
{
    Zone zone;
    for (auto _ : state)
        zone.view.repaint();
}

} // namespace

BENCHMARK(playbackLineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(fullZoneRepaint)->Unit(benchmark::kMicrosecond);
