#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The result of one helper process run.
struct HelperRun {
    // Everything the helper wrote to standard output, as UTF-8; invalid sequences
    // are replaced. Empty when nothing could be read.
    std::string output;
    // The signal that ended the helper; none when it exited or never started.
    std::optional<int32_t> crashSignal;
    // The time-out fired while the helper was still running.
    bool timedOut = false;
    // The exit status of a helper that exited; 0 when it ended by a signal or
    // never started.
    int32_t exitStatus = 0;
    // Why the helper was not started; none when it was.
    std::optional<std::string> couldNotStart;

    bool operator==(const HelperRun&) const = default;
};

using HelperEnvironment = std::map<std::string, std::string>;

// Runs a copy of the application's own executable with `arguments` (after its own
// path) and this process's environment with `environment` merged in (a variable
// given replaces an inherited one), and waits until it ends. Plug-ins are checked
// this way so that one that crashes or hangs takes only its helper down.
//
// No shell is involved. Standard output goes to a file created exclusively in the
// temporary folder, "Tidewhelk-helper-<UUID>.txt", read once the helper has ended
// and removed; standard input and error are the null device. At most four helpers
// run at once, process-wide; a caller beyond that waits for a free place. After
// `timeout` seconds a helper still running is asked to end (SIGTERM), and killed
// (SIGKILL) 2 s later if that same process still runs. A helper dies with the
// thread that started it, so none outlives the application.
//
// Never throws; every failure is in the result. Blocks the calling thread for at
// most the time-out and about 2 s more. Any thread, several at once.
HelperRun runHelperProcess(const std::vector<std::string>& arguments, const HelperEnvironment& environment,
    double timeout);

// runHelperProcess with another program in place of the application's own
// executable.
HelperRun runHelperProgram(const std::string& program, const std::vector<std::string>& arguments,
    const HelperEnvironment& environment, double timeout);
