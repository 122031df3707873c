#include "app/services/CommandLineModes.h"
#include "app/services/RelaunchRequest.h"
#include "catalogue/HostCommandLineModes.h"
#include "catalogue/ProbeModes.h"
#include "catalogue/ScanHelperMode.h"
#include "catalogue/developer/HostIdleMode.h"
#include "catalogue/developer/ScanBenchmarkMode.h"
#include "core/ProcessUmask.h"
#include "hosting/PluginQuirk.h"
#include "hosting/editor/QtEditorWindowPresenter.h"
#include "ui/main/TidewhelkApp.h"

int main(int argc, char* argv[])
{
    // Before any thread: the files the user keeps get their modes from this
    // mask, whatever a library leaves it at later.
    ProcessUmask::rememberAtStart();
    // The command-line modes first, in their fixed order (the probe modes, the
    // quirk list, the helper and test modes: idle, scan helper, matrix; the scan
    // benchmark), before any QApplication or window exists: helpers run without
    // a display. Only the matrix's window step, when asked for, runs in an
    // application with windows.
    setWindowedApplicationMaker(makeEditorWindowApplication);
    runModeChecks({ handleProbeModes, handleListQuirksMode, handleHostIdleMode, handleScanHelperMode,
                      handleHostCommandLineModes, handleScanBenchmarkMode },
        argc, argv);
    // Never destroyed: a quit whose teardown hangs starts the restart from its
    // deadline's thread, which may run while this function returns.
    RelaunchRequest& relaunch = *new RelaunchRequest;
    const int status = runTidewhelkApp(argc, argv, relaunch);
    // Only now: the event loop and the single-instance listener are gone, so
    // the new start becomes the running instance.
    relaunch.launchIfPending();
    return status;
}
