#include "app/FileDialogs.h"
#include "app/MessageBoxAlertPresenter.h"
#include "app/RevealService.h"
#include "app/ThemeFonts.h"
#include "app/ThemePalette.h"
#include "catalogue/PluginCatalogue.h"
#include "catalogue/ProbeModes.h"
#include "hosting/PluginQuirk.h"
#include "hosting/audiounit/AUPluginBackend.h"
#include "hosting/audiounit/AudioUnitBackendMaker.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Command-line helper modes are dispatched here, before any QApplication or
    // window exists: helpers run without a display. Each returns, or ends the
    // process; in this order: the probe modes first, then the quirk list, the
    // helper and test modes, and the scan benchmark.
    handleProbeModes(argc, argv);
    handleListQuirksMode(argc, argv);

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("kelpworks"));
    QApplication::setApplicationName(QStringLiteral("Tidewhelk"));
    // Hosted plug-ins load only when the checked registry vouches for them.
    installHostedPluginCheck();
    registerAudioUnitBackendMaker();
    // Backends released while the application ends let their instances go at once.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { AUPluginBackend::setTerminating(true); });
    registerThemeFonts();
    ThemePalette::applyDarkScheme();
    MessageBoxAlertPresenter alerts;
    AlertPresenter::install(&alerts);
    SystemFileDialogs fileDialogs;
    FileDialogs::install(&fileDialogs);
    SystemRevealService fileManager;
    RevealService::install(&fileManager);

    MainWindow window;
    window.show();
    const int status = QApplication::exec();
    RevealService::install(nullptr);
    FileDialogs::install(nullptr);
    AlertPresenter::install(nullptr);
    return status;
}
