#include "app/document/ProjectFile.h"
#include "app/document/SlotCapture.h"
#include "app/project/ProjectController.h"
#include "app/theme/ThemeColors.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ChainTestSupport.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "support/ProcessStatus.h"
#include "support/SilentMainState.h"
#include "support/WaitForTask.h"
#include "ui/chain/ModuleListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <malloc.h>

// Large documents and a responsive window, measured on the main thread:
//   dirtyCheck/0 and /40: the once-a-second dirty check right after a knob
//     move, with one Filter slot alone and beside 40 slots keeping the 4 MB
//     state of a missing plug-in (a 160 MB document). Aim: within 2× of each other.
//   longestStallWithTheDocumentOpen: the longest gap of a 1 ms main-thread timer
//     over 3 s with the 160 MB document open and the dirty check running once a
//     second, as in the window. Aim: under 50 ms.
//   longestStallWhileSaving: the same gap while a document holding a plug-in
//     state of 64 MiB is saved; also the save's time and its peak memory as a
//     multiple of the document (aim: under 2).
//   applyingEmptySlots/N/list: opening a document of N empty chain slots,
//     without and with the chain list shown; the apply's time, the first
//     paint's, the peak memory above what was resident before and the longest
//     main-thread stall. Aim: linear in N, the list adding next to nothing.
//   readingAnUnknownMember: reading a 250 MB document whose bulk is 124 million
//     numbers in a member the reader does not know; its peak memory as a multiple
//     of the file (aim: a few).
// Beside each, the way it was done before, measured in the same run:
// dirtyCheckEncodingTheWholeDocument, longestStallSavingOnTheMainThread,
// appendingEmptySlotsOneByOne (quadratic, so only small chains) and
// parsingTheWholeTree.
// Documents are made at run time. Run by hand on an idle machine:
//   build/bench/tidewhelk_ui_bench --benchmark_filter='dirtyCheck|Stall|EmptySlots|UnknownMember|WholeTree'
namespace {

// Peak memory of `operation` above what was resident before it, in bytes.
template <typename Operation>
double peakBytes(Operation operation)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = processStatusKiB("VmRSS:").value_or(0);
    operation();
    return static_cast<double>(processStatusKiB("VmHWM:").value_or(0) - before) * 1024.0;
}

// The longest time the main thread left a 1 ms timer waiting while `work` ran
// (work that runs the event loop itself, or is started from it).
template <typename Work>
double longestStallMilliseconds(Work work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    probe.start(1);
    work();
    probe.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return static_cast<double>(longest) / 1e6;
}

void runEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

PluginDescriptor builtIn(ModuleType type)
{
    for (const PluginDescriptor& descriptor : builtInModuleDescriptors(PluginDescriptor::Kind::effect)) {
        if (std::get<ModuleType>(descriptor.source) == type)
            return descriptor;
    }
    return {};
}

// A window's state with one Filter slot and `keptSlots` slots that keep the
// 4 MB state of a plug-in that was not found, its document saved once.
struct KeptStatesSession {
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    SilentMainState silent;
    ProjectController controller;
    std::shared_ptr<PluginModuleInstance> filter;
    QUrl url;

    explicit KeptStatesSession(int keptSlots)
    {
        ModuleStore& store = silent.state->moduleStore();
        filter = store.addSlot();
        waitForTask(filter->load(builtIn(ModuleType::filter), false));
        const std::string state = QByteArray(3 * 1024 * 1024, 'k').toBase64().toStdString();
        for (int index = 0; index < keptSlots; ++index) {
            PluginSlotData record;
            PluginIdentity identity;
            identity.format = "vst3";
            identity.kind = "effect";
            identity.name = "Gone " + std::to_string(index);
            identity.vst3Path = "/nowhere/Gone.vst3";
            record.identity = identity;
            record.stateBase64 = state;
            waitForTask(restoreSlotData(*store.addSlot(), std::move(record), {}));
        }
        controller.installHooks(silent.state->projectBinding().projectHooks());
        url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Kept.evosys")));
        controller.write(url);
    }

