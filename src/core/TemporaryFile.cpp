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
std::atomic<bool> hardLinksAllowed { true };
std::atomic<bool> noReplaceRenameAllowed { true };
std::atomic<void (*)()> reservedHook { nullptr };
std::atomic<void (*)(const char*)> reservationMadeHook { nullptr };

// The modification time that marks an empty file as a name reservation:
// 1980-01-02 00:00:00 UTC, which FAT and exFAT hold exactly in any time zone.
constexpr time_t reservationTime = 315619200;

// Whether the file system lacks the way of naming that failed with `error`
// (vfat refuses links with EPERM, FUSE with EOPNOTSUPP or ENOSYS, and a file
// system without RENAME_NOREPLACE says EINVAL).
bool wayMissing(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// A reservation is made write-only for its owner, which marks it from the
// start where the file system keeps modes; where it keeps none (FAT), only
// its date does, from a moment after.
constexpr mode_t reservationMode = S_IWUSR;

bool reservationStatus(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_size == 0
        && ((status.st_mode & 07777) == reservationMode || status.st_mtim.tv_sec == reservationTime);
}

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

void TemporaryFile::setHardLinksAllowed(bool allowed)
{
    hardLinksAllowed.store(allowed, std::memory_order_relaxed);
}

void TemporaryFile::setNoReplaceRenameAllowed(bool allowed)
{
    noReplaceRenameAllowed.store(allowed, std::memory_order_relaxed);
}

void TemporaryFile::setReservedHook(void (*hook)())
{
    reservedHook.store(hook, std::memory_order_relaxed);
}

void TemporaryFile::setReservationMadeHook(void (*hook)(const char* path))
{
    reservationMadeHook.store(hook, std::memory_order_relaxed);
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
    if (unnamedFilesAllowed.load(std::memory_order_relaxed)) {
        const int error = openUnnamed(folder, mode);
        // Other failures (a missing or read-only folder, a full disk) would
        // fail the hidden file the same way.
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
            removeStale(folder, hiddenPrefix(tag));
            return error;
        }
    }
    // Only where unnamed files are missing may a killed writer have left a
    // reservation.
    removeStale(folder, hiddenPrefix(tag), true);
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

int TemporaryFile::nameAs(const QByteArray& path)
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
    return nameHidden(path);
}

int TemporaryFile::nameHidden(const QByteArray& path)
{
    if (hardLinksAllowed.load(std::memory_order_relaxed)) {
        if (::link(hiddenPath_.constData(), path.constData()) == 0) {
            ::unlink(hiddenPath_.constData());
            hiddenPath_.clear();
            return 0;
        }
        if (!wayMissing(errno))
            return errno;
    }
    if (noReplaceRenameAllowed.load(std::memory_order_relaxed)) {
        if (::renameat2(AT_FDCWD, hiddenPath_.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0) {
            hiddenPath_.clear();
            return 0;
        }
        if (!wayMissing(errno))
            return errno;
    }
    return renameOverReservation(path);
}

int TemporaryFile::renameOverReservation(const QByteArray& path)
{
    const int reservation
        = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, reservationMode);
    if (reservation < 0)
        return errno;
    if (void (*hook)(const char*) = reservationMadeHook.load(std::memory_order_relaxed))
        hook(path.constData());
    // Locked before it is dated, so that a reservation that looks left
    // behind is never one at work.
    ::flock(reservation, LOCK_EX);
    // Until it was locked, another writer clearing stale files may have
    // removed it (its mode marks it from the start), and a third may have
    // taken the name since: the rename would then put this file in place of
    // that one. The name counts as taken.
    {
        struct stat reserved {};
        struct stat named {};
        if (::fstat(reservation, &reserved) != 0 || ::lstat(path.constData(), &named) != 0 || !sameFile(reserved, named)) {
            ::close(reservation);
            return EEXIST;
        }
    }
    const struct timespec times[2] { { reservationTime, 0 }, { reservationTime, 0 } };
    ::futimens(reservation, times);
    if (void (*hook)() = reservedHook.load(std::memory_order_relaxed))
        hook();
    if (::rename(hiddenPath_.constData(), path.constData()) != 0) {
        const int error = errno;
        struct stat reserved {};
        struct stat named {};
        if (::fstat(reservation, &reserved) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(reserved, named))
            ::unlink(path.constData());
        ::close(reservation);
        return error;
    }
    ::close(reservation);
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

bool TemporaryFile::isReservation(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && reservationStatus(status);
}

void TemporaryFile::removeStale(const QByteArray& folder, const QByteArray& prefix, bool reservationsToo)
{
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return;
    const int folderDescriptor = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        const bool hidden = name.startsWith(prefix) && name.size() > prefix.size();
        bool reserved = false;
        if (!hidden && reservationsToo) {
            struct stat status {};
            reserved = ::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && reservationStatus(status);
        }
        if (!hidden && !reserved)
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
            && ::fstatat(folderDescriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)
            && (hidden || reservationStatus(named)))
            ::unlinkat(folderDescriptor, entry->d_name, 0);
        ::close(descriptor);
    }
    ::closedir(directory);
}
