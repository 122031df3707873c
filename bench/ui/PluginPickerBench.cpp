#include "app/chain/PluginPickerModel.h"
#include "catalogue/FavoritesStore.h"
#include "core/PreferenceStore.h"
#include "ui/chain/PluginPickerList.h"
#include "ui/chain/PluginPickerRowDelegate.h"
#include "ui/chain/PluginPickerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <string>
#include <vector>

// The plug-in picker over 5,000 descriptors, typing a search one key at a
// time: what each keystroke costs (filter, rows, highlight, and in the sheet
// also the list's layout and the repaint of the rows in view) against a 16 ms
// frame.
namespace {

constexpr int descriptorCount = 5000;

std::vector<PluginDescriptor> manyDescriptors()
{
    static const std::array makers { "Damien Zammit", "Atelier Nord", "Kelp Audio", "Tidewhelk", "Sonic Écrin" };
    static const std::array words { "Comp", "Delay", "Verb", "EQ", "Tube", "Grain", "Chorus", "Phaser", "Gate", "Drive" };
    std::vector<PluginDescriptor> plugins;
    plugins.reserve(descriptorCount);
    for (int index = 0; index < descriptorCount; ++index) {
        PluginDescriptor plugin;
        plugin.name = std::string(words[static_cast<size_t>(index) % words.size()]) + " "
            + words[static_cast<size_t>(index / 10) % words.size()] + " " + std::to_string(index);
        plugin.id = "vst3:effect:/usr/lib/vst3/bench.vst3#" + std::to_string(index);
        plugin.manufacturer = makers[static_cast<size_t>(index) % makers.size()];
        plugin.format = index % 4 == 0 ? PluginDescriptor::Format::module : PluginDescriptor::Format::vst3;
        plugins.push_back(std::move(plugin));
    }
    sortPluginDescriptorsByName(plugins);
    return plugins;
}

// "delay 1" typed and erased: every prefix in turn, the list narrowing and widening.
const std::vector<QString>& keystrokes()
{
    static const std::vector<QString> texts = [] {
        const QString typed = QStringLiteral("delay 1");
        std::vector<QString> steps;
        for (qsizetype length = 1; length <= typed.size(); ++length)
            steps.push_back(typed.left(length));
        for (qsizetype length = typed.size() - 1; length >= 0; --length)
            steps.push_back(typed.left(length));
        return steps;
    }();
    return texts;
}

PluginPickerModel::Setup setup(PreferenceStore& preferences, FavoritesStore& favorites)
{
    return { .kind = PluginDescriptor::Kind::effect,
        .tabKey = "pluginPickerTab",
        .favorites = favorites,
        .onSelect = {},
        .onCancel = {},
        .preferences = &preferences };
}

// The model alone: filter, row reset and highlight per keystroke.
void pickerSearchKeystroke(benchmark::State& state)
{
    PreferenceStore preferences;
    FavoritesStore favorites("pluginFavorites", &preferences);
    PluginPickerModel model(setup(preferences, favorites));
    model.setPlugins(manyDescriptors());
    const std::vector<QString>& texts = keystrokes();
    size_t step = 0;
    for (auto _ : state) {
        model.setSearchText(texts[step]);
        benchmark::DoNotOptimize(model.highlightedRow());
        step = (step + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pickerSearchKeystroke)->Unit(benchmark::kMillisecond);

// The sheet: the same keystroke through the field, then the list laid out and
// painted; only the rows in view are painted.
void pickerSheetKeystroke(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    FavoritesStore favorites("pluginFavorites", &preferences.store());
    QWidget window;
    window.resize(900, 700);
    window.show();
    PluginPickerView view(setup(preferences.store(), favorites), &window);
    view.present(manyDescriptors());
    QApplication::processEvents();
    QPixmap canvas(view.list()->viewport()->size());
    const std::vector<QString>& texts = keystrokes();
    size_t step = 0;
    for (auto _ : state) {
        view.searchField()->setText(texts[step]);
        QPainter painter(&canvas);
        view.list()->viewport()->render(&painter);
        step = (step + 1) % texts.size();
    }
    state.counters["rowsInView"] = static_cast<double>(
        view.list()->viewport()->height() / PluginPickerRowDelegate::rowHeight(view.list()->font()) + 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pickerSheetKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
