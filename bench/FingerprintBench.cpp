#include "app/document/DocumentFingerprint.h"
#include "app/document/SlotCapture.h"
#include "chain/ChainTestSupport.h"
#include "chain/PluginModuleInstance.h"
#include "support/DocumentsAtTheCounts.h"
#include "support/ProcessStatus.h"
#include "support/WaitForTask.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <memory>

#include <malloc.h>

// The dirty check's fingerprint at the counts a document may hold: digesting
// the most MIDI notes from their values against digesting the record's JSON
// text (as the fingerprint did before), a check after one knob of a slot with
// the most tracked parameters moved, and a check when nothing moved. Each
// reports the peak resident memory it added. Run by hand on an idle machine.
namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tidewhelk_bench";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

double fingerprintPeakMiB(const std::function<void()>& operation)
{
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = processStatusKiB("VmRSS:").value_or(0);
    operation();
    return static_cast<double>(processStatusKiB("VmHWM:").value_or(0) - before) / 1024.0;
}

// A built-in module's slot tracking the most parameters a slot may, playing
// the most notes a document may hold.
std::unique_ptr<PluginModuleInstance> largestSlot()
{
    ensureApplication();
    const ProjectFile document = documentAtEveryCount({ moduleDescriptor(ModuleType::delay, "Delay") });
    auto slot = std::make_unique<PluginModuleInstance>();
    waitForTask(restoreSlotData(*slot, document.effectChain.plugins.front(), { moduleDescriptor(ModuleType::delay, "Delay") }));
    slot->setMIDISequence(document.source.instrument->midiSequence);
    return slot;
}

DocumentFingerprint::Parts partsOf(const std::vector<const PluginModuleInstance*>& slotList)
{
    return { slotList, [] { return nlohmann::json::array(); },
        std::make_shared<const std::optional<StartingPoint>>() };
}

} // namespace

static void digestOfTheMostNotesAsJSONText(benchmark::State& state)
{
    const auto slot = largestSlot();
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, fingerprintPeakMiB([&] {
            const std::string text = makeSlotData(*slot, false).toJson().dump();
            benchmark::DoNotOptimize(QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                QCryptographicHash::Sha256));
        }));
    }
    state.counters["peak MiB"] = peak;
}
BENCHMARK(digestOfTheMostNotesAsJSONText)->Unit(benchmark::kMillisecond)->Iterations(3);

static void digestOfTheMostNotes(benchmark::State& state)
{
    const auto slot = largestSlot();
    const DocumentFingerprint::Parts parts = partsOf({ slot.get() });
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, fingerprintPeakMiB([&] {
            DocumentFingerprint fingerprint;
            DocumentFingerprint::Work work = fingerprint.missingDigests(parts);
            work.run();
            fingerprint.remember(std::move(work));
        }));
    }
    state.counters["peak MiB"] = peak;
}
BENCHMARK(digestOfTheMostNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

// A check after a knob of that slot moved: the whole of it, and the main
// thread's share when the digest is made on a render thread (what
// missingDigests copies).
static void checkAfterAKnobMoved(benchmark::State& state)
{
    const auto slot = largestSlot();
    const DocumentFingerprint::Parts parts = partsOf({ slot.get() });
    DocumentFingerprint fingerprint;
    fingerprint.make(ProjectFile {}, true, parts);
    double value = 0;
    for (auto _ : state) {
        slot->tracking().setParameterValue(0, value);
        value = 1 - value;
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(fingerprint.make(ProjectFile {}, true, parts));
        } else {
            DocumentFingerprint::Work work = fingerprint.missingDigests(parts);
            benchmark::DoNotOptimize(work.size());
        }
    }
}
BENCHMARK(checkAfterAKnobMoved)->Arg(0)->ArgName("mainThreadShareOnly")->Arg(1)->Unit(benchmark::kMillisecond);

static void checkWhenNothingMoved(benchmark::State& state)
{
    ensureApplication();
    std::vector<std::unique_ptr<PluginModuleInstance>> owned;
    std::vector<const PluginModuleInstance*> slotList;
    for (int64_t index = 0; index < ProjectFile::maxChainSlots + 2; ++index) {
        owned.push_back(std::make_unique<PluginModuleInstance>());
        waitForTask(owned.back()->load(moduleDescriptor(ModuleType::delay, "Delay"), false));
        slotList.push_back(owned.back().get());
    }
    const DocumentFingerprint::Parts parts = partsOf(slotList);
    DocumentFingerprint fingerprint;
    fingerprint.make(ProjectFile {}, true, parts);
    for (auto _ : state)
        benchmark::DoNotOptimize(fingerprint.make(ProjectFile {}, true, parts));
}
BENCHMARK(checkWhenNothingMoved)->Unit(benchmark::kMillisecond);
