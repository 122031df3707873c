/*
 * Writes renders to audio files, for exports and for drags out of the window, and tells the
 * columns where each file went. Exports pass through startExport, which fixes the folder and
 * launches runExport; that writes on the shared render pool and then records the results and
 * failures. A drag starts with filesForDrag, may report single files through finishFilePromise,
 * and must end with finishDrag, which resets the drag's state. The cached exportFolder_ is
 * refreshed by followExportFolder whenever the source name, the output folder or a related flag
 * changes.
 */
#include "app/export/RenderExport.h"

#include "app/columns/RenderColumns.h"
#include "app/commands/CommandRegistry.h"
#include "app/services/FailureNotices.h"
#include "app/services/FileDialogs.h"
#include "app/services/Guarded.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "core/RenderThreadPool.h"
#include "core/SetIfChanged.h"
#include "engine/AudioFileExport.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>

namespace {

const std::string exportWithSourceNameKey = "exportWithSourceName";

// What one run wrote: the renders and the file of each, and the line of each
// render that could not be written.
struct ExportOutcome {
    // Holds just the renders that were written; a failed one appears in failureLines alone.
    std::set<QUuid> ids;
    std::map<QUuid, QString> urls;
    std::vector<std::string> failureLines;
};

// Called on a render thread. The preferences are read for each file, so a
// change during a run holds from the next file on.
ExportOutcome writeRenders(const std::vector<SoundItem>& renders, const QString& folder, bool manual)
{
    RenderThreadPool::enterRenderThread();
    ExportOutcome outcome;
    for (const SoundItem& render : renders) {
        // Caught for each render, so one that fails does not stop those after it.
        try {
            // The right side of the assignment is evaluated first, so a throw leaves no empty
            // entry in urls.
            outcome.urls[render.id] = exportRender(render, folder, AppSettings::exportFormat(),
                AppSettings::exportBitDepth(), AppSettings::exportSubfolders());
            outcome.ids.insert(render.id);
        } catch (const std::exception& error) {
            const std::string line = std::string(manual ? "Failed to export " : "Auto export failed for ")
                + render.title().toStdString() + ": " + error.what();
            // Written at once, so the lines of runs in parallel never mix.
            std::cout << line + "\n" << std::flush;
            outcome.failureLines.push_back(line);
        }
    }
    return outcome;
}

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The folders from the outermost missing one down to `folder`, outer first;
// empty when `folder` exists.
std::vector<QString> missingFolders(const QString& folder)
{
    std::vector<QString> missing;
    QString current = QDir::cleanPath(folder);
    // With only /a existing, /a/b/c collects /a/b/c and then /a/b, which the reversal below puts
    // outer first. A path that is its own parent, such as the root, ends the walk.
    while (!QFileInfo::exists(current)) {
        missing.push_back(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    std::reverse(missing.begin(), missing.end());
    return missing;
}

// The path with every link resolved, as far as it exists.
QString resolvedAsFarAsExists(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    QString existing = cleaned;
    // A file about to be written may not exist yet, and canonicalFilePath gives an empty string
    // for a missing path, so the nearest existing ancestor is resolved instead.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return cleaned;
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return cleaned;
    // If /link points to /data and /link/new is missing, /link/new/a.wav has the existing part
    // /link, and the result is /data/new/a.wav.
    return QDir::cleanPath(canonical + cleaned.mid(existing.size()));
}

bool isAtOrBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // The closing slash keeps /tmp from matching /tmpfiles/a.wav; the root already ends in one and
    // must not get a second.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(base);
}

} // namespace

// The columns and the notices are held by reference and must outlive this object.
RenderExport::RenderExport(RenderColumns& renderColumns, FailureNotices& failureNotices,
    std::optional<QString> desktopFolder, QObject* parent)
    : QObject(parent)
    , renderColumns_(renderColumns)
    , failureNotices_(failureNotices)
    , desktopFolder_(std::move(desktopFolder))
{
    // An empty path counts as no desktop folder, so that value_or falls back to the temporary
    // folder here and in sourceOutputFolder.
    if (desktopFolder_ && desktopFolder_->isEmpty())
        desktopFolder_.reset();
    outputFolderURL_ = desktopFolder_.value_or(QDir::tempPath());
    // The cached values are filled before the connection below, so that the first preference
    // change is compared with real ones.
    exportWithSourceName_ = exportWithSourceName();
    exportFolder_ = exportFolder();
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, &RenderExport::preferenceDidChange);
}

