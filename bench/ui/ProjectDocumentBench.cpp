#include "app/project/ProjectController.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "support/SilentMainState.h"
#include "support/WaitForTask.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sys/resource.h>

// The window's documents at the size of a long session: 64 built-in slots and
// 10 columns of 100 renders. Making and encoding the document is what the
// dirty check does every second on the main thread (target: well under 10 ms);
// saving and reopening into a fresh window is what a user waits for. The
// reopen also reports the process's peak resident memory so far, in MiB.
namespace {

constexpr int slotCount = 64;

struct Session {
    ScopedPreferenceStore preferences;
    SilentMainState silent;
    ProjectController controller;

    Session()
    {
        const std::vector<PluginDescriptor> modules = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
        ModuleStore::Slots chain;
        for (int index = 0; index < slotCount; ++index) {
            auto slot = std::make_shared<PluginModuleInstance>();
            waitForTask(slot->load(modules[static_cast<size_t>(index) % modules.size()], false));
            chain.push_back(std::move(slot));
        }
        silent.state->moduleStore().setPlugins(std::move(chain));
        silent.state->renderColumns().setColumns(SilentMainState::madeUpColumns(10, 100));
        controller.installHooks(silent.state->projectBinding().projectHooks());
    }
};

void makeAndEncodeForTheDirtyCheck(benchmark::State& state)
{
    Session session;
    for (auto _ : state) {
        const ProjectFile document = session.silent.state->projectBinding().makeProjectFile(false, std::nullopt);
        benchmark::DoNotOptimize(session.controller.makeFingerprint(document));
    }
}
BENCHMARK(makeAndEncodeForTheDirtyCheck)->Unit(benchmark::kMillisecond);

void saveAndReopen(benchmark::State& state)
{
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath("Session.evosys"));
    Session session;
    for (auto _ : state) {
        session.controller.write(url);
        SilentMainState fresh;
        ProjectController opening;
        opening.installHooks(fresh.state->projectBinding().projectHooks());
        waitForTask(opening.open(url, false));
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(saveAndReopen)->Unit(benchmark::kMillisecond);

} // namespace
