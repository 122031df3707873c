#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// The title of every menu item that shows a file or folder in the desktop's
// file manager.
inline const QString showInFileManagerTitle = QStringLiteral("Show in File Manager");

// Shows files and folders in the desktop's file manager on behalf of code
// that should not reach the desktop itself. The application installs the
// system one; tests install a recorder. Main thread only.
class RevealService {
public:
    virtual ~RevealService() = default;

    // A file manager window with that one file selected. The file need not
    // exist.
    virtual void showFile(const QString& path) = 0;
    // The folder in the file manager.
    virtual void openFolder(const QString& path) = 0;

    // The installed service, or none.
    static RevealService* installed();
    // Installs `service` (none removes it); the caller keeps it alive while it
    // is installed.
    static void install(RevealService* service);
};

// The nearest existing folder at or above `path`: the walk goes up while the
// path is not a directory, so a file in the way is passed over, never opened,
// and the root stops it. None for a path that is not absolute.
std::optional<QString> nearestExistingFolder(const QString& path);

// Through the installed service; nothing without one.
void showFileInFileManager(const QString& path);
// Opens the output folder, or, when it has not been made yet, its nearest
// existing parent.
void showOutputFolderInFileManager(const QString& folder);

// The desktop's file manager: a file is shown selected through the
// org.freedesktop.FileManager1 interface on the session bus; when no file
// manager answers there, its nearest existing folder is opened instead.
// Folders open through QDesktopServices. No shell or command line is
// involved.
class SystemRevealService final : public QObject, public RevealService {
    Q_OBJECT
public:
    explicit SystemRevealService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Returns at once; the fallback, when needed, follows the bus's answer.
    void showFile(const QString& path) override;
    // Anything but an existing folder is passed over, so a file is never
    // opened with its default application.
    void openFolder(const QString& path) override;

private:
    void openFolderOf(const QString& path);

    QDBusConnection bus_;
};
