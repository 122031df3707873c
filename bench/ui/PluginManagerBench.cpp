#include "app/settings/PluginManagerModel.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "ui/settings/PluginManagerTable.h"
#include "ui/settings/PluginManagerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <string>
#include <vector>

// The Plugin Manager over 2,000 registry records: a sort by each column, one
// record changing mid-scan (the registry republishes its whole list, the model
// finds the one change), a whole new list, and the table painted at its size in
// the Settings window, against a 16 ms frame.
namespace {

constexpr int recordCount = 2000;

std::vector<PluginRecord> manyRecords(const std::string& prefix = "vst3:/usr/lib/vst3/bench")
{
    static const std::array vendors { "Damien Zammit", "Atelier Nord", "Kelp Audio", "Tidewhelk", "Sonic Écrin" };
    static const std::array words { "Comp", "Delay", "Verb", "EQ", "Tube", "Grain", "Chorus", "Phaser", "Gate", "Drive" };
    std::vector<PluginRecord> records;
    records.reserve(recordCount);
    for (int index = 0; index < recordCount; ++index) {
        PluginRecord record;
        const auto at = static_cast<size_t>(index);
        record.id = prefix + std::to_string(index) + ".vst3";
        record.name = std::string(words[at % words.size()]) + " " + words[(at / 10) % words.size()] + " "
            + std::to_string(index);
        record.vendor = vendors[at % vendors.size()];
        record.kind = index % 7 == 0 ? PluginRecord::Kind::instrument : PluginRecord::Kind::effect;
        record.status = index % 13 == 0 ? PluginRecord::Status::broken : PluginRecord::Status::ok;
        record.isEnabled = index % 13 != 0;
        if (index % 13 == 0)
            record.reason = "Crashes while it is checked (at the step prepare): SIGSEGV";
        records.push_back(std::move(record));
    }
    return records;
}

void pluginManagerSort(benchmark::State& state)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    registry.setRecords(manyRecords());
    PluginManagerModel model(registry);
    const auto column = static_cast<int>(state.range(0));
    const auto other = static_cast<int>(column == 0 ? PluginManagerModel::Column::name : PluginManagerModel::Column::enabled);
    bool descending = false;
    for (auto _ : state) {
        // A click on the column's title, then on another's, so that each
        // iteration makes the column's sort keys afresh.
        model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        benchmark::DoNotOptimize(model.registryPosition(0));
        state.PauseTiming();
        model.sort(other, Qt::AscendingOrder);
        state.ResumeTiming();
        descending = !descending;
    }
    state.SetLabel(PluginManagerModel::title(static_cast<PluginManagerModel::Column>(column)).toStdString());
}
BENCHMARK(pluginManagerSort)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// One check result mid-scan, sorted by status so that the row moves too: the
// list republished, the change found, its row announced and moved.
void pluginManagerOneResult(benchmark::State& state)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    registry.setRecords(manyRecords());
    registry.setScanning(true);
    PluginManagerModel model(registry);
    model.sort(static_cast<int>(PluginManagerModel::Column::status), Qt::AscendingOrder);
    int index = 1;
    bool broken = true;
    for (auto _ : state) {
        const std::string& id = registry.records()[static_cast<size_t>(index)].id;
        registry.applyCheckResult(id, broken ? std::optional<std::string>("No factory") : std::nullopt);
        index = (index + 97) % recordCount;
        broken = !broken;
    }
}
BENCHMARK(pluginManagerOneResult)->Unit(benchmark::kMillisecond);

// Every record replaced by another: the model resets.
void pluginManagerWholeList(benchmark::State& state)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    const std::array lists { manyRecords("vst3:/a/"), manyRecords("vst3:/b/") };
    registry.setRecords(lists[0]);
    PluginManagerModel model(registry);
    size_t which = 1;
    for (auto _ : state) {
        registry.setRecords(lists[which]);
        which = 1 - which;
    }
}
BENCHMARK(pluginManagerWholeList)->Unit(benchmark::kMillisecond);

// The table as the Settings window shows it, painted whole; the counter says
// how many cells the delegate painted (only the rows in view).
class CountingDelegate : public PluginManagerRowDelegate {
public:
    using PluginManagerRowDelegate::PluginManagerRowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++cells;
        PluginManagerRowDelegate::paint(painter, option, index);
    }
    mutable int cells = 0;
};

void pluginManagerPaint(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    PreferenceStore store;
    PluginRegistry registry(&store);
    registry.setRecords(manyRecords());
    PluginManagerView view(colors, PluginManagerSource { &registry, {} });
    view.resize(780, 540);
    view.show();
    auto* delegate = new CountingDelegate(colors, view.table());
    view.table()->setItemDelegate(delegate);
    QApplication::processEvents();
    QPixmap canvas(view.size());
    int frames = 0;
    delegate->cells = 0;
    for (auto _ : state) {
        QPainter painter(&canvas);
        view.render(&painter);
        ++frames;
    }
    state.counters["cellsPerFrame"] = frames ? static_cast<double>(delegate->cells) / frames : 0;
    state.counters["rows"] = recordCount;
}
BENCHMARK(pluginManagerPaint)->Unit(benchmark::kMillisecond);

} // namespace
