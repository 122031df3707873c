// The main window on a real X server with columns of renders and their
// creatures, for the figures a benchmark of one frame cannot give: how many
// frames the window shows per second, what it costs the process while it
// merely sits open, and how much memory it gives back after New.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/tidewhelk_creature_window_driver
//       --generations 30 --renders 34 --budget 1000 --seconds 10 --screenshot /tmp/window.png
//
// The renders are made up (a second of stereo noise each, random genes), so
// no plug-in renders anything; everything else is the real window: its
// state, the creature world, the scene view and its painting. Prints one
// line per figure.

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/project/FileCommands.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"
#include "core/SplitMix64Generator.h"
#include "creatures/CreaturesScene.h"
#include "creatures/SceneCreatureWorld.h"
#include "creatures/SceneView.h"
#include "support/ProcessStatus.h"
#include "support/SilentMainState.h"
#include "ui/creatures/CreaturesPanelView.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double processCPUSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Resident memory in MB; −1 when /proc cannot tell.
double residentMB()
{
    const std::optional<long> kiB = processStatusKiB("VmRSS:");
    return kiB ? static_cast<double>(*kiB) / 1024 : -1;
}

// Counts the paints of a widget: the frames it showed.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The event loop, idle between events as the application's own is.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<SoundItem> generation(int column, int renders, double seconds, SplitMix64Generator& random)
{
    std::vector<SoundItem> sounds;
    for (int row = 0; row < renders; ++row) {
        SoundItem item;
        item.rootTitle = QStringLiteral("Noise");
        item.generation = column + 1;
        item.variation = row + 1;
        item.numbers = { column + 1, row + 1 };
        const auto frames = static_cast<int64_t>(seconds * 44100);
        item.buffer = AudioBuffer::make(2, frames, 44100);
        for (int channel = 0; channel < 2; ++channel) {
            float* samples = item.buffer->channel(channel);
            for (int64_t i = 0; i < frames; ++i)
                samples[i] = static_cast<float>(static_cast<double>(random.next() >> 11) * 0x1.0p-53 - 0.5);
        }
        sounds.push_back(std::move(item));
    }
    return sounds;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    registerThemeFonts();
    QCommandLineParser parser;
    parser.addOptions({
        { "generations", "Columns of renders.", "n", "30" },
        { "renders", "Renders per column.", "n", "34" },
        { "budget", "maxCreaturesOnScreen.", "n", "1000" },
        { "seconds", "How long frames are counted.", "s", "10" },
        { "sound-seconds", "Length of each render.", "s", "1" },
        { "screenshot", "Where to save a picture of the screen.", "file" },
        { "new", "After counting, apply New and report memory." },
    });
    parser.process(application);
    const int generations = parser.value("generations").toInt();
    const int renders = parser.value("renders").toInt();
    const double seconds = parser.value("seconds").toDouble();

    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxCreaturesOnScreen", parser.value("budget").toInt());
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
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setGeometry(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    runFor(1);
    std::printf("resident MB at start: %.0f\n", residentMB());

    SplitMix64Generator random(76);
    for (int column = 0; column < generations; ++column) {
        window.state().evolveSession().applyGeneration({ generation(column, renders, parser.value("sound-seconds").toDouble(), random), column, {} });
        QApplication::processEvents();
    }
    // Everyone swims in.
    runFor(5);
    std::printf("resident MB after %d generations: %.0f\n", generations, residentMB());

    CreaturesPanelView* panel = window.findChild<CreaturesPanelView*>();
    if (!panel) {
        std::fprintf(stderr, "no Creatures panel\n");
        return 1;
    }
    PaintCounter counter;
    panel->sceneView().installEventFilter(&counter);
    const double cpuBefore = processCPUSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
    const double cpu = processCPUSeconds() - cpuBefore;
    const auto* scene = dynamic_cast<const CreaturesScene*>(panel->sceneView().scene().get());
    std::printf("creatures on screen: %zu in a scene of %.0f x %.0f\n", scene ? scene->creatures().size() : 0,
        panel->sceneView().width() * 1.0, panel->sceneView().height() * 1.0);
    std::printf("frames shown: %d in %.1f s = %.1f per second\n", counter.paints, elapsed, counter.paints / elapsed);
    std::printf("process CPU: %.1f %% of one core\n", 100 * cpu / elapsed);

    if (parser.isSet("screenshot")) {
        const QString file = parser.value("screenshot");
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        std::printf("screenshot: %s\n", qPrintable(file));
    }

    if (parser.isSet("new")) {
        QCoro::Task<bool> applying = controller.apply(FileCommands::newDocument(), std::nullopt, {});
        if (!QTest::qWaitFor([&] { return applying.isReady(); }, 30'000))
            std::fprintf(stderr, "New did not finish\n");
        runFor(2);
        std::printf("resident MB after New: %.0f\n", residentMB());
    }
    return 0;
}
