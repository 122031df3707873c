// Opening documents in the real main window, for the figures a benchmark of
// one function cannot give: the longest the main thread goes without serving
// its event loop between the moment Open is chosen and the document being in
// place, and how much memory the open takes at its peak against the file.
//
//   build/bench/tidewhelk_document_open_driver [--sizes 4,64,200] [--runs 3]
//       [--documents sizes,zam,notes,limits,reverb] [--saved-copies FOLDER]
//
// The large documents are what a long chain of plug-ins with big saved states
// makes: slots of 1 MiB of state and 100 tracked parameters each, as many as
// the size asks for. "kept" names a plug-in that is not installed (the window
// keeps each record as it was); "loaded" names the test effect, which is made
// for every slot and handed its saved state. Then ZamVerb and ZamDelay with
// the states they saved themselves; an instrument slot holding as many MIDI
// notes as a document may; a document at every count the reader allows at
// once (chain slots, tracked parameters per slot and in all, starting-point
// entries, MIDI notes); and a built-in Reverb whose saved state is 200 MB of
// text. Each line gives the longest stall (ms), the main thread's own
// processor time between two ticks at its longest (ms; what waiting for a
// core on a loaded machine leaves out), the open's wall time, and the peak
// resident memory it added (MiB and as a multiple of the file). Runs
// offscreen; run it on an idle machine.

#include "app/commands/CommandRegistry.h"
#include "app/document/PluginSlotData.h"
#include "app/document/ProjectFile.h"
#include "app/document/SlotCapture.h"
#include "app/layout/PanelLayout.h"
#include "app/project/FileCommands.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackendFactory.h"
#include "core/AlertPresenter.h"
#include "core/PreferenceStore.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/VST3PluginBackend.h"
#include "support/DocumentsAtTheCounts.h"
#include "support/ProcessStatus.h"
#include "support/SilentMainState.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include <malloc.h>
#include <time.h>

namespace {

constexpr qsizetype stateBytes = 1024 * 1024;
constexpr int parameterCount = 100;

// Answers every alert with its first button, and counts them.
class QuietAlerts final : public AlertPresenter {
public:
    QuietAlerts() { AlertPresenter::install(this); }
    ~QuietAlerts() override { AlertPresenter::install(nullptr); }
    QuietAlerts(const QuietAlerts&) = delete;
    QuietAlerts& operator=(const QuietAlerts&) = delete;
    AlertAnswer runModal(const Alert&) override
    {
        ++shown;
        return { 0, false };
    }
    int shown = 0;
};

PluginDescriptor vst3Effect(const QString& bundle, const std::string& name)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + bundle.toStdString();
    descriptor.name = name;
    descriptor.manufacturer = "Maker";
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(bundle), std::nullopt };
    descriptor.kind = PluginDescriptor::Kind::effect;
    return descriptor;
}

PluginSlotData slotOf(const PluginDescriptor& descriptor)
{
    PluginSlotData slot;
    slot.identity = makePluginIdentity(descriptor);
    slot.isEnabled = true;
    return slot;
}

// A document of about `megabytes` MB of slots naming `descriptor`.
ProjectFile largeDocument(const PluginDescriptor& descriptor, int megabytes)
{
    std::mt19937_64 random(static_cast<uint64_t>(megabytes));
    ProjectFile file;
    // A slot's state takes 4/3 of its bytes as text.
    const int slotCount = std::max(1, static_cast<int>(megabytes * 1'000'000LL * 3 / 4 / stateBytes));
    for (int index = 0; index < slotCount; ++index) {
        PluginSlotData slot = slotOf(descriptor);
        QByteArray state(stateBytes, Qt::Uninitialized);
        std::generate(state.begin(), state.end(), [&random] { return static_cast<char>(random()); });
        slot.stateBase64 = state.toBase64().toStdString();
        for (int parameter = 0; parameter < parameterCount; ++parameter) {
            TrackedParameterData data;
            data.id = std::to_string(parameter + 1);
            data.name = "Parameter " + std::to_string(parameter);
            data.isIncluded = parameter % 2 == 0;
            data.value = std::uniform_real_distribution<double>(0, 1)(random);
            slot.trackedParameters.push_back(std::move(data));
        }
        file.effectChain.plugins.push_back(std::move(slot));
    }
    return file;
}

// ZamVerb and ZamDelay, each with the state it saves right after loading.
ProjectFile zamDocument(const std::vector<PluginDescriptor>& zams)
{
    ProjectFile file;
    for (const PluginDescriptor& descriptor : zams) {
        PluginSlotData slot = slotOf(descriptor);
        const auto& source = std::get<PluginDescriptor::VST3Source>(descriptor.source);
        const std::shared_ptr<VST3PluginBackend> backend
            = VST3PluginBackend::make(source.bundleURL.toLocalFile().toStdString(), false, {});
        if (const std::optional<QByteArray> state = backend->saveState())
            slot.stateBase64 = state->toBase64().toStdString();
        file.effectChain.plugins.push_back(std::move(slot));
    }
    return file;
}

