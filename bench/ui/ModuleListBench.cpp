#include "app/chain/ModuleListState.h"
#include "app/theme/ThemeColors.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "support/SilentMainState.h"
#include "ui/chain/LoopLines.h"
#include "ui/chain/ModuleListView.h"
#include "ui/chain/PluginRow.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

// The chain list with 100 slots and 30 loops, far beyond a real chain: what
// one pointer movement of a slot drag costs when it changes the previewed
// order (the drag's update, the rows laid out again, the brackets worked out
// anew and repainted) against a 16 ms frame.
namespace {

constexpr int slotCount = 100;
constexpr int loopCount = 30;

struct LongChain {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    SilentMainState silent;
    ModuleListView* view;

    LongChain()
    {
        ModuleListView::setAnimated(false);
        ModuleStore& store = silent.state->moduleStore();
        for (int index = 0; index < slotCount; ++index) {
            const auto slot = store.addSlot();
            PluginDescriptor descriptor;
            descriptor.id = "mod:Delay " + std::to_string(index);
            descriptor.name = "Delay " + std::to_string(index);
            descriptor.format = PluginDescriptor::Format::module;
            descriptor.source = ModuleType::delay;
            slot->setDescriptor(descriptor);
            slot->setEnabled(index % 4 != 0);
        }
        // Every third slot from the fourth loops back two or three slots, so
        // neighbouring loops overlap and take two lanes.
        for (int loop = 0; loop < loopCount; ++loop) {
            const int source = 3 + 3 * loop;
            store.plugins()[static_cast<size_t>(source)]->setLoopBackTo(source - 1 - loop % 2);
        }
        view = new ModuleListView(*silent.state, colors, {});
        view->resize(300, 700);
        view->show();
        QApplication::processEvents();
    }
    ~LongChain()
    {
        delete view;
        ModuleListView::setAnimated(true);
    }
};

void dragMoveOverLongChain(benchmark::State& state)
{
    LongChain chain;
    ModuleListView& view = *chain.view;
    const ModuleStore::Slots& plugins = chain.silent.state->moduleStore().plugins();
    const QUuid dragged = plugins[10]->id();
    const QRectF first = *view.rowFrame(plugins[40]->id());
    const QRectF second = *view.rowFrame(plugins[41]->id());
    view.listState().handleDrag(dragged, first.center());
    bool toSecond = true;
    for (auto _ : state) {
        // Each move puts the slot one row further or back: a new preview order.
        view.listState().handleDrag(dragged, (toSecond ? second : first).center());
        view.repaint();
        toSecond = !toSecond;
    }
    state.counters["brackets"] = static_cast<double>(view.loopLines().brackets().size());
    view.listState().endDrag();
}

} // namespace

BENCHMARK(dragMoveOverLongChain)->Unit(benchmark::kMicrosecond);

// The list over a chain of N empty slots: making and showing it with its
// first paint (buildingTheList), and one page of scrolling painted at once
// (scrollingAPage, a page down each iteration, back to the top at the end).
// Aim: both the same whatever N.
namespace {

struct EmptyChain {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    SilentMainState silent;

    explicit EmptyChain(int64_t count)
    {
        ModuleListView::setAnimated(false);
        ModuleStore& store = silent.state->moduleStore();
        ModuleStore::Slots made;
        made.reserve(static_cast<size_t>(count));
        for (int64_t index = 0; index < count; ++index)
            made.push_back(store.makeSlot());
        store.setPlugins(std::move(made));
    }
    ~EmptyChain() { ModuleListView::setAnimated(true); }
};

void buildingTheList(benchmark::State& state)
{
    EmptyChain chain(state.range(0));
    for (auto _ : state) {
        auto* view = new ModuleListView(*chain.silent.state, chain.colors, {});
        view->resize(300, 700);
        view->show();
        view->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void scrollingAPage(benchmark::State& state)
{
    EmptyChain chain(state.range(0));
    ModuleListView view(*chain.silent.state, chain.colors, {});
    view.resize(300, 700);
    view.show();
    QApplication::processEvents();
    QScrollBar& bar = *view.scrollArea().verticalScrollBar();
    for (auto _ : state) {
        bar.setValue(bar.value() + bar.pageStep() > bar.maximum() ? 0 : bar.value() + bar.pageStep());
        view.scrollArea().viewport()->repaint();
    }
}

} // namespace

BENCHMARK(buildingTheList)->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollingAPage)->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
