#include "app/document/ProjectFile.h"
#include "support/ProcessStatus.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <random>
#include <string>

#include <malloc.h>

// Encoding and decoding a large project: 64 slots, each with 100 tracked
// parameters and 1 MiB of plug-in state. Besides the time, each benchmark
// reports the peak resident memory the operation added, in MiB and as a
// multiple of the document's size (read from /proc/self/status after resetting
// the high-water mark through /proc/self/clear_refs). Run by hand on an idle
// machine.
namespace {

constexpr int slotCount = 64;
constexpr int parameterCount = 100;
constexpr qsizetype stateBytes = 1024 * 1024;

ProjectFile largeProject()
{
    std::mt19937_64 random(64);
    ProjectFile file;
    for (int slotIndex = 0; slotIndex < slotCount; ++slotIndex) {
        PluginSlotData slot;
        PluginIdentity identity;
        identity.format = "vst3";
        identity.kind = "effect";
        identity.name = "Plug-in " + std::to_string(slotIndex);
        identity.manufacturer = "Maker";
        identity.vst3ClassID = "0123456789ABCDEF0123456789ABCDEF";
        identity.vst3Path = "/usr/lib/vst3/Plug-in " + std::to_string(slotIndex) + ".vst3";
        slot.identity = identity;
        QByteArray state(stateBytes, Qt::Uninitialized);
        std::generate(state.begin(), state.end(), [&random] { return static_cast<char>(random()); });
        slot.stateBase64 = state.toBase64().toStdString();
        for (int parameter = 0; parameter < parameterCount; ++parameter) {
            slot.trackedParameters.push_back({ std::to_string(random()), "Parameter " + std::to_string(parameter),
                parameter % 2 == 0, parameter % 9 == 0 ? std::optional<int64_t>(parameter % 8) : std::nullopt,
                0.5, false, std::uniform_real_distribution<double>(0, 1)(random) });
        }
        file.effectChain.plugins.push_back(std::move(slot));
    }
    return file;
}

// Peak memory of one run of `operation` above what was resident before it.
template <typename Operation>
double peakMiB(Operation operation)
{
    // Memory freed earlier goes back to the system first, so that the operation's
    // own allocations show in the resident size.
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = processStatusKiB("VmRSS:").value_or(0);
    operation();
    return static_cast<double>(processStatusKiB("VmHWM:").value_or(0) - before) / 1024.0;
}

void reportMemory(benchmark::State& state, double peak, qsizetype fileBytes)
{
    const double fileMiB = static_cast<double>(fileBytes) / (1024.0 * 1024.0);
    state.counters["file MiB"] = fileMiB;
    state.counters["peak MiB"] = peak;
    state.counters["peak / file"] = peak / fileMiB;
}

} // namespace

static void encodeLargeProject(benchmark::State& state)
{
    const ProjectFile file = largeProject();
    qsizetype size = 0;
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakMiB([&] {
            const QByteArray bytes = file.encoded();
            size = bytes.size();
            benchmark::DoNotOptimize(bytes.constData());
        }));
    }
    reportMemory(state, peak, size);
}
BENCHMARK(encodeLargeProject)->Unit(benchmark::kMillisecond)->Iterations(5);

static void decodeLargeProject(benchmark::State& state)
{
    const QByteArray bytes = largeProject().encoded();
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakMiB([&] {
            const ProjectFile file = ProjectFile::decoded(bytes);
            benchmark::DoNotOptimize(file.effectChain.plugins.data());
        }));
    }
    reportMemory(state, peak, bytes.size());
}
BENCHMARK(decodeLargeProject)->Unit(benchmark::kMillisecond)->Iterations(5);