    void moveAKnob(double position)
    {
        filter->tracking().setParameterValue(0, position);
    }
};

void dirtyCheck(benchmark::State& state)
{
    KeptStatesSession session(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        session.moveAKnob(++step % 2 == 0 ? 0.25 : 0.75);
        session.controller.refreshDirtyState();
    }
}
BENCHMARK(dirtyCheck)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// The check as it was: the whole document made and encoded every time.
void dirtyCheckEncodingTheWholeDocument(benchmark::State& state)
{
    KeptStatesSession session(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        session.moveAKnob(++step % 2 == 0 ? 0.25 : 0.75);
        benchmark::DoNotOptimize(
            session.controller.makeFingerprint(
                session.silent.state->projectBinding().makeProjectFile(false, session.url)));
    }
}
BENCHMARK(dirtyCheckEncodingTheWholeDocument)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

void longestStallWithTheDocumentOpen(benchmark::State& state)
{
    KeptStatesSession saved(40);
    KeptStatesSession session(0);
    waitForTask(session.controller.open(saved.url, false));
    for (auto _ : state) {
        QTimer dirtyCheck;
        QObject::connect(&dirtyCheck, &QTimer::timeout, &session.controller, &ProjectController::refreshDirtyState);
        dirtyCheck.start(1000);
        int step = 0;
        QTimer knob;
        // Edits keep coming (the opened Filter is a kept record here: no built-in modules are offered).
        QObject::connect(&knob, &QTimer::timeout, [&] { session.silent.state->evolveSession().setDeviation(++step % 2 == 0 ? 0.2 : 0.3); });
        knob.start(100);
        state.counters["longestStallMs"] = longestStallMilliseconds([] { runEventLoop(std::chrono::milliseconds(3200)); });
    }
}
BENCHMARK(longestStallWithTheDocumentOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

void longestStallWhileSaving(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    SilentMainState silent;
    auto backend = std::make_shared<ScriptedBackend>(numberedParameters(8, 8));
    backend->savedState = QByteArray(64 * 1024 * 1024, 's');
    {
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([backend](const PluginDescriptor&) { return backend; }));
        waitForTask(silent.state->moduleStore().addSlot()->load(vst3Descriptor("Big State"), false));
    }
    ProjectController controller;
    controller.installHooks(silent.state->projectBinding().projectHooks());
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Big.evosys")));
    controller.write(url);
    const double documentBytes = static_cast<double>(QFileInfo(url.toLocalFile()).size());
    for (auto _ : state) {
        double peak = 0;
        QElapsedTimer saving;
        const double stall = longestStallMilliseconds([&] {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, [&] {
                peak = peakBytes([&] {
                    saving.start();
                    controller.write(url);
                    state.counters["saveMs"] = static_cast<double>(saving.elapsed());
                });
                QTimer::singleShot(20, &loop, &QEventLoop::quit);
            });
            loop.exec();
        });
        state.counters["longestStallMs"] = stall;
        state.counters["peakPerDocument"] = peak / documentBytes;
        state.counters["documentMiB"] = documentBytes / (1024.0 * 1024.0);
    }
}
BENCHMARK(longestStallWhileSaving)->Iterations(1)->Unit(benchmark::kMillisecond);

// The save as it was: made, encoded whole and written on the main thread.
void longestStallSavingOnTheMainThread(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    SilentMainState silent;
    auto backend = std::make_shared<ScriptedBackend>(numberedParameters(8, 8));
    backend->savedState = QByteArray(64 * 1024 * 1024, 's');
    {
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([backend](const PluginDescriptor&) { return backend; }));
        waitForTask(silent.state->moduleStore().addSlot()->load(vst3Descriptor("Big State"), false));
    }
    const QString path = folder.filePath(QStringLiteral("Big.evosys"));
    for (auto _ : state) {
        double peak = 0;
        qint64 bytes = 0;
        const double stall = longestStallMilliseconds([&] {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, [&] {
                peak = peakBytes([&] {
                    const QByteArray encoded
                        = silent.state->projectBinding().makeProjectFile(true, QUrl::fromLocalFile(path)).encoded();
                    QFile file(path);
                    file.open(QIODevice::WriteOnly);
                    bytes = file.write(encoded);
                });
                QTimer::singleShot(20, &loop, &QEventLoop::quit);
            });
            loop.exec();
        });
        state.counters["longestStallMs"] = stall;
        state.counters["peakPerDocument"] = peak / static_cast<double>(bytes);
    }
}
BENCHMARK(longestStallSavingOnTheMainThread)->Iterations(1)->Unit(benchmark::kMillisecond);

