/*
 * Finds the nearest existing ancestor of a path, then creates the missing folders from there
 * downwards. The walk up collects them deepest first, so the second loop runs in reverse. The
 * first folder that cannot be made ends the work, and those made before it stay.
 */
#include "core/FolderMaker.h"

#include "core/ProcessUmask.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace FolderMaker {

std::optional<Failure> makePath(const QString& path)
{
    // From the folder itself up to the nearest one there is, then made downwards.
    QByteArray current = QFile::encodeName(path);
    if (current.isEmpty())
        return Failure { path, ENOENT };
    while (current.size() > 1 && current.endsWith('/'))
        current.chop(1);
    std::vector<QByteArray> missing;
    struct stat status {};
    // With /a there but not /a/b, the path /a/b/c collects /a/b/c and then /a/b. A stat error of
    // another kind also counts as missing, which leaves mkdir to report the cause.
    while (!current.isEmpty() && ::stat(current.constData(), &status) != 0) {
        missing.push_back(current);
        const qsizetype slash = current.lastIndexOf('/');
        if (slash <= 0)
            break;
        current = current.left(slash);
        while (current.size() > 1 && current.endsWith('/'))
            current.chop(1);
    }
    const auto failure = [](const QByteArray& folder, int error) {
        return Failure { QFile::decodeName(folder.mid(folder.lastIndexOf('/') + 1)), error };
    };
    if (missing.empty()) {
        if (S_ISDIR(status.st_mode))
            return std::nullopt;
        return failure(current, EEXIST);
    }
    const mode_t mode = ProcessUmask::newFolderMode();
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        // mkdir takes the current umask off the mode; chmod does not, so it puts back the bits
        // lost.
        if (::mkdir(folder->constData(), mode) == 0) {
            ::chmod(folder->constData(), mode);
            continue;
        }
        const int error = errno;
        // Made meanwhile by another export is as good.
        if (error == EEXIST && ::stat(folder->constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return failure(*folder, error);
    }
    return std::nullopt;
}

} // namespace FolderMaker
