// MainState: writing renders for a drag out of the window, and deciding at
// the drag's end which files stay and which renders count as exported.

#include "app/main/MainState.h"

#include "core/AppSettings.h"
#include "engine/AudioFileExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so the line shows even when stdout is buffered, as it is when redirected to
    // a file.
    std::fflush(stdout);
}

// The folders from the outermost missing one down to `folder`, outer first;
// empty when `folder` exists.
std::vector<QString> missingFolders(const QString& folder)
{
    std::vector<QString> missing;
    QString current = QDir::cleanPath(folder);
    // Climbs until a folder exists. With only /out present, /out/a/b yields /out/a/b and then
    // /out/a, which the reversal turns into creation order.
    while (!QFileInfo::exists(current)) {
        missing.push_back(current);
        const QString parent = QFileInfo(current).path();
        // A root is its own parent, so a path with no existing ancestor ends here instead of
        // looping forever.
        if (parent == current)
            break;
        current = parent;
    }
    std::reverse(missing.begin(), missing.end());
    return missing;
}

// The path with every link resolved, as far as it exists.
QString resolvedPath(const QString& path)
{
    // Qt gives an empty canonical path for a file that does not exist, so only the nearest
    // existing ancestor is resolved and the rest is appended unchanged. Where /tmp links to
    // /private/tmp, a missing /tmp/x/new.wav becomes /private/tmp/x/new.wav.
    const QString cleaned = QDir::cleanPath(path);
    QString existing = cleaned;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return cleaned;
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return cleaned;
    return QDir::cleanPath(canonical + cleaned.mid(existing.size()));
}

bool isAtOrBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // The closing slash keeps siblings apart: /tmp/ab starts with /tmp/a but is not below it.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(base);
}

} // namespace

bool MainState::isTemporaryPlace(const QString& path)
{
    const QString resolved = resolvedPath(path);
    if (resolved.contains(QStringLiteral("/Caches/")))
        return true;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The temporary folder is compared both resolved and as given. A missing cache location
    // becomes an empty string, which isAtOrBelow never matches.
    for (const QString& folder : { resolvedPath(QDir::tempPath()), QDir::cleanPath(QDir::tempPath()),
             cache.isEmpty() ? QString() : resolvedPath(cache), QStringLiteral("/private/var/folders"),
             QStringLiteral("/var/folders") }) {
        if (isAtOrBelow(resolved, folder))
            return true;
    }
    return false;
}

std::optional<DraggedFile> MainState::fileForDrag(const SoundItem& render)
{
    // An earlier export that is still on disk is dragged as it is. It is marked not new, so no
    // clean-up after the drag deletes it.
    if (render.exportedURL && QFileInfo(*render.exportedURL).isFile())
        return DraggedFile { render.id, *render.exportedURL, false, {} };

    const QString folder = exportFolder();
    const bool subfolders = AppSettings::exportSubfolders();
    const QString renderFolder
        = subfolders ? QDir(folder).filePath(QStringLiteral("generation %1").arg(render.generation)) : folder;
    // Taken before the write, because folders made by it would no longer count as missing and
    // could not be removed afterwards.
    std::vector<QString> created = missingFolders(renderFolder);
    try {
        const QString written
            = exportRender(render, folder, AppSettings::exportFormat(), AppSettings::exportBitDepth(), subfolders);
        return DraggedFile { render.id, written, true, std::move(created) };
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Could not write ") + render.title() + QStringLiteral(" for dragging: ")
            + QString::fromUtf8(error.what()));
        // Whatever the failed write left of the folders it began.
        removeDragFile(DraggedFile { render.id, QString(), true, std::move(created) });
        return std::nullopt;
    }
}

void MainState::finishFilePromise(const DraggedFile& file, const QString& destination)
{
    // A temporary destination does not count as an export. The render stays unpromised, so
    // finishDrag still decides about its file.
    if (isTemporaryPlace(destination))
        return;
    // Recording the identifier makes finishDrag skip this render, which is why a file written for
    // the drag has to be removed here.
    std::set<QUuid> promised = promisedIDs_;
    promised.insert(file.id);
    setPromisedIDs(std::move(promised));
    renderColumns_->markExported({ file.id }, { { file.id, destination } });
    if (file.isNew)
        removeDragFile(file);
}

void MainState::finishDrag(const std::vector<DraggedFile>& files, bool accepted)
{
    // Read before the flag is reset on the next line for the following drag.
    const bool landedOutside = accepted && !droppedInternally_;
    setDroppedInternally(false);
    std::vector<DraggedFile> remaining;
    for (const DraggedFile& file : files) {
        if (!promisedIDs_.contains(file.id))
            remaining.push_back(file);
    }
    setPromisedIDs({});
    if (landedOutside) {
        std::set<QUuid> ids;
        std::map<QUuid, QString> urls;
        for (const DraggedFile& file : remaining) {
            ids.insert(file.id);
            urls.emplace(file.id, file.url); // the first file of an identifier counts
        }
        renderColumns_->markExported(ids, urls);
        return;
    }
    // Refused or dropped inside the window: files written for this drag go, while earlier exports
    // stay.
    for (const DraggedFile& file : remaining) {
        if (file.isNew)
            removeDragFile(file);
    }
}

void MainState::removeDragFile(const DraggedFile& file)
{
    if (!file.url.isEmpty())
        QFile::remove(file.url);
    // rmdir removes only an empty folder, so one holding anything else stays.
    for (auto folder = file.createdFolders.rbegin(); folder != file.createdFolders.rend(); ++folder)
        QDir().rmdir(*folder);
}
