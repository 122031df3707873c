#include "core/SplitMix64Generator.h"
#include "ui/help/TreeFractalView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTest>

// The About window's growing tree against the 16 ms of one frame at 60 Hz:
// the paint of a whole tree of 2047 branches at the size of the window's tree
// area, while it grows (every branch born, the deepest still growing) and once
// grown, and one frame of a shown view (its tick and its paint).
namespace {

class Words final : public RandomSource {
public:
    uint64_t next64() override { return generator.next(); }
    SplitMix64Generator generator { 65 };
};

// Without a shortest length every branch forks down to depth 10.
TreeFractal fullTree()
{
    Words words;
    return TreeFractal::generate(0, words);
}

constexpr QSize treeArea(460, 420);

void drawFullTree(benchmark::State& state, double seconds)
{
    const TreeFractalView view(fullTree(), 0);
    QImage canvas(treeArea, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        view.draw(painter, treeArea, seconds);
    }
    state.counters["segments"] = static_cast<double>(view.tree().segments().size());
}

} // namespace

static void treeDrawOf2047SegmentsGrowing(benchmark::State& state)
{
    drawFullTree(state, 6.3);
}
BENCHMARK(treeDrawOf2047SegmentsGrowing)->Unit(benchmark::kMillisecond);

static void treeDrawOf2047SegmentsGrown(benchmark::State& state)
{
    drawFullTree(state, 100);
}
BENCHMARK(treeDrawOf2047SegmentsGrown)->Unit(benchmark::kMillisecond);

static void treeOneFrameOfAShownView(benchmark::State& state)
{
    double now = 6.3;
    TreeFractalView view(fullTree(), 0, [&now] { return now; });
    view.resize(treeArea);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        state.SkipWithError("the view was never shown");
        return;
    }
    for (auto _ : state) {
        view.tick();
        view.repaint();
    }
}
BENCHMARK(treeOneFrameOfAShownView)->Unit(benchmark::kMillisecond);
