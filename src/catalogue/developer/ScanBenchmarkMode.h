#pragma once

#include "catalogue/PluginRecord.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/ScanReport.h"

#include <string>
#include <vector>

// One whole plug-in scan from the command line, timed, on a registry of its own:
//   tidewhelk --scan-benchmark
//       scans into a fresh preference file in the temporary folder (never the
//       user's registry), prints "PROGRESS <s> s: <n> of <n> left" every 15 s,
//       then the summary of scanBenchmarkSummary, removes the file, status 0.
//       Status 2, nothing printed, when no such file can be made.
// Anywhere among the arguments; when present the process ends inside, otherwise
// this returns. Call from main before any QCoreApplication exists. Main thread.
void handleScanBenchmarkMode(int argc, char** argv);

// The summary lines, from "SCAN-DONE …" to the broken records: the phase times,
// counts, per-round helper statistics, the 25 slowest helpers and the broken
// records with their reasons. `totalSeconds` is the whole run's wall time. Any thread.
std::vector<std::string> scanBenchmarkSummary(
    double totalSeconds, const ScanReport& report, const std::vector<PluginRecord>& records, ScanCounts counts);
