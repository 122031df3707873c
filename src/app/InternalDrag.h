#pragma once

#include "app/DraggedFile.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class QMimeData;
class QObject;

// The marks of drags that begin inside the application, so that the window's
// own drop targets tell them from files dragged in from elsewhere, and the
// process-wide record of what is being dragged. Main thread only: Qt delivers
// drag and drop events there.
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

// The file of the browser drag under way and the object that started it (the
// source a drop event names). Both are forgotten when that drag ends.
void beginBrowserFileDrag(const QString& path, const QObject* source);
void endBrowserFileDrag();
std::optional<QString> lastInternalFileURL();

// The local file a drop offers: the first local file among its URLs, else
// text naming one local file URL, else the browser file being dragged when
// `dropSource` is the object that started that drag. Remote locations and
// anything that names no local file give nothing.
std::optional<QString> droppedFilePath(const QMimeData& mime, const QObject* dropSource);

} // namespace InternalDrag
