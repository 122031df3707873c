#include "catalogue/HostCommandLineModes.h"

#include "catalogue/HostMatrix.h"
#include "catalogue/ProtocolLines.h"
#include "chain/PluginBackendFactory.h"
#include "core/DetachedTask.h"
#include "core/HostDiagnostics.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/audiounit/AudioUnitBackendMaker.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// The dump path, copied here before the matrix starts so that the crash handler
// reads a fixed buffer and never the environment. Empty text is a path that is
// set but cannot be written.
char diagnosticsDumpPath[PATH_MAX];
volatile std::sig_atomic_t hasDiagnosticsDumpPath = 0;

// Room for the crash handler on the main thread, where the matrix calls into the
// plug-in: a crash from a stack overflow still gets a stack to run on.
alignas(16) char crashHandlerStack[64 * 1024];

// Async-signal-safe: the dump writes with open/write/rename from fixed buffers
// and waits a bounded time for the diagnostics lock. The handler is reset to the
// default action on entry (SA_RESETHAND) and the signal is not blocked meanwhile
// (SA_NODEFER), so raising it again ends the process by that signal. Any thread.
void dumpDiagnosticsOnSignal(int signalNumber)
{
    if (hasDiagnosticsDumpPath)
        HostDiagnostics::dumpToPath(diagnosticsDumpPath);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void installCrashHandler(const char* path)
{
    const size_t length = std::strlen(path);
    if (length >= sizeof diagnosticsDumpPath)
        return;
    std::memcpy(diagnosticsDumpPath, path, length + 1);
    hasDiagnosticsDumpPath = 1;

    stack_t stack {};
    stack.ss_sp = crashHandlerStack;
    stack.ss_size = sizeof crashHandlerStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = dumpDiagnosticsOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (const int signalNumber : { SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT })
        ::sigaction(signalNumber, &action, nullptr);
}

[[noreturn]] void endProcessAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

// Main thread. Ends a quick run at once; otherwise leaves the event loop so
// that the process ends normally.
QCoro::Task<> runHostMatrixMode(HostMatrix::PluginSpec spec, bool withWindows, bool quick)
{
    co_await HostMatrix::runHostMatrix(std::move(spec), withWindows);
    if (HostMatrix::anyStepFailed() && hasDiagnosticsDumpPath)
        HostDiagnostics::dumpToPath(diagnosticsDumpPath);
    ProtocolLines::writeLine("MATRIX-DONE");
    if (quick)
        endProcessAtOnce(0);
    QCoreApplication::exit(0);
}

WindowedApplicationMaker windowedApplicationMaker = nullptr;

} // namespace

void setWindowedApplicationMaker(WindowedApplicationMaker maker)
{
    windowedApplicationMaker = maker;
}

void handleHostCommandLineModes(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv, argv + argc);
    const auto matrixFlag = std::find(arguments.begin() + std::min(argc, 1), arguments.end(), "--host-matrix");
    if (matrixFlag == arguments.end() || matrixFlag + 1 == arguments.end())
        return;

    HostMatrix::PluginSpec spec;
    for (auto argument = matrixFlag + 1; argument != arguments.end(); ++argument)
        if (*argument != "--with-windows")
            spec.emplace_back(*argument);
    const bool withWindows = std::find(arguments.begin() + 1, arguments.end(), "--with-windows") != arguments.end();
    const char* quickText = std::getenv("MATRIX_QUICK");
    const bool quick = quickText && std::string_view(quickText) == "1";

    ProtocolLines::takeStandardOutput();
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::setEchoesToStandardError(true);
    if (const char* dumpPath = std::getenv("TIDEWHELK_HOST_DIAG_DUMP"))
        installCrashHandler(dumpPath);

    const std::unique_ptr<QCoreApplication> application
        = withWindows && windowedApplicationMaker ? windowedApplicationMaker(argc, argv)
                                                  : std::make_unique<QCoreApplication>(argc, argv);
    registerVST3BackendMaker();
    registerAudioUnitBackendMaker();
    // The plug-in named on the command line is the one this process was asked to load.
    const std::optional<PluginDescriptor> named = HostMatrix::pluginDescriptorFromSpec(spec);
    setHostedPluginCheck([namedID = named ? named->id : std::string()](const PluginDescriptor& descriptor) {
        return !namedID.empty() && descriptor.id == namedID;
    });

    // Started from the running loop, so that the run's end can leave the loop
    // even when nothing in the run waited.
    QTimer::singleShot(0, application.get(), [&] {
        startDetached(runHostMatrixMode(std::move(spec), withWindows, quick), QStringLiteral("the host matrix"),
            exitEventLoopWithFailure);
    });
    const int status = QCoreApplication::exec();
    std::fflush(stdout);
    std::exit(status);
}
