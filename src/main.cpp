#include "app/FileDialogs.h"
#include "app/MessageBoxAlertPresenter.h"
#include "app/RevealService.h"
#include "app/ThemeFonts.h"
#include "app/ThemePalette.h"
#include "catalogue/PluginCatalogue.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Command-line helper modes are dispatched here, before any QApplication or
    // window exists: helpers run without a display.

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("kelpworks"));
    QApplication::setApplicationName(QStringLiteral("Tidewhelk"));
    // Hosted plug-ins load only when the checked registry vouches for them.
    installHostedPluginCheck();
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
