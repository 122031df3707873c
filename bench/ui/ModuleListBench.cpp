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

#include <QApplication>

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
