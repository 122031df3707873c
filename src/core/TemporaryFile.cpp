#include "core/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> unnamedFilesAllowed { true };

// 12 characters from 9 random bytes, safe in a file name.
QByteArray randomNamePart()
{
    unsigned char bytes[9] {};
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
        else if (errno != EINTR)
            break;
    }
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray inFolder(const QByteArray& folder, const QByteArray& name)
{
    return folder + '/' + name;
}

bool sameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    close();
}

void TemporaryFile::setUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed.store(allowed, std::memory_order_relaxed);
}

QByteArray TemporaryFile::hiddenPrefix(const QByteArray& tag)
{
    return '.' + tag + '.';
}

int TemporaryFile::open(const QByteArray& folder, const QByteArray& tag, mode_t mode)
{
    close();
    folder_ = folder;
    tag_ = tag;
    removeStale(folder, hiddenPrefix(tag));
    if (unnamedFilesAllowed.load(std::memory_order_relaxed)) {
        const int error = openUnnamed(folder, mode);
        // Other failures (a missing or read-only folder, a full disk) would
        // fail the hidden file the same way.
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
            return error;
    }
    return openHidden(folder, tag, mode);
}

int TemporaryFile::openUnnamed(const QByteArray& folder, mode_t mode)
{
    const int descriptor = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (descriptor < 0)
        return errno;
    // Linked through /proc, the one way without privileges; without it the
    // file could never be named.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    if (::access(link, F_OK) != 0) {
        ::close(descriptor);
        return EOPNOTSUPP;
    }
    ::fchmod(descriptor, mode);
    ::flock(descriptor, LOCK_EX | LOCK_NB);
    descriptor_ = descriptor;
    unnamed_ = true;
    return 0;
}

int TemporaryFile::openHidden(const QByteArray& folder, const QByteArray& tag, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = inFolder(folder, hiddenPrefix(tag) + randomNamePart());
        const int descriptor
            = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        ::flock(descriptor, LOCK_EX | LOCK_NB);
        // Another process clearing stale files may have removed it before it
        // was locked.
        struct stat opened {};
        struct stat named {};
        if (::fstat(descriptor, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || !sameFile(opened, named)) {
            ::close(descriptor);
            continue;
        }
        ::fchmod(descriptor, mode);
        descriptor_ = descriptor;
        hiddenPath_ = path;
        unnamed_ = false;
        return 0;
    }
    return EEXIST;
}

int TemporaryFile::linkHidden()
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = inFolder(folder_, hiddenPrefix(tag_) + randomNamePart());
        if (::linkat(AT_FDCWD, link, AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0) {
            hiddenPath_ = path;
            unnamed_ = false;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int TemporaryFile::linkAs(const QByteArray& path)
{
    if (descriptor_ < 0)
        return EBADF;
    if (unnamed_) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor_);
        if (::linkat(AT_FDCWD, link, AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) != 0)
            return errno;
        unnamed_ = false;
        return 0;
    }
    if (hiddenPath_.isEmpty())
        return EBADF;
    if (::link(hiddenPath_.constData(), path.constData()) != 0)
        return errno;
    ::unlink(hiddenPath_.constData());
    hiddenPath_.clear();
    return 0;
}

int TemporaryFile::replace(const QByteArray& path)
{
    if (descriptor_ < 0)
        return EBADF;
    // There is no linking over a name: the file gets a hidden name first,
    // which the rename then takes away.
    if (unnamed_) {
        if (const int error = linkHidden())
            return error;
    }
    if (hiddenPath_.isEmpty())
        return EBADF;
    if (::rename(hiddenPath_.constData(), path.constData()) != 0)
        return errno;
    hiddenPath_.clear();
    return 0;
}

int TemporaryFile::close()
{
    int error = 0;
    if (descriptor_ >= 0 && ::close(descriptor_) != 0)
        error = errno;
    descriptor_ = -1;
    unnamed_ = false;
    if (!hiddenPath_.isEmpty()) {
        ::unlink(hiddenPath_.constData());
        hiddenPath_.clear();
    }
    return error;
}

void TemporaryFile::removeStale(const QByteArray& folder, const QByteArray& prefix)
{
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return;
    const int folderDescriptor = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        int descriptor = ::openat(folderDescriptor, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            descriptor = ::openat(folderDescriptor, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // A writer at work holds its lock; a killed one's lock went with it.
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folderDescriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(folderDescriptor, entry->d_name, 0);
        ::close(descriptor);
    }
    ::closedir(directory);
}