// A built-in Reverb whose saved state is its values and one key that no row
// reads, 150 MB long: 200 MB as the document's text.
ProjectFile reverbDocument(const PluginDescriptor& reverb)
{
    ProjectFile file;
    PluginSlotData slot = slotOf(reverb);
    QByteArray state = "{\"Mix\": 0.25, \"";
    state.append(QByteArray(150'000'000, 'r'));
    state.append("\": 1}");
    slot.stateBase64 = state.toBase64().toStdString();
    file.effectChain.plugins.push_back(std::move(slot));
    return file;
}

struct Figures {
    double longestStallMs = 0;
    // The main thread's own processor time in that longest step, at its
    // longest: what a loaded machine's waits for a core do not change.
    double longestStepCPUMs = 0;
    double wallMs = 0;
    double peakMiB = 0;
};

// Runs the event loop until `done` holds or `timeoutMs` has passed; whether
// it holds. Unlike QTest::qWaitFor, whose loop sleeps between its turns,
// it leaves the main thread nothing to do but serve its events, so every gap
// that is measured belongs to the open.
bool serveEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
    return done();
}

double threadCPUMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Opens `path` through the controller, as Open does, and measures it.
Figures measureOpen(ProjectController& controller, const QString& path)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = processStatusKiB("VmRSS:").value_or(0);

    Figures figures;
    QElapsedTimer sinceTick;
    double cpuAtTick = threadCPUMs();
    const auto tick = [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, static_cast<double>(sinceTick.nsecsElapsed()) * 1e-6);
        sinceTick.restart();
        const double cpu = threadCPUMs();
        figures.longestStepCPUMs = std::max(figures.longestStepCPUMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, tick);
    ticks.start();
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    cpuAtTick = threadCPUMs();
    QCoro::Task<> opening = controller.open(QUrl::fromLocalFile(path), false);
    // The stall of the call itself counts too: it is main-thread time.
    tick();
    if (!serveEventsUntil([&] { return opening.isReady(); }, 600'000))
        std::fprintf(stderr, "the open of %s did not finish\n", qPrintable(path));
    // The first dirty check after the open belongs to it.
    controller.refreshDirtyState();
    QElapsedTimer settling;
    settling.start();
    serveEventsUntil([&] { return settling.elapsed() >= 50; }, 1000);
    figures.wallMs = static_cast<double>(wall.nsecsElapsed()) * 1e-6;
    ticks.stop();
    // A tick is due every millisecond: what exceeds that is stall.
    figures.longestStallMs = std::max(0.0, figures.longestStallMs - 1.0);
    figures.peakMiB = static_cast<double>(processStatusKiB("VmHWM:").value_or(0) - before) / 1024.0;
    return figures;
}

void applyNew(ProjectController& controller)
{
    QCoro::Task<bool> applying = controller.apply(FileCommands::newDocument(), std::nullopt, {});
    if (!QTest::qWaitFor([&] { return applying.isReady(); }, 60'000))
        std::fprintf(stderr, "New did not finish\n");
    QTest::qWait(200);
    malloc_trim(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    registerThemeFonts();
    QCommandLineParser parser;
    parser.addOptions({
        { "sizes", "Document sizes in MB.", "list", "4,64,200" },
        { "runs", "Opens of each document; the worst is reported.", "n", "3" },
        { "test-vst3", "Folder of the test plug-ins.", "folder", TIDEWHELK_TEST_VST3_DIR },
        { "zam-vst3", "Folder of the zam plug-ins.", "folder", TIDEWHELK_ZAM_VST3_DIR },
        { "documents", "The documents to open: sizes, zam, notes, limits, reverb.", "list",
            "sizes,zam,notes,limits,reverb" },
        { "saved-copies", "Saves each document again into this folder once it is open, so that what two builds "
                          "store can be compared.",
            "folder" },
    });
    parser.process(application);
    const int runs = std::max(1, parser.value("runs").toInt());
    const QString savedCopies = parser.value("saved-copies");

    QTemporaryDir folder;
    ScopedPreferenceStore preferences;
    QuietAlerts alerts;
    registerVST3BackendMaker();
    setHostedPluginCheck([](const PluginDescriptor&) { return true; });

    const PluginDescriptor notInstalled
        = vst3Effect(folder.filePath(QStringLiteral("Not Installed.vst3")), "Not Installed");
    const PluginDescriptor testEffect
        = vst3Effect(parser.value("test-vst3") + QStringLiteral("/TestEffects.vst3"), "Test Latency");
    const std::vector<PluginDescriptor> zams {
        vst3Effect(parser.value("zam-vst3") + QStringLiteral("/ZamVerb.vst3"), "ZamVerb"),
        vst3Effect(parser.value("zam-vst3") + QStringLiteral("/ZamDelay.vst3"), "ZamDelay"),
    };
    const std::vector<PluginDescriptor> modules = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
    const QStringList chosen = parser.value("documents").split(QLatin1Char(','));

    PanelLayout layout;
    ProjectController controller;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    ThemeColors colors { preferences.store() };
    AppUpdater updater;
    MainWindow window({ layout, controller, commands, creatureSettings, colors, updater },
        { .adjustState =
                [&](MainState::Setup& setup) {
                    setup.previewOutput = std::make_unique<SilentPreviewOutput>();
                    setup.desktopFolder = folder.path();
                    setup.effectDescriptors = [&] {
                        std::vector<PluginDescriptor> descriptors { testEffect };
                        descriptors.insert(descriptors.end(), zams.begin(), zams.end());
                        descriptors.insert(descriptors.end(), modules.begin(), modules.end());
                        return descriptors;
                    };
                    setup.intervals = { std::chrono::hours(1), std::chrono::hours(1) };
                },
            .quitApplication = [] {} });
    window.resize(1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return controller.hasHooks(); }, 10'000)) {
        std::fprintf(stderr, "the window did not come up\n");
        return 1;
    }
    QTest::qWait(500);

    struct Document {
        QString name;
        QString path;
        qint64 bytes = 0;
    };
    std::vector<Document> documents;
    const auto write = [&](const QString& name, ProjectFile file) {
        const QString path = folder.filePath(name + QStringLiteral(".evosys"));
        ProjectFile::write(std::move(file), path);
        documents.push_back({ name, path, QFileInfo(path).size() });
    };
    if (chosen.contains(QStringLiteral("sizes"))) {
        for (const QString& size : parser.value("sizes").split(QLatin1Char(','))) {
            write(size + QStringLiteral(" MB kept"), largeDocument(notInstalled, size.toInt()));
            write(size + QStringLiteral(" MB loaded"), largeDocument(testEffect, size.toInt()));
        }
    }
    if (chosen.contains(QStringLiteral("zam")))
        write(QStringLiteral("ZamVerb and ZamDelay"), zamDocument(zams));
    if (chosen.contains(QStringLiteral("notes")))
        write(QStringLiteral("1,048,576 notes"), documentOfTheMostNotes());
    if (chosen.contains(QStringLiteral("limits")))
        write(QStringLiteral("every limit"), documentAtEveryCount(modules));
    if (chosen.contains(QStringLiteral("reverb"))) {
        const auto reverb = std::find_if(modules.begin(), modules.end(), [](const PluginDescriptor& module) {
            return std::get<ModuleType>(module.source) == ModuleType::reverb;
        });
        write(QStringLiteral("Reverb 200 MB state"), reverbDocument(*reverb));
    }

    std::printf("%-24s %10s %12s %12s %10s %10s %12s\n", "document", "file MB", "stall ms", "step cpu ms", "open ms",
        "peak MiB", "peak / file");
    for (const Document& document : documents) {
        Figures worst;
        for (int run = 0; run < runs; ++run) {
            const Figures figures = measureOpen(controller, document.path);
            worst.longestStallMs = std::max(worst.longestStallMs, figures.longestStallMs);
            worst.longestStepCPUMs = std::max(worst.longestStepCPUMs, figures.longestStepCPUMs);
            worst.wallMs = std::max(worst.wallMs, figures.wallMs);
            worst.peakMiB = std::max(worst.peakMiB, figures.peakMiB);
            if (run == 0 && !savedCopies.isEmpty()
                && !controller.write(QUrl::fromLocalFile(QDir(savedCopies).filePath(QFileInfo(document.path).fileName()))))
                std::fprintf(stderr, "%s could not be saved again\n", qPrintable(document.name));
            applyNew(controller);
        }
        const double fileMB = static_cast<double>(document.bytes) / 1e6;
        std::printf("%-24s %10.1f %12.1f %12.1f %10.0f %10.0f %12.2f\n", qPrintable(document.name), fileMB,
            worst.longestStallMs, worst.longestStepCPUMs, worst.wallMs, worst.peakMiB, worst.peakMiB * 1.048576 / fileMB);
        std::fflush(stdout);
    }
    std::printf("alerts answered: %d\n", alerts.shown);
    return 0;
}
