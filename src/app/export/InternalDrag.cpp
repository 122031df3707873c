/*
 * Builds the MIME data for drags that begin in the application and keeps two process-wide records:
 * the render identifiers being dragged, and the browser file with the object that started its
 * drag. The browser record is set when that drag begins, used by droppedFilePath as a last resort
 * and cleared when the drag ends. A mutex guards it, while the render list has none.
 */
#include "app/export/InternalDrag.h"

#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <mutex>

namespace {

struct BrowserDrag {
    QString path;
    // Turns null when the object is destroyed, so a later object at the same address cannot be
    // mistaken for it.
    QPointer<const QObject> source;
};

std::vector<QUuid>& renderIDs()
{
    static std::vector<QUuid> ids;
    return ids;
}

// Written on the main thread; lastInternalFileURL may read it elsewhere.
std::mutex browserDragLock;

std::optional<BrowserDrag>& browserDrag()
{
    static std::optional<BrowserDrag> drag;
    return drag;
}

std::optional<QString> localFile(const QUrl& url)
{
    // isLocalFile looks at the scheme alone, so an empty path has to be refused separately.
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

} // namespace

namespace InternalDrag {

QByteArray renderIDPayload(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
}

QMimeData* renderMimeData(const std::vector<DraggedFile>& files)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    QByteArrayList payloads;
    for (const DraggedFile& file : files) {
        urls.append(QUrl::fromLocalFile(file.url));
        payloads.append(renderIDPayload(file.id));
    }
    mime->setUrls(urls);
    // Two renders give 36 + 1 + 36 = 73 bytes, with no newline at the end.
    mime->setData(mimeType, payloads.join('\n'));
    return mime;
}

const std::vector<QUuid>& draggedRenderIDs()
{
    return renderIDs();
}

void setDraggedRenderIDs(std::vector<QUuid> ids)
{
    renderIDs() = std::move(ids);
}

QMimeData* browserFileMimeData(const QString& path)
{
    auto* mime = new QMimeData;
    mime->setUrls({ QUrl::fromLocalFile(path) });
    mime->setData(mimeType, QByteArray());
    return mime;
}

void beginBrowserFileDrag(const QString& path, const QObject* source)
{
    const std::lock_guard guard(browserDragLock);
    browserDrag() = BrowserDrag { path, source };
}

void endBrowserFileDrag()
{
    const std::lock_guard guard(browserDragLock);
    browserDrag().reset();
}

std::optional<QString> lastInternalFileURL()
{
    const std::lock_guard guard(browserDragLock);
    if (!browserDrag())
        return std::nullopt;
    // The copy is made before the guard releases the lock.
    return browserDrag()->path;
}

std::optional<QString> droppedFilePath(const QMimeData& mime, const QObject* dropSource)
{
    for (const QUrl& url : mime.urls()) {
        if (std::optional<QString> path = localFile(url))
            return path;
    }
    if (mime.hasText()) {
        // A bare path such as /tmp/a.wav has no file scheme and is refused here.
        if (std::optional<QString> path = localFile(QUrl(mime.text().trimmed(), QUrl::StrictMode)))
            return path;
    }
    // Only the drag that set it may use it: a drop from elsewhere must never
    // be taken for the browser's file.
    const std::lock_guard guard(browserDragLock);
    const std::optional<BrowserDrag>& drag = browserDrag();
    // Without the test of dropSource, a drop with no source would match a record whose source has
    // been destroyed, both being null.
    if (drag && dropSource && drag->source == dropSource)
        return drag->path;
    return std::nullopt;
}

} // namespace InternalDrag