void RenderExport::setSourceName(std::optional<QString> name)
{
    // The name has no signal of its own here; its effect shows through exportFolderChanged, and
    // only when the resulting folder differs.
    if (setIfChanged(sourceName_, std::move(name)))
        followExportFolder();
}

void RenderExport::setOutputFolderURL(QString folder)
{
    if (!setIfChanged(outputFolderURL_, std::move(folder)))
        return;
    emit outputFolderURLChanged();
    followExportFolder();
}

void RenderExport::setHasCustomOutputFolder(bool custom)
{
    if (!setIfChanged(hasCustomOutputFolder_, custom))
        return;
    emit hasCustomOutputFolderChanged();
    followExportFolder();
}

bool RenderExport::exportWithSourceName() const
{
    // A preference that has never been stored counts as on.
    return AppSettings::readBool(exportWithSourceNameKey).value_or(true);
}

void RenderExport::setExportWithSourceName(bool on)
{
    // The store announces the change, which preferenceDidChange passes on.
    if (on != exportWithSourceName())
        PreferenceStore::shared().setValue(exportWithSourceNameKey, on);
}

void RenderExport::setIsExporting(bool exporting)
{
    if (setIfChanged(isExporting_, exporting))
        emit isExportingChanged();
}

void RenderExport::setPromisedIDs(std::set<QUuid> ids)
{
    if (setIfChanged(promisedIDs_, std::move(ids)))
        emit promisedIDsChanged();
}

void RenderExport::setDroppedInternally(bool dropped)
{
    if (setIfChanged(droppedInternally_, dropped))
        emit droppedInternallyChanged();
}

void RenderExport::preferenceDidChange(const QString& key)
{
    // The cached flag is compared with a fresh read, so other keys and rewrites of the same value
    // emit nothing.
    if (key.toStdString() == exportWithSourceNameKey && setIfChanged(exportWithSourceName_, exportWithSourceName())) {
        emit exportWithSourceNameChanged();
        followExportFolder();
    }
}

void RenderExport::followExportFolder()
{
    // Callers need not work out whether their change matters: a new source name without a custom
    // output folder, for example, leaves the path as it was and emits nothing.
    if (setIfChanged(exportFolder_, exportFolder()))
        emit exportFolderChanged();
}

// ---- Output folder

