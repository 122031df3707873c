/*
 * Times HostDiagnostics::recordCall with recording switched off, then on, the latter with one
 * thread and with four.
 */
#include "core/HostDiagnostics.h"

#include <benchmark/benchmark.h>

// What a call into a plug-in pays for being recorded.
static void recordCallWithDiagnosticsOff(benchmark::State& state)
{
    HostDiagnostics::setEnabled(false);
    for (auto _ : state)
        HostDiagnostics::recordCall("process(effect)", "ZamCompX2", 0);
}
BENCHMARK(recordCallWithDiagnosticsOff);

static void recordCallWithDiagnosticsOn(benchmark::State& state)
{
    // The switch is shared, so thread 0 alone sets it; no thread enters the timed loop until all
    // have reached it.
    if (state.thread_index() == 0)
        HostDiagnostics::setEnabled(true);
    for (auto _ : state)
        HostDiagnostics::recordCall("process(effect)", "ZamCompX2", 0);
    if (state.thread_index() == 0) {
        HostDiagnostics::setEnabled(false);
        HostDiagnostics::clear();
    }
}
BENCHMARK(recordCallWithDiagnosticsOn)->Threads(1)->Threads(4);
