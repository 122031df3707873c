#include "core/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool AtomicFileWriter::open()
{
    cancel();
    failed_ = false;
    size_ = 0;
    errorString_.clear();

    // A file that is there keeps its permissions; a new one gets the usual
    // ones for a document (0666 less the umask).
    mode_t mode = 0666;
    struct stat existing {};
    const QByteArray target = QFile::encodeName(path_);
    if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;

    const QFileInfo info(path_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".saving-") + QString::number(QRandomGenerator::global()->generate(), 36);
        const int descriptor = ::open(QFile::encodeName(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor >= 0) {
            // The umask narrows the mode at creation; an existing file's own mode is restored.
            if (mode != 0666)
                ::fchmod(descriptor, mode);
            descriptor_ = descriptor;
            temporaryPath_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool AtomicFileWriter::write(std::string_view bytes)
{
    if (failed_ || descriptor_ < 0)
        return false;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, data, left);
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
    if (descriptor_ < 0) {
        if (!failed_)
            fail(EBADF);
        return false;
    }
    // Some file systems report a full disk only when the data is flushed.
    if (!failed_ && ::fsync(descriptor_) != 0)
        fail(errno);
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0 && !failed_)
        fail(errno);
    if (!failed_ && ::rename(QFile::encodeName(temporaryPath_).constData(), QFile::encodeName(path_).constData()) != 0)
        fail(errno);
    if (failed_) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
        temporaryPath_.clear();
        return false;
    }
    temporaryPath_.clear();
    return true;
}

void AtomicFileWriter::cancel()
{
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1));
    if (!temporaryPath_.isEmpty()) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
        temporaryPath_.clear();
    }
}

bool AtomicFileWriter::writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFileWriter writer(path);
    const bool written = writer.open() && writer.write(bytes) && writer.commit();
    if (!written && error)
        *error = writer.errorString();
    return written;
}
