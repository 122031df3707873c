#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "support/SilentMainState.h"
#include "ui/main/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// One step of a window resize (as a window manager sends them while the user
// drags an edge: new size, relayout of the four stacks and every panel, and
// the repaint), with 10 columns of 1000 renders in the columns panel.
namespace {

void resizeMainWindow(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    PanelLayout layout;
    ProjectController controller;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    ThemeColors colors { preferences.store() };
    AppUpdater updater;
    MainWindow window({ layout, controller, commands, creatureSettings, colors, updater },
        { .adjustState = [](MainState::Setup& setup) {
             setup.previewOutput = std::make_unique<SilentPreviewOutput>();
             setup.desktopFolder = QDir::tempPath();
             setup.effectDescriptors = [] { return std::vector<PluginDescriptor> {}; };
         } });
    window.resize(1280, 800);
    window.show();
    window.state().renderColumns().setColumns(SilentMainState::madeUpColumns(10, 1000));
    QApplication::processEvents();

    int step = 0;
    for (auto _ : state) {
        // Back and forth by 8 points, as a dragged edge moves.
        window.resize(1280 + 8 * (step % 2), 800);
        ++step;
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.repaint();
    }
}

} // namespace

BENCHMARK(resizeMainWindow)->Unit(benchmark::kMillisecond);
