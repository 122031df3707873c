#include "catalogue/HelperProcess.h"
#include "catalogue/PluginProbe.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"
#include "core/PreferenceStore.h"

#include "support/WaitForTask.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

// A whole plug-in scan of every zam bundle (17 on Debian) with real helpers (our
// own executable) and a preference file of its own, against the same bundles'
// round-1 helpers run one after another. Counters, in seconds:
//   wall         the scan from start to end
//   main_thread  what the scan spent on the main thread (recording results, saves)
//   helpers_sum  the single helpers' times added up
//   speed_up     helpers_sum ÷ wall (up to 4 helpers run at once)
// Run by hand: build/bench/tidewhelk_bench --benchmark_filter=scanOfAll
namespace {

using Clock = std::chrono::steady_clock;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tidewhelk_bench";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

HelperRun runOurExecutable(const std::vector<std::string>& arguments, const HelperEnvironment& environment, double timeout)
{
    return runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, timeout);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

static void scanOfAllZamBundlesAgainstSingleHelpers(benchmark::State& state)
{
    ensureApplication();
    const QStringList zamFolders { QStringLiteral(TIDEWHELK_ZAM_VST3_DIR) };
    double wall = 0;
    double mainThread = 0;
    double helpersSum = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        PreferenceStore store(folder.filePath(QStringLiteral("Tidewhelk.json")));
        PluginRegistry registry(&store);
        ScanSetup setup;
        setup.vst3Folders = zamFolders;
        setup.runHelper = runOurExecutable;
        const Clock::time_point start = Clock::now();
        const ScanCounts counts = waitForTask(registry.scan(setup));
        wall = secondsSince(start);
        state.SetIterationTime(wall);
        mainThread = registry.lastScanReport().mainThreadSeconds;
        if (counts.checked < 17)
            state.SkipWithError("fewer than 17 zam bundles were checked");

        state.PauseTiming();
        helpersSum = 0;
        for (const QString& bundle : vst3BundlePaths(zamFolders)) {
            const Clock::time_point single = Clock::now();
            benchmark::DoNotOptimize(PluginProbe::scanBundle(bundle.toStdString(), setup.bundleTimeout, runOurExecutable));
            helpersSum += secondsSince(single);
        }
        state.ResumeTiming();
    }
    state.counters["wall"] = wall;
    state.counters["main_thread"] = mainThread;
    state.counters["helpers_sum"] = helpersSum;
    state.counters["speed_up"] = wall > 0 ? helpersSum / wall : 0;
}
BENCHMARK(scanOfAllZamBundlesAgainstSingleHelpers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
