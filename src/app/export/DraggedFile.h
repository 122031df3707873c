#pragma once

#include <QString>
#include <QUuid>

#include <vector>

// One render's audio file offered by a drag out of the window.
struct DraggedFile {
    QUuid id; // the render's identifier
    QString url; // the file's path
    bool isNew = false; // written for this drag, not an earlier export
    // Folders that did not exist before the file was written, outer first.
    std::vector<QString> createdFolders;

    bool operator==(const DraggedFile&) const = default;
};
