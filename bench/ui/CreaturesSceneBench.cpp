// The creatures scene at a wide window's size: one frame (the step and the
// paint) with its creatures, flakes, bubbles and god rays, and the
// reconciliation of many records. The scene needs a view to become ready, so
// these run under the interface benchmarks' QApplication.
//
// Frames are timed on the wall and as the whole process's CPU time: Qt's
// raster engine hands large fills to its threads. The same frame through
// OpenGL is in CreaturesSceneOpenGLBench.cpp.

#include "creatures/PainterSceneRenderer.h"

#include "CreaturesSceneFixture.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <set>

namespace {

using namespace CreaturesSceneFixture;

// One frame: 160 creatures (the default budget) in five columns, one render
// of each highlighted (bubbles), every staying creature with its flake, the
// god rays at full strength. The frame budget at 60 Hz is 16.7 ms. The second
// argument is the renderer's drawing: 0 straight into the image (as the
// window draws), 1 everything through the painter, for comparison.
void BM_CreaturesSceneFrame(benchmark::State& state)
{
    const int creatures = static_cast<int>(state.range(0));
    const auto drawing = state.range(1) == 0 ? PainterSceneRenderer::Drawing::direct : PainterSceneRenderer::Drawing::painter;
    const int columns = creatures >= 1000 ? 32 : 5;
    ReadyScene ready(creatures, columns, (creatures + columns - 1) / columns, 3);
    ready.scene->setHighlightedSoundIDs(std::set<QUuid>(ready.ids.begin(), ready.ids.end()));
    for (int i = 0; i < 6 * 60; ++i)
        ready.scene->step();
    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    PainterSceneRenderer renderer(drawing);
    // The first frame prepares every picture for the canvas; a window draws
    // many more after it, so it is timed apart.
    QElapsedTimer clock;
    clock.start();
    {
        frame.fill(QColor(8, 34, 56));
        QPainter painter(&frame);
        renderer.render(*ready.scene, painter);
    }
    state.counters["first_frame_ms"] = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
    // The share of the step in a frame, the rest being the paint.
    double stepSeconds = 0;
    for (auto _ : state) {
        clock.start();
        ready.scene->step();
        stepSeconds += static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        frame.fill(QColor(8, 34, 56));
        QPainter painter(&frame);
        renderer.render(*ready.scene, painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["step_ms"] = 1000 * stepSeconds / static_cast<double>(state.iterations());
    state.counters["creatures"] = static_cast<double>(ready.scene->creatures().size());
    state.counters["flakes"] = static_cast<double>(ready.scene->flakes().size());
    state.counters["nodes"] = static_cast<double>(ready.scene->children().size());
}
BENCHMARK(BM_CreaturesSceneFrame)->ArgsProduct({ { 160, 1000 }, { 0, 1 } })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The reconciliation the frame step runs every 0.3 s: budget 1000, 10,000
// records in ten columns, every quota met; nothing to spawn or send away.
void BM_CreaturesSceneReconcile(benchmark::State& state)
{
    ReadyScene ready(1000, 10, 1000, 0);
    for (auto _ : state)
        ready.scene->reconcile();
    state.counters["creatures"] = static_cast<double>(ready.scene->creatures().size());
}
BENCHMARK(BM_CreaturesSceneReconcile)->Unit(benchmark::kMillisecond);

// A column of 10,000 records changes its count: one record off screen is
// removed and given back, two reconciliations that each spread new looks
// over the whole column (about 10,000 records and its 1000 creatures).
void BM_CreaturesSceneRespreadColumn(benchmark::State& state)
{
    ReadyScene ready(1000, 1, 10000, 0);
    auto last = renders(1);
    ready.scene->setCreatures(last, 0);
    for (auto _ : state) {
        ready.scene->removeCreatures({ last.front().second });
        ready.scene->setCreatures(last, 0);
    }
    state.counters["records"] = static_cast<double>(ready.scene->records().size());
}
BENCHMARK(BM_CreaturesSceneRespreadColumn)->Unit(benchmark::kMillisecond);

} // namespace
