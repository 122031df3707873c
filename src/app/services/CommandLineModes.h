#pragma once

#include <initializer_list>

// The command-line modes of the executable (helper processes, probes, test
// harness, benchmarks). Each check reads the arguments itself, returns when
// its flag is absent, and otherwise does its work and ends the process (a
// mode that needs an event loop makes its own); none opens a window.
using ModeCheck = void (*)(int argc, char** argv);

// Asks the checks in their order before any QApplication exists, so the first
// mode whose flag is present is the only one that runs. Returns when no mode
// applies.
void runModeChecks(std::initializer_list<ModeCheck> checks, int argc, char** argv);
