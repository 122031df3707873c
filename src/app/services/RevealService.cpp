/*
 * Shows files and folders through one process-wide service pointer, so the free functions do
 * nothing until install() has been called. The system service asks the file manager over D-Bus
 * without waiting, and turns to opening a folder when the bus is not connected or the call comes
 * back as an error. That fallback and the output folder request share the same upward search for a
 * folder that exists.
 */
#include "app/services/RevealService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

RevealService*& installedService()
{
    // Returned by reference, so install() assigns through the same variable that installed()
    // reads.
    static RevealService* service = nullptr;
    return service;
}

} // namespace

RevealService* RevealService::installed()
{
    return installedService();
}

void RevealService::install(RevealService* service)
{
    installedService() = service;
}

std::optional<QString> nearestExistingFolder(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    QString current = QDir::cleanPath(path);
    while (!QFileInfo(current).isDir()) {
        // With only /a existing, /a/b/c.wav steps to /a/b, then to /a, which is returned.
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            return std::nullopt; // the root, and not a folder
        current = parent;
    }
    return current;
}

void showFileInFileManager(const QString& path)
{
    if (RevealService* service = RevealService::installed())
        service->showFile(path);
}

void showOutputFolderInFileManager(const QString& folder)
{
    RevealService* service = RevealService::installed();
    if (service == nullptr)
        return;
    if (const std::optional<QString> existing = nearestExistingFolder(folder))
        service->openFolder(*existing);
}

SystemRevealService::SystemRevealService(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
}

void SystemRevealService::showFile(const QString& path)
{
    if (!bus_.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // Made absolute because the file manager is another process with its own working directory.
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    call << QStringList { uri } << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The answer arrives after showFile() has returned, so the path is captured by value. With
    // this object as context, the handler is not called once the object is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            openFolderOf(path);
    });
}

void SystemRevealService::openFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SystemRevealService::openFolderOf(const QString& path)
{
    // absolutePath() leaves out the last component, so the search starts at the folder holding the
    // file.
    if (const std::optional<QString> folder = nearestExistingFolder(QFileInfo(path).absolutePath()))
        openFolder(*folder);
}
