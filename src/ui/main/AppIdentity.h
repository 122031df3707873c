#pragma once

#include <QIcon>
#include <QString>

// What the application is called and how it looks to the desktop: its names,
// version, window icon and launcher entry, set once at start-up.
namespace AppIdentity {

// The launcher entry's name without ".desktop"; the icon is installed under
// the same name (share/icons/hicolor/<size>/apps).
inline const QString desktopEntry = QStringLiteral("com.kelpworks.Tidewhelk");

// The application's icon in every size it is drawn in.
QIcon icon();

// Sets the organisation and application names, the version, the window icon
// of every window and the desktop file name. Needs the QApplication.
void apply();

} // namespace AppIdentity
