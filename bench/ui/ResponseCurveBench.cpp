#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/theme/ThemeColors.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/ResponseCurveView.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <optional>
#include <string>

// One drag step on the response curve of an EQ with all eight bands on, 800 ×
// 130: a bell's handle moves (two parameter writes, each raising the slot's
// revision), then the view repaints (the response at 401 frequencies, the
// fill, the stroke and eight handles). The frame budget is 16 ms.
static void responseCurveDragStep(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(ModuleType::eq, "EQ"), false));
    std::optional<int> selection = 4;
    ResponseCurveView view(colors, slot, ModuleType::eq,
        { [&selection] { return selection; }, [&selection](std::optional<int> id) { selection = id; } });
    const ResponseCurveModel& model = view.model();
    for (int band = 1; band <= 8; ++band)
        model.setValue(std::to_string(band) + " Type", 1); // Bell
    view.resize(800, 130);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Band 4 swept back and forth across the middle of the view.
        const double x = 300 + step % 200;
        const double y = 40 + step % 50;
        ++step;
        model.moveHandle(4, { x, y }, 800, 130, false);
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["points"] = static_cast<double>(model.curve(model.currentValues(), 800, 130).size());
}
BENCHMARK(responseCurveDragStep)->Unit(benchmark::kMillisecond);
