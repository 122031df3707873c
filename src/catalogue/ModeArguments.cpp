/*
 * Scans the command line front to back for a flag, and ends a process without running its exit
 * handlers.
 */
#include "catalogue/ModeArguments.h"

#include <cstdio>

#include <unistd.h>

std::optional<std::string> argumentAfter(int argc, char** argv, std::string_view flag)
{
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == flag)
            return index + 1 < argc ? std::optional<std::string>(argv[index + 1]) : std::nullopt;
    }
    return std::nullopt;
}

bool hasArgument(int argc, char** argv, std::string_view flag)
{
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == flag)
            return true;
    }
    return false;
}

void endProcessAtOnce(int status)
{
    // _exit does not write out stdio's buffers, so text still held for a pipe would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
