#include "app/theme/ThemeColors.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/settings/AppearanceSettingsPage.h"
#include "ui/settings/DevSettingsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/SettingsWindow.h"

#include <benchmark/benchmark.h>

#include <QSlider>
#include <QTemporaryDir>

// What the Settings window costs on a file store, against the 16 ms of one
// frame at 60 Hz: the Defaults reset (28 removals, each saved atomically, and
// every control brought back to its default) and one step of a slider (store,
// save, the page follows) on the General, Appearance and developer tabs.
namespace {

// Every reset key at a value other than its default, and a plug-in registry
// of 500 records beside them, as a well-used preferences file holds.
void fillStore(PreferenceStore& store)
{
    nlohmann::json records = nlohmann::json::array();
    for (int index = 0; index < 500; ++index)
        records.push_back({ { "id", "plugin." + std::to_string(index) }, { "name", "Plug-in " + std::to_string(index) },
            { "enabled", true }, { "status", "ok" } });
    store.setValue("pluginRegistry", records);
    for (const std::string& key : AppSettings::resetKeys())
        store.setValue(key, key == "maxFileSeconds" ? nlohmann::json(60) : nlohmann::json("x"));
}

} // namespace

static void settingsDefaultsOnAFileStore(benchmark::State& state)
{
    QTemporaryDir folder;
    ScopedPreferenceStore preferences(folder.filePath(QStringLiteral("Tidewhelk.json")));
    ThemeColors colors(preferences.store());
    SettingsWindow window(colors);
    for (auto _ : state) {
        state.PauseTiming();
        fillStore(preferences.store());
        state.ResumeTiming();
        window.view().resetToDefaults();
    }
}
BENCHMARK(settingsDefaultsOnAFileStore)->Unit(benchmark::kMillisecond);

static void settingsOneSliderStepOnAFileStore(benchmark::State& state)
{
    QTemporaryDir folder;
    ScopedPreferenceStore preferences(folder.filePath(QStringLiteral("Tidewhelk.json")));
    fillStore(preferences.store());
    ThemeColors colors(preferences.store());
    SettingsWindow window(colors);
    auto* general = static_cast<GeneralSettingsPage*>(window.page(SettingsModel::Tab::general));
    QSlider* slider = general->maxFileSecondsSlider();
    int step = 0;
    for (auto _ : state)
        slider->setValue(1 + (++step % 120));
}
BENCHMARK(settingsOneSliderStepOnAFileStore)->Unit(benchmark::kMillisecond);

// The Appearance tab's opacity slider: store, save, the page follows.
static void settingsOneOpacityStepOnAFileStore(benchmark::State& state)
{
    QTemporaryDir folder;
    ScopedPreferenceStore preferences(folder.filePath(QStringLiteral("Tidewhelk.json")));
    fillStore(preferences.store());
    ThemeColors colors(preferences.store());
    SettingsWindow window(colors);
    auto* appearance = static_cast<AppearanceSettingsPage*>(window.page(SettingsModel::Tab::appearance));
    QSlider* slider = appearance->opacitySlider();
    int step = 0;
    for (auto _ : state)
        slider->setValue(++step % 1000);
}
BENCHMARK(settingsOneOpacityStepOnAFileStore)->Unit(benchmark::kMillisecond);

// A sea slider of the developer tab: the theme publishes the new background,
// it is stored as JSON and saved, the page follows.
static void settingsOneSeaStepOnAFileStore(benchmark::State& state)
{
    QTemporaryDir folder;
    ScopedPreferenceStore preferences(folder.filePath(QStringLiteral("Tidewhelk.json")));
    fillStore(preferences.store());
    preferences.store().setValue("devTabVisible", true);
    ThemeColors colors(preferences.store());
    SettingsWindow window(colors);
    auto* dev = static_cast<DevSettingsPage*>(window.page(SettingsModel::Tab::dev));
    QSlider* slider = dev->seaSlider(0);
    int step = 0;
    for (auto _ : state)
        slider->setValue(++step % 1000);
}
BENCHMARK(settingsOneSeaStepOnAFileStore)->Unit(benchmark::kMillisecond);
