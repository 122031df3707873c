#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

class QMimeData;
class QObject;

// What a drop on the source panel's drop targets (the drop zone and the
// sample tab) hands over, decided from what the drop carries. Main thread only.
struct SourceDrop {
    // A render dragged out of our own columns: the first dragged render.
    std::optional<QUuid> render;
    // Otherwise the local files named as WAV or AIFF files (extension compared
    // in lower case), in drop order.
    QList<QUrl> files;

    bool operator==(const SourceDrop&) const = default;

    // `dragSource` is the drop event's source: the object of ours that started
    // the drag, none for a drag from another application. A render drag is
    // known by being ours while renders are dragged; its URLs are not read.
    // Else every local audio file of `urls` counts; with `firstOnly`, only the
    // first URL is looked at. Remote locations are never taken.
    static SourceDrop decide(
        const QObject* dragSource, const std::vector<QUuid>& draggedRenderIDs, const QList<QUrl>& urls, bool firstOnly);

    // The same for a real drop: its URLs, else the one local file its text or
    // our own browser drag names.
    static SourceDrop decide(const QMimeData& data, const QObject* dragSource, bool firstOnly);

    // A drag the targets light up for: one of our render drags, or one that
    // carries locations (remote ones included: the drop then takes nothing).
    static bool isAcceptable(const QMimeData* data, const QObject* dragSource);

    // A local file whose lower-cased extension is an audio file extension.
    static bool isLocalAudioFile(const QUrl& url);
};
