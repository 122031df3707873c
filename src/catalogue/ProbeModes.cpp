#include "catalogue/ProbeModes.h"

#include "catalogue/ProtocolLines.h"
#include "hosting/VST3Probe.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

// The argument after the first one equal to `flag`; none when the flag is
// missing or last.
std::optional<std::string> argumentAfter(int argc, char** argv, std::string_view flag)
{
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == flag)
            return index + 1 < argc ? std::optional<std::string>(argv[index + 1]) : std::nullopt;
    }
    return std::nullopt;
}

[[noreturn]] void endProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace

void handleProbeModes(int argc, char** argv)
{
    if (const std::optional<std::string> bundle = argumentAfter(argc, argv, "--describe-vst3")) {
        ProtocolLines::takeStandardOutput();
        ProtocolLines::writeText(VST3Probe::describeBundleAtPath(*bundle) + "\n");
        endProcess(0);
    }
    if (const std::optional<std::string> bundle = argumentAfter(argc, argv, "--probe-vst3")) {
        ProtocolLines::takeStandardOutput();
        if (const std::optional<std::string> classes = VST3Probe::audioClassesJSONInBundleAtPath(*bundle)) {
            ProtocolLines::writeLine("RESULT:" + ProtocolLines::escapeLineBreaksInJSON(*classes));
            endProcess(0);
        }
        ProtocolLines::writeLine("ERROR:" + VST3Probe::lastOpenError());
        ProtocolLines::writeLine("RESULT:failed");
        endProcess(2);
    }
}
