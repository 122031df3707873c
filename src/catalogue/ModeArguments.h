#pragma once

#include <optional>
#include <string>
#include <string_view>

// Shared by the command-line modes. Main thread, before any QCoreApplication.

// The argument after the first one equal to `flag` (compared whole and
// case-sensitively; the program's own path is not looked at); none when the flag
// is missing or the last argument.
std::optional<std::string> argumentAfter(int argc, char** argv, std::string_view flag);

// Whether any argument after the program's own path equals `flag`.
bool hasArgument(int argc, char** argv, std::string_view flag);

// Flushes both standard streams and ends the process at once, without clean-up:
// a helper whose answer is written has nothing left to tidy.
[[noreturn]] void endProcessAtOnce(int status);
