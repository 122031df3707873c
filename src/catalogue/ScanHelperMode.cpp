#include "catalogue/ScanHelperMode.h"

#include "catalogue/HostMatrix.h"
#include "catalogue/ModeArguments.h"
#include "catalogue/PluginProbe.h"
#include "catalogue/ProtocolLines.h"
#include "chain/PluginBackendFactory.h"
#include "core/DetachedTask.h"
#include "core/HostDiagnostics.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/VST3Probe.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

namespace {

// Main thread. Ends the process when the last class has been tested: the
// first of each kind through the matrix, every other one on its own.
QCoro::Task<> runScanHelper(std::vector<PluginProbe::ProbedClass> classes, std::string bundlePath)
{
    for (const auto& [key, kindWord] : PluginProbe::classesToCheck(classes)) {
        ProtocolLines::writeLine("CLASS:" + key);
        // Named before it is awaited: g++ 12 destroys the temporaries of a co_await
        // expression twice, and cannot take a braced list of literals into one.
        QCoro::Task<> run = HostMatrix::runHostMatrix({ std::string("vst3"), bundlePath, key, kindWord }, false);
        co_await std::move(run);
        ProtocolLines::writeLine("CLASS-DONE");
    }
    for (const auto& [key, kindWord] : PluginProbe::followingClasses(classes)) {
        ProtocolLines::writeLine("CLASS:" + key);
        QCoro::Task<> run = HostMatrix::runClassCheck({ std::string("vst3"), bundlePath, key, kindWord });
        co_await std::move(run);
        ProtocolLines::writeLine("CLASS-DONE");
    }
    ProtocolLines::writeLine("MATRIX-DONE");
    endProcessAtOnce(0);
}

} // namespace

void handleScanHelperMode(int argc, char** argv)
{
    const std::optional<std::string> bundlePath = argumentAfter(argc, argv, "--scan-vst3");
    if (!bundlePath)
        return;

    ProtocolLines::takeStandardOutput();
    HostDiagnostics::setEnabled(true);
    const std::optional<std::string> classesJSON = VST3Probe::audioClassesJSONInBundleAtPath(*bundlePath);
    if (!classesJSON) {
        ProtocolLines::writeLine("ERROR:" + VST3Probe::lastOpenError());
        ProtocolLines::writeLine("RESULT:failed");
        endProcessAtOnce(2);
    }
    const std::string resultLine = "RESULT:" + ProtocolLines::escapeLineBreaksInJSON(*classesJSON);
    ProtocolLines::writeLine(resultLine);
    std::optional<std::vector<PluginProbe::ProbedClass>> classes = PluginProbe::classesFromOutput(resultLine);
    if (!classes)
        endProcessAtOnce(0);

    QCoreApplication application(argc, argv);
    registerVST3BackendMaker();
    // The bundle named on the command line is the one this process was asked to load.
    setHostedPluginCheck([bundleID = "vst3:" + *bundlePath](const PluginDescriptor& descriptor) {
        return descriptor.id == bundleID;
    });
    QTimer::singleShot(0, &application, [&] {
        startDetached(runScanHelper(std::move(*classes), *bundlePath), QStringLiteral("the bundle scan"),
            exitEventLoopWithFailure);
    });
    QCoreApplication::exec();
    endProcessAtOnce(0);
}
