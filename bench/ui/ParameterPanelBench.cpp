/*
 * Measures the parameter panel against a scripted backend in place of a real plug-in. BigSlot
 * loads that backend into a slot and tracks its parameters; BigPanel adds the shown content and an
 * image to paint into. The opening benchmark needs only the slot and makes the content anew in
 * each iteration, while the others keep one BigPanel and change its grid or scroll bar before each
 * render. Setup stays outside the timed loops.
 */
#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/theme/ThemeColors.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QScrollBar>

// The Parameters panel of a plug-in with many tracked parameters (the
// argument), 420 × 700: opening it (the content made, laid out and painted),
// one 0.3 s tick (the cards in view read their values again and repaint) and
// one scroll frame (cards handed to the rows that come, then painted). The
// frame budget is 16 ms.
namespace {

struct BigSlot {
    explicit BigSlot(int count)
        : backend(std::make_shared<ScriptedBackend>(numberedParameters(count)))
        , slot(std::make_shared<PluginModuleInstance>())
    {
        {
            ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
                makerGiving([this](const PluginDescriptor&) { return std::static_pointer_cast<PluginBackend>(backend); }));
            // Waited for inside the block, so that the load is over before the maker goes out of
            // scope.
            waitForTask(slot->load(vst3Descriptor("Big"), false));
        }
        slot->tracking().trackAllParameters(true);
    }

    // Declared before the colors, whose initializer reads this store; members are destroyed in
    // reverse order, so the store also outlives them.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    std::shared_ptr<ScriptedBackend> backend;
    std::shared_ptr<PluginModuleInstance> slot;
};

// As the base, BigSlot is built before the content that takes its colors and slot, and destroyed
// after it.
struct BigPanel : BigSlot {
    explicit BigPanel(int count, int width = 420)
        : BigSlot(count)
        , content(std::make_unique<PluginParameterPanelContent>(colors, slot, nullptr))
    {
        content->resize(width, 700);
        content->show();
        image = QImage(content->size(), QImage::Format_ARGB32_Premultiplied);
    }

    std::unique_ptr<PluginParameterPanelContent> content;
    QImage image;
};

} // namespace

static void parameterPanelOpen(benchmark::State& state)
{
    BigSlot big(static_cast<int>(state.range(0)));
    QImage image(420, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Local to the iteration, so tearing the content down is timed along with making it.
        PluginParameterPanelContent content(big.colors, big.slot, nullptr);
        content.resize(420, 700);
        content.show();
        content.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(parameterPanelOpen)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void parameterPanelTick(benchmark::State& state)
{
    BigPanel panel(static_cast<int>(state.range(0)));
    TrackedParameterGrid& grid = *panel.content->grid();
    for (auto _ : state) {
        grid.tick();
        panel.content->render(&panel.image);
        benchmark::DoNotOptimize(panel.image.bits());
    }
    state.counters["cards"] = static_cast<double>(grid.liveCards().size());
}
BENCHMARK(parameterPanelTick)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void parameterPanelScrollFrame(benchmark::State& state)
{
    BigPanel panel(static_cast<int>(state.range(0)));
    TrackedParameterGrid& grid = *panel.content->grid();
    QScrollBar& bar = *grid.verticalScrollBar();
    // The remainder wraps the position and needs a range above zero: with a maximum of 1000, step
    // 24 gives 960 and step 25 gives 0.
    int step = 0;
    for (auto _ : state) {
        // 40 pt a frame, a quick flick, down and back up.
        bar.setValue((step++ * 40) % bar.maximum());
        panel.content->render(&panel.image);
        benchmark::DoNotOptimize(panel.image.bits());
    }
}
BENCHMARK(parameterPanelScrollFrame)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Scrolled to the end of a one-column panel: the last card is there.
static void parameterPanelScrollToEnd(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BigPanel panel(count, 200);
    TrackedParameterGrid& grid = *panel.content->grid();
    QScrollBar& bar = *grid.verticalScrollBar();
    bool lastShown = false;
    for (auto _ : state) {
        // Back to the top first: a scroll bar ignores a value it already has, so from the second
        // iteration on, going to the maximum alone would move nothing.
        bar.setValue(0);
        bar.setValue(bar.maximum());
        panel.content->render(&panel.image);
        benchmark::DoNotOptimize(panel.image.bits());
        const std::vector<KnobCard*> cards = grid.liveCards();
        // With a count of 2000 the last live card must be titled P1999; the check for empty guards
        // back().
        lastShown = !cards.empty() && cards.back()->fields().title == QStringLiteral("P%1").arg(count - 1)
            && cards.back()->isVisible();
    }
    state.counters["columns"] = grid.columnCount();
    // Counters are doubles, so this reads 1 or 0, as the last iteration left it.
    state.counters["lastShown"] = lastShown;
    state.counters["range"] = bar.maximum();
}
BENCHMARK(parameterPanelScrollToEnd)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);
