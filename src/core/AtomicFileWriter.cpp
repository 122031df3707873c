#include "core/AtomicFileWriter.h"

#include "core/ProcessUmask.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int maxLinkHops = 40;

// The hidden files of one target share a tag of fixed length, so that the
// stale ones of this file are found and never another file's.
QByteArray savingTag(const QByteArray& fileName)
{
    return "tw-save-" + QCryptographicHash::hash(fileName, QCryptographicHash::Sha1).toHex().left(16);
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(QString path)
    : path_(std::move(path))
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    cancel();
}

bool AtomicFileWriter::fail(int error)
{
    if (!failed_)
        errorString_ = QString::fromLocal8Bit(std::strerror(error));
    failed_ = true;
    return false;
}

QByteArray AtomicFileWriter::finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        QByteArray target(static_cast<qsizetype>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0 || length >= target.size())
            return current;
        target.truncate(length);
        // A relative target is relative to the link's folder; ".." in it is
        // left to the system, which knows where the folder really is.
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    return current;
}

bool AtomicFileWriter::open()
{
    cancel();
    failed_ = false;
    size_ = 0;
    errorString_.clear();

    target_ = finalTarget(QFile::encodeName(path_));
    mode_t mode = ProcessUmask::newFileMode();
    struct stat existing {};
    if (::stat(target_.constData(), &existing) == 0) {
        if (S_ISREG(existing.st_mode)) {
            // A file the user made read-only stays as it is.
            if (::faccessat(AT_FDCWD, target_.constData(), W_OK, AT_EACCESS) != 0)
                return fail(errno);
            mode = existing.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    const QByteArray folder = folderOf(target_);
    const QByteArray fileName = fileNameOf(target_);
    // What earlier versions left when they were killed mid-save.
    TemporaryFile::removeStale(folder, '.' + fileName + ".saving-");
    if (const int error = file_.open(folder, savingTag(fileName), mode))
        return fail(error);
    opened_ = true;
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes)
{
    if (failed_ || !opened_)
        return false;
    const int descriptor = file_.descriptor();
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (written == 0)
            return fail(ENOSPC);
        data += written;
        left -= static_cast<size_t>(written);
        size_ += written;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (!opened_) {
        if (!failed_)
            fail(EBADF);
        return false;
    }
    opened_ = false;
    // Some file systems report a full disk only when the data is flushed.
    if (!failed_ && ::fsync(file_.descriptor()) != 0)
        fail(errno);
    if (!failed_) {
        if (const int error = file_.replace(target_))
            fail(error);
    }
    // Once the data is synced, closing has nothing left to report.
    file_.close();
    return !failed_;
}

void AtomicFileWriter::cancel()
{
    opened_ = false;
    file_.close();
}

bool AtomicFileWriter::writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFileWriter writer(path);
    const bool written = writer.open() && writer.write(bytes) && writer.commit();
    if (!written && error)
        *error = writer.errorString();
    return written;
}