void applyingEmptySlots(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    SilentMainState silent;
    ModuleListView::setAnimated(false);
    const bool showsTheList = state.range(1) != 0;
    MainState& mainState = *silent.state;
    auto* view = showsTheList
        ? new ModuleListView(mainState.chainPanel(), mainState.sourcePanel(), mainState.keyboard(), colors, {})
        : nullptr;
    if (view) {
        view->resize(300, 700);
        view->show();
    }
    QApplication::processEvents();
    ProjectFile document;
    document.effectChain.plugins.resize(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        double stall = 0;
        const double peak = peakBytes([&] {
            stall = longestStallMilliseconds([&] {
                QElapsedTimer clock;
                clock.start();
                waitForTask(silent.state->projectBinding().applyProjectFile(document, std::nullopt));
                state.counters["applyMs"] = static_cast<double>(clock.elapsed());
                clock.restart();
                QApplication::processEvents();
                state.counters["firstPaintMs"] = static_cast<double>(clock.elapsed());
            });
        });
        state.counters["longestStallMs"] = stall;
        state.counters["peakMB"] = peak / 1e6;
    }
    delete view;
    ModuleListView::setAnimated(true);
}
// Without the list, then with it shown.
BENCHMARK(applyingEmptySlots)
    ->Args({ 10000, 0 })->Args({ 100000, 0 })->Args({ 1000000, 0 })
    ->Args({ 10000, 1 })->Args({ 100000, 1 })->Args({ 1000000, 1 })
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The chain as it was built: each slot appended to the shown chain, then restored.
void appendingEmptySlotsOneByOne(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    SilentMainState silent;
    ModuleListView::setAnimated(false);
    MainState& mainState = *silent.state;
    auto* view = new ModuleListView(mainState.chainPanel(), mainState.sourcePanel(), mainState.keyboard(), colors, {});
    view->resize(300, 700);
    view->show();
    QApplication::processEvents();
    for (auto _ : state) {
        silent.state->moduleStore().setPlugins({});
        for (int64_t index = 0; index < state.range(0); ++index)
            waitForTask(restoreSlotData(*silent.state->moduleStore().addSlot(), PluginSlotData {}, {}));
        QApplication::processEvents();
    }
    delete view;
    ModuleListView::setAnimated(true);
}
BENCHMARK(appendingEmptySlotsOneByOne)->Arg(1000)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

void readingAnUnknownMember(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Padded.evosys"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("{\"formatVersion\": 1, \"padding\": [");
        const QByteArray numbers = QByteArray("0,").repeated(1'000'000);
        for (int block = 0; block < 124; ++block)
            file.write(numbers);
        file.write("0]}");
    }
    const double fileBytes = static_cast<double>(QFileInfo(path).size());
    for (auto _ : state)
        state.counters["peakPerFile"] = peakBytes([&] { benchmark::DoNotOptimize(ProjectFile::read(path)); }) / fileBytes;
    state.counters["fileMiB"] = fileBytes / (1024.0 * 1024.0);
}
BENCHMARK(readingAnUnknownMember)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same file parsed as it was: the whole tree built, unknown member included.
void parsingTheWholeTree(benchmark::State& state)
{
    QByteArray text("{\"formatVersion\": 1, \"padding\": [");
    text.append(QByteArray("0,").repeated(124'000'000));
    text.append("0]}");
    for (auto _ : state) {
        state.counters["peakPerFile"] = peakBytes([&] {
            benchmark::DoNotOptimize(nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false));
        }) / static_cast<double>(text.size());
    }
}
BENCHMARK(parsingTheWholeTree)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
