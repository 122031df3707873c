#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Makes a folder with every missing parent, each new folder given 0777 less
// the umask the process started with (ProcessUmask), set explicitly, so that
// a mask some library left behind cannot make them private. A folder that is
// there already is left as it is. Any thread.
namespace FolderMaker {

struct Failure {
    QString folderName; // the last part of the folder that could not be made
    int error = 0; // errno of the attempt
};

// Nothing when the folder is there afterwards, made now or earlier.
std::optional<Failure> makePath(const QString& path);

} // namespace FolderMaker
