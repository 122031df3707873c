#include "support/PanelColumnsFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

// One step of a divider drag in a 1280 × 800 window of the four stacks: the
// pointer moves through the window system, the divider asks for new sizes,
// the panel layout changes, every stack is laid out again and the whole
// window repaints.
namespace {

void dividerDragStep(benchmark::State& state, bool columnDivider)
{
    PanelLayout layout;
    PanelColumnsFixture window(layout);
    window.show();
    QApplication::processEvents();
    QWindow* handle = window.windowHandle();
    PanelDivider* divider = columnDivider ? window.columns->dividers().front()
                                          : window.stack(PanelStackItems::leftColumn)->dividers().front();
    const QPoint start = divider->mapTo(&window, divider->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 40 points, never far enough to hide anything.
        const int offset = 10 + step++ % 40;
        QTest::mouseMove(handle, start + (columnDivider ? QPoint(offset, 0) : QPoint(0, offset)));
        window.repaint();
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The divider between the left and middle columns: all four stacks change.
static void columnDividerDragStep(benchmark::State& state)
{
    dividerDragStep(state, true);
}
BENCHMARK(columnDividerDragStep)->Unit(benchmark::kMillisecond);

// The divider under the source panel: one column's stack changes.
static void panelDividerDragStep(benchmark::State& state)
{
    dividerDragStep(state, false);
}
BENCHMARK(panelDividerDragStep)->Unit(benchmark::kMillisecond);