QString RenderExport::withoutPathExtension(const QString& name)
{
    const qsizetype componentStart = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot inside the last component, neither first nor last in it, starts an extension:
    // kick.wav becomes kick and a.tar.gz becomes a.tar, while .hidden, take. and a.b/kick stay
    // whole. A name without a dot gives -1 and is returned unchanged.
    if (dot <= componentStart || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

QString RenderExport::sourceOutputFolder(const QString& sourceName) const
{
    const QString base = desktopFolder_.value_or(QDir::tempPath());
    return QDir(base).filePath(QStringLiteral("Tidewhelk - ") + exportSafeName(withoutPathExtension(sourceName)));
}

void RenderExport::followSource(const QString& sourceName)
{
    // A folder the user chose is never replaced when the source changes.
    if (!hasCustomOutputFolder_)
        setOutputFolderURL(sourceOutputFolder(sourceName));
}

QString RenderExport::exportFolder() const
{
    // The source's own folder is added only below a custom output folder, since the default one
    // set by followSource already carries the source's name. When exportFolderName gives nothing,
    // the files go straight into the output folder.
    if (hasCustomOutputFolder_ && exportWithSourceName() && sourceName_) {
        if (const std::optional<QString> folder = exportFolderName(*sourceName_))
            return QDir(outputFolderURL_).filePath(*folder);
    }
    return outputFolderURL_;
}

// ---- Exports

void RenderExport::exportSounds(std::vector<SoundItem> renders)
{
    startExport(std::move(renders), true);
}

void RenderExport::exportSelected()
{
    exportSounds(renderColumns_.selectedRenders());
}

void RenderExport::exportColumn()
{
    if (std::optional<std::vector<SoundItem>> column = renderColumns_.selectedColumnRenders())
        exportSounds(std::move(*column));
}

void RenderExport::exportAll()
{
    std::vector<SoundItem> renders;
    for (const std::vector<SoundItem>& column : renderColumns_.columns())
        renders.insert(renders.end(), column.begin(), column.end());
    exportSounds(std::move(renders));
}

void RenderExport::autoExportGeneration(std::vector<SoundItem> renders)
{
    startExport(std::move(renders), false);
}

void RenderExport::startExport(std::vector<SoundItem> renders, bool manual)
{
    // Returning before the counter is raised matters, because no run would follow to lower it
    // again.
    if (renders.empty())
        return;
    if (manual) {
        // A count rather than a flag, since manual runs may overlap: with two running, the first
        // to end leaves 1 and isExporting stays true until the second ends. Automatic runs never
        // touch it.
        ++runningManualExports_;
        setIsExporting(true);
    }
    // The folder of this moment: moving the output folder later does not move the run.
    startDetached(runExport(QPointer<RenderExport>(this), std::move(renders), exportFolder(), manual),
        QStringLiteral("exporting the renders"), &failureNotices_);
}

QCoro::Task<> RenderExport::runExport(QPointer<RenderExport> self, std::vector<SoundItem> renders, QString folder, bool manual)
{
    // An automatic run yields to the renders of the next generation.
    QFuture<ExportOutcome> writing = QtConcurrent::task(&writeRenders)
                                         .withArguments(std::move(renders), std::move(folder), manual)
                                         .onThreadPool(RenderThreadPool::shared())
                                         .withPriority(manual ? 0 : -1)
                                         .spawn();
    const ExportOutcome outcome = co_await writing;
    // The object may have been destroyed while the files were being written; they stay on disk,
    // but nothing is left to record them in.
    if (!self)
        co_return;
    // A render deleted meanwhile is simply not found.
    self->renderColumns_.markExported(outcome.ids, outcome.urls);
    if (manual) {
        --self->runningManualExports_;
        self->setIsExporting(self->runningManualExports_ > 0);
    }
    // During a run the lines wait for its end, so that its exports say it once.
    self->failureNotices_.add(FailureNotices::exportHeading(), outcome.failureLines);
}

void RenderExport::chooseOutputFolder()
{
    const std::optional<QString> folder = chooseFolder(QStringLiteral("Output Folder"), outputFolderURL_);
    if (!folder)
        return;
    // The folder goes first: raising the flag before it would for a moment announce an export
    // folder below the old output folder.
    setOutputFolderURL(*folder);
    setHasCustomOutputFolder(true);
}

// ---- Drags out

bool RenderExport::isTemporaryPlace(const QString& path)
{
    const QString resolved = resolvedAsFarAsExists(path);
    // A folder named Caches anywhere above the file is enough, as in ~/Library/Caches/x/a.wav.
    if (resolved.contains(QStringLiteral("/Caches/")))
        return true;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // On macOS /var is a link to /private/var, so both spellings are listed. An empty cache
    // location matches nothing in isAtOrBelow.
    for (const QString& folder : { resolvedAsFarAsExists(QDir::tempPath()), QDir::cleanPath(QDir::tempPath()),
             cache.isEmpty() ? QString() : resolvedAsFarAsExists(cache), QStringLiteral("/private/var/folders"),
             QStringLiteral("/var/folders") }) {
        if (isAtOrBelow(resolved, folder))
            return true;
    }
    return false;
}

// A render that could not be written is left out, so the result may be shorter than the input and
// must be matched by identifier, not by position.
std::vector<DraggedFile> RenderExport::filesForDrag(const std::vector<SoundItem>& renders)
{
    std::vector<DraggedFile> files;
    for (const SoundItem& render : renders) {
        if (std::optional<DraggedFile> file = fileForDrag(render))
            files.push_back(std::move(*file));
    }
    return files;
}

std::optional<DraggedFile> RenderExport::fileForDrag(const SoundItem& render)
{
    // An earlier export still on disk is offered as it is. With isNew false, neither
    // finishFilePromise nor finishDrag deletes it.
    if (render.exportedURL && QFileInfo(*render.exportedURL).isFile())
        return DraggedFile { render.id, *render.exportedURL, false, {} };

    const QString folder = exportFolder();
    const bool subfolders = AppSettings::exportSubfolders();
    const QString renderFolder
        = subfolders ? QDir(folder).filePath(QStringLiteral("generation %1").arg(render.generation)) : folder;
    // Must be taken before the write: afterwards the folders exist and removeDragFile could not
    // tell which ones the drag created.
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

void RenderExport::finishFilePromise(const DraggedFile& file, const QString& destination)
{
    // A copy in a temporary place does not count as an export, so the file stays unpromised and
    // finishDrag decides what becomes of it.
    if (isTemporaryPlace(destination))
        return;
    // Changed in a copy and handed to the setter, which compares it with the stored set to decide
    // whether to emit.
    std::set<QUuid> promised = promisedIDs_;
    promised.insert(file.id);
    setPromisedIDs(std::move(promised));
    // The columns get the destination rather than the file offered, because a newly written one is
    // deleted next.
    renderColumns_.markExported({ file.id }, { { file.id, destination } });
    if (file.isNew)
        removeDragFile(file);
}

void RenderExport::finishDrag(const std::vector<DraggedFile>& files, bool accepted)
{
    // Read before the reset on the next line, which readies the flag for the next drag.
    const bool landedOutside = accepted && !droppedInternally_;
    setDroppedInternally(false);
    std::vector<DraggedFile> remaining;
    for (const DraggedFile& file : files) {
        // Files delivered through finishFilePromise are already marked and, if new, removed;
        // handling them again would point the columns at a deleted file.
        if (!promisedIDs_.contains(file.id))
            remaining.push_back(file);
    }
    setPromisedIDs({});
    // The drop target was given these paths, so the files are kept and recorded as exports.
    if (landedOutside) {
        std::set<QUuid> ids;
        std::map<QUuid, QString> urls;
        for (const DraggedFile& file : remaining) {
            ids.insert(file.id);
            urls.emplace(file.id, file.url); // the first file of an identifier counts
        }
        renderColumns_.markExported(ids, urls);
        return;
    }
    // The drag was refused or ended inside the window, so files written just for it go, while
    // earlier exports stay.
    for (const DraggedFile& file : remaining) {
        if (file.isNew)
            removeDragFile(file);
    }
}

// Folders are removed innermost first, the reverse of their stored order, because an outer one is
// not empty until the inner one has gone: of /out and /out/generation 3, the latter goes first.
// After a failed write the path is empty and only the folders are tried.
void RenderExport::removeDragFile(const DraggedFile& file)
{
    if (!file.url.isEmpty())
        QFile::remove(file.url);
    // rmdir removes only an empty folder, so one holding anything else stays.
    for (auto folder = file.createdFolders.rbegin(); folder != file.createdFolders.rend(); ++folder)
        QDir().rmdir(*folder);
}

void RenderExport::registerCommands(CommandRegistry& commands)
{
    // Each command gets its action and a test of whether it may be chosen now. All three tests
    // refuse while a manual export runs; an automatic one does not block them.
    commands.add(CommandID::exportSelected, guardedBy(*this, &RenderExport::exportSelected),
        guardedBy(*this, [](RenderExport& live) {
            // Counted without copying renders: this is read on every change of the columns.
            const std::set<QUuid>& selected = live.renderColumns_.selectedSoundIDs();
            const RenderColumns::Columns& columns = live.renderColumns_.columns();
            const bool anySelected = std::any_of(columns.begin(), columns.end(), [&selected](const std::vector<SoundItem>& column) {
                return std::any_of(column.begin(), column.end(),
                    [&selected](const SoundItem& render) { return selected.contains(render.id); });
            });
            return anySelected && !live.isExporting();
        }));
    commands.add(CommandID::exportColumn, guardedBy(*this, &RenderExport::exportColumn),
        guardedBy(*this, [](RenderExport& live) {
            const std::optional<QUuid>& anchor = live.renderColumns_.selectedSoundID();
            // The anchor may name a render that is no longer in the columns, so it is looked up as
            // well.
            return anchor && live.renderColumns_.renderWithColumn(*anchor) && !live.isExporting();
        }));
    commands.add(CommandID::exportAll, guardedBy(*this, &RenderExport::exportAll),
        guardedBy(*this, [](RenderExport& live) { return !live.renderColumns_.columns().empty() && !live.isExporting(); }));
}
