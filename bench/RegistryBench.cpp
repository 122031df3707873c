/*
 * Builds made-up plug-in records and times a PluginRegistry writing them through a PreferenceStore
 * and reading them back. The save benchmark keeps one registry and changes it on each pass; the
 * load benchmark writes the file once, then opens a new store and registry on it each time.
 */
#include "catalogue/PluginRegistry.h"
#include "core/PreferenceStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Saving and loading a registry of 2,000 records in a preference file of its own:
// a large plug-in collection split into classes, all checked.
namespace {

constexpr int recordCount = 2000;

std::vector<PluginRecord> checkedClasses()
{
    std::vector<PluginRecord> records;
    for (int index = 0; index < recordCount; ++index) {
        // Four classes share a bundle: indexes 4 to 7 all fall in Vendor 1, which makes 500
        // bundles.
        const std::string bundle = "/usr/lib/vst3/Vendor " + std::to_string(index / 4) + "/Plug-in "
            + std::to_string(index / 4) + ".vst3";
        // Room for 32 hex digits and the closing null. Index 255 becomes thirty zeros and FF, so
        // each class ID is different.
        char classID[33];
        std::snprintf(classID, sizeof classID, "%032X", index);
        PluginRecord record;
        record.id = "vst3:" + bundle + "#" + classID;
        record.name = "Plug-in " + std::to_string(index);
        record.vendor = "Vendor " + std::to_string(index / 4);
        record.format = PluginRecord::Format::vst3;
        record.kind = index % 5 == 0 ? PluginRecord::Kind::instrument : PluginRecord::Kind::effect;
        // Every tenth record is broken, 200 in all, and these are all instruments, since a
        // multiple of ten is also a multiple of five.
        record.status = index % 10 == 0 ? PluginRecord::Status::broken : PluginRecord::Status::ok;
        record.isEnabled = record.status == PluginRecord::Status::ok;
        record.path = bundle;
        record.classID = classID;
        record.stamp = "1700000000";
        if (record.status == PluginRecord::Status::broken)
            record.reason = "crashed while processing audio";
        record.checkedWith = "0.1.0(?) hardened=0";
        record.checkVersion = 1;
        record.offBecauseBroken = record.status == PluginRecord::Status::broken;
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

// One switch flipped and the whole list written, as the Plugin Manager does.
static void saveRegistryOf2000Records(benchmark::State& state)
{
    QTemporaryDir folder;
    // Declared before the registry, which holds a pointer to it, so that it is destroyed after it.
    PreferenceStore store(folder.filePath("Tidewhelk.json"));
    PluginRegistry registry(&store);
    registry.setRecords(checkedClasses());
    bool enabled = false;
    for (auto _ : state) {
        // The flag flips on each pass, so no two calls in a row ask for the same state.
        registry.setEnabled(enabled, registry.records()[1].id);
        enabled = !enabled;
        if (registry.hasUnsavedChanges())
            state.SkipWithError("the registry was not saved");
    }
}
BENCHMARK(saveRegistryOf2000Records)->Unit(benchmark::kMillisecond);

// Reading the preference file and the registry in it, as at start-up.
static void loadRegistryOf2000Records(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Tidewhelk.json");
    {
        // This block closes the writing store and registry before the timed loop opens the same
        // path.
        PreferenceStore store(path);
        PluginRegistry registry(&store);
        registry.setRecords(checkedClasses());
        registry.save();
    }
    for (auto _ : state) {
        PreferenceStore store(path);
        PluginRegistry registry(&store);
        // A failed read could pass for a fast one, so the count is checked.
        if (registry.records().size() != recordCount)
            state.SkipWithError("the registry did not load");
        benchmark::DoNotOptimize(registry.records().data());
    }
}
BENCHMARK(loadRegistryOf2000Records)->Unit(benchmark::kMillisecond);
