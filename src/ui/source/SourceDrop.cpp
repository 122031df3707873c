/*
 * Turns a drop's payload into either one dragged render or a list of local audio files, the render
 * taking precedence. The overload on mime data only gathers the inputs, the URLs and the dragged
 * render IDs, and leaves the choice to the overload on plain values. isAcceptable is the looser
 * check for a hovering drag, so a drag it accepts can still yield an empty result.
 */
#include "ui/source/SourceDrop.h"

#include "app/export/InternalDrag.h"
#include "engine/AudioFileImport.h"

#include <QFileInfo>
#include <QMimeData>

bool SourceDrop::isLocalAudioFile(const QUrl& url)
{
    return url.isLocalFile() && supportedAudioExtensions().contains(QFileInfo(url.toLocalFile()).suffix().toLower());
}

SourceDrop SourceDrop::decide(
    const QObject* dragSource, const std::vector<QUuid>& draggedRenderIDs, const QList<QUrl>& urls, bool firstOnly)
{
    // Only the application itself sets the dragged renders, and only a drag of
    // ours has a source: another client offering our internal type is a file drop.
    if (dragSource && !draggedRenderIDs.empty())
        return { draggedRenderIDs.front(), {} };
    SourceDrop drop;
    for (const QUrl& url : urls) {
        if (isLocalAudioFile(url))
            drop.files.push_back(url);
        // Stops after the first URL even if it was not audio: notes.txt followed by kick.wav gives
        // no files.
        if (firstOnly)
            break;
    }
    return drop;
}

SourceDrop SourceDrop::decide(const QMimeData& data, const QObject* dragSource, bool firstOnly)
{
    QList<QUrl> urls = data.urls();
    if (urls.isEmpty()) {
        if (const std::optional<QString> path = InternalDrag::droppedFilePath(data, dragSource))
            urls.push_back(QUrl::fromLocalFile(*path));
    }
    return decide(dragSource, InternalDrag::draggedRenderIDs(), urls, firstOnly);
}

bool SourceDrop::isAcceptable(const QMimeData* data, const QObject* dragSource)
{
    if (!data)
        return false;
    if (dragSource && !InternalDrag::draggedRenderIDs().empty())
        return true;
    return data->hasUrls() || InternalDrag::droppedFilePath(*data, dragSource).has_value();
}
