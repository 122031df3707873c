#pragma once

#include "app/export/DraggedFile.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class QMimeData;
class QObject;

// The marks of drags that begin inside the application, so that the window's
// own drop targets tell them from files dragged in from elsewhere, and the
// process-wide record of what is being dragged. Main thread only (Qt delivers
// drag and drop events there), but for lastInternalFileURL.
namespace InternalDrag {

// The MIME type every drag of the application carries.
inline const QString mimeType = QStringLiteral("application/x-com.kelpworks.tidewhelk.internal-drag");

// A render's identifier as the internal type carries it: 36 upper-case
// characters in groups 8-4-4-4-12, UTF-8, no braces, no terminator.
QByteArray renderIDPayload(const QUuid& id);

// The drag of renders: the files as text/uri-list in drag order and the
// internal type holding their identifiers' payloads, one per line.
QMimeData* renderMimeData(const std::vector<DraggedFile>& files);

// The renders the application is dragging out of the columns, in drag order;
// empty while no such drag runs.
const std::vector<QUuid>& draggedRenderIDs();
void setDraggedRenderIDs(std::vector<QUuid> ids);

// The drag of one browser file: its URL, and the internal type with no data,
// which marks the drag as ours. On X11 other clients see that type too; it
// carries nothing, so they learn only that the drag is ours.
QMimeData* browserFileMimeData(const QString& path);

// The file of the browser drag under way and the object that started it (the
// source a drop event names). Both are forgotten when that drag ends, so a
// later drop without a file never takes a file dragged long ago.
void beginBrowserFileDrag(const QString& path, const QObject* source);
void endBrowserFileDrag();
// The file of the browser drag under way; safe to read from any thread.
std::optional<QString> lastInternalFileURL();

// The local file a drop offers: the first local file among its URLs, else
// text naming one local file URL, else the browser file being dragged when
// `dropSource` is the object that started that drag. Remote locations and
// anything that names no local file give nothing.
std::optional<QString> droppedFilePath(const QMimeData& mime, const QObject* dropSource);

} // namespace InternalDrag
