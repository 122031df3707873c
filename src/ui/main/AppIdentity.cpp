/*
 * Builds the icon from one PNG resource per size, and gives the application object its names,
 * version, icon and desktop file name, so that windows and the desktop can pick them up.
 */
#include "ui/main/AppIdentity.h"

#include "app/services/AppVersion.h"

#include <QApplication>

namespace AppIdentity {

QIcon icon()
{
    QIcon icon;
    for (const int side : { 16, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/tidewhelk-%1.png").arg(side), QSize(side, side));
    return icon;
}

void apply()
{
    QApplication::setOrganizationName(QStringLiteral("kelpworks"));
    QApplication::setApplicationName(QStringLiteral("Tidewhelk"));
    QApplication::setApplicationVersion(appShortVersion());
    QApplication::setWindowIcon(icon());
    QGuiApplication::setDesktopFileName(desktopEntry);
}

} // namespace AppIdentity
