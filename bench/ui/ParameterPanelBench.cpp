#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/ThemeColors.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QScrollBar>

// The Parameters panel of a plug-in with 2000 tracked parameters, 420 × 700:
// one 0.3 s tick (the cards in view read their values again and repaint) and
// one scroll frame (cards handed to the rows that come, then painted). The
// frame budget is 16 ms.
namespace {

struct BigPanel {
    BigPanel()
        : backend(std::make_shared<ScriptedBackend>(numberedParameters(2000)))
        , slot(std::make_shared<PluginModuleInstance>())
    {
        {
            ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
                makerGiving([this](const PluginDescriptor&) { return std::static_pointer_cast<PluginBackend>(backend); }));
            waitForTask(slot->load(vst3Descriptor("Big"), false));
        }
        slot->trackAllParameters(true);
        content = std::make_unique<PluginParameterPanelContent>(colors, slot, nullptr);
        content->resize(420, 700);
        content->show();
        image = QImage(content->grid()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    std::shared_ptr<ScriptedBackend> backend;
    std::shared_ptr<PluginModuleInstance> slot;
    std::unique_ptr<PluginParameterPanelContent> content;
    QImage image;
};

} // namespace

static void parameterPanelTick(benchmark::State& state)
{
    BigPanel panel;
    TrackedParameterGrid& grid = *panel.content->grid();
    for (auto _ : state) {
        grid.tick();
        grid.render(&panel.image);
        benchmark::DoNotOptimize(panel.image.bits());
    }
    state.counters["cards"] = static_cast<double>(grid.liveCards().size());
}
BENCHMARK(parameterPanelTick)->Unit(benchmark::kMillisecond);

static void parameterPanelScrollFrame(benchmark::State& state)
{
    BigPanel panel;
    TrackedParameterGrid& grid = *panel.content->grid();
    QScrollBar& bar = *grid.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        // 40 pt a frame, a quick flick, down and back up.
        bar.setValue((step++ * 40) % bar.maximum());
        grid.render(&panel.image);
        benchmark::DoNotOptimize(panel.image.bits());
    }
}
BENCHMARK(parameterPanelScrollFrame)->Unit(benchmark::kMillisecond);
