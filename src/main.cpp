#include "ui/main/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Command-line helper modes are dispatched here, before any QApplication or
    // window exists: helpers run without a display.

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("kelpworks"));
    QApplication::setApplicationName(QStringLiteral("Tidewhelk"));

    MainWindow window;
    window.show();
    return QApplication::exec();
}
