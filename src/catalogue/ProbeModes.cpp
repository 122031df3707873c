/*
 * Looks for two start-up flags, answers for the bundle named after the flag and ends the process.
 * The describing flag is tested first, so it wins when both are given.
 */
#include "catalogue/ProbeModes.h"

#include "catalogue/ModeArguments.h"
#include "catalogue/ProtocolLines.h"
#include "hosting/VST3Probe.h"

#include <optional>
#include <string>

void handleProbeModes(int argc, char** argv)
{
    if (const std::optional<std::string> bundle = argumentAfter(argc, argv, "--describe-vst3")) {
        ProtocolLines::takeStandardOutput();
        ProtocolLines::writeText(VST3Probe::describeBundleAtPath(*bundle) + "\n");
        endProcessAtOnce(0);
    }
    if (const std::optional<std::string> bundle = argumentAfter(argc, argv, "--probe-vst3")) {
        // Moved aside before the bundle is opened, so that nothing its code prints mixes with the
        // answer.
        ProtocolLines::takeStandardOutput();
        if (const std::optional<std::string> classes = VST3Probe::audioClassesJSONInBundleAtPath(*bundle)) {
            // Escaped first, because writeLine would turn the remaining breaks into blanks and
            // alter the texts.
            ProtocolLines::writeLine("RESULT:" + ProtocolLines::escapeLineBreaksInJSON(*classes));
            endProcessAtOnce(0);
        }
        ProtocolLines::writeLine("ERROR:" + VST3Probe::lastOpenError());
        ProtocolLines::writeLine("RESULT:failed");
        endProcessAtOnce(2);
    }
}
