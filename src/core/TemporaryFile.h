#pragma once

#include <QByteArray>

#include <sys/types.h>

// A new file written in its folder before it has a name, so that a process
// killed while writing leaves nothing under that name: an unnamed file
// (O_TMPFILE) where the file system makes one, else a hidden file whose name
// has a fixed length however long the final name is ("." + tag + "." + 12
// random characters). It gets its final name in one step once it is complete:
// under a name that must be free, or in place of a file.
//
// A free name is taken by linking where the file system has hard links, else
// by a rename that refuses to replace (RENAME_NOREPLACE), else (FAT and exFAT
// through FUSE, for one) by reserving the name with an empty file made
// exclusively and renaming the hidden file over it. A process killed between
// those two steps leaves the reservation: empty, locked while its maker lives,
// made with mode 0200 and dated 1980-01-02 00:00:00 UTC two system calls
// later, so that opening a hidden file in the folder removes it with the
// hidden files nobody holds. Where the file system keeps no modes (FAT), a
// kill between making and dating it leaves an empty file not told from a
// user's.
//
// An open file is locked (flock), so that a hidden file of a writer at work is
// never taken for one a killed writer left: opening first removes the hidden
// files of its tag in the folder that nobody holds. Paths are the system's
// bytes (QFile::encodeName). One object per file; any one thread at a time.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile(); // a file without its final name is gone
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file in `folder`, with `mode` set explicitly whatever the
    // umask, open for reading and writing. 0, or the errno of the failure.
    int open(const QByteArray& folder, const QByteArray& tag, mode_t mode);
    int descriptor() const { return descriptor_; }

    // Gives the file the name `path` in its folder unless something has that
    // name: EEXIST then, and another name may be tried. 0, or the errno.
    int nameAs(const QByteArray& path);
    // Puts the file in place of `path`, a file or nothing. 0, or the errno.
    int replace(const QByteArray& path);
    // Closes the file; one without its final name is gone. 0, or the errno of
    // the close.
    int close();

    // Removes the hidden files in `folder` whose names begin with `prefix` and
    // that nobody holds open, and with `reservationsToo` the name reservations
    // a killed writer left there.
    static void removeStale(const QByteArray& folder, const QByteArray& prefix, bool reservationsToo = false);
    // Whether `path` is a name reservation (which a killed writer may leave).
    static bool isReservation(const QByteArray& path);
    // The beginning of every hidden name of `tag`.
    static QByteArray hiddenPrefix(const QByteArray& tag);

    // Whether an unnamed file, a hard link and a rename that refuses to
    // replace are tried (each on by default); tests turn them off to take each
    // way on any file system.
    static void setUnnamedFilesAllowed(bool allowed);
    static void setHardLinksAllowed(bool allowed);
    static void setNoReplaceRenameAllowed(bool allowed);
    // Called between reserving a name and renaming the file over it, where
    // tests kill the process.
    static void setReservedHook(void (*hook)());
    // Called with the name once its reservation is made and before it is
    // locked, where tests let another writer in.
    static void setReservationMadeHook(void (*hook)(const char* path));

private:
    int openUnnamed(const QByteArray& folder, mode_t mode);
    int openHidden(const QByteArray& folder, const QByteArray& tag, mode_t mode);
    // Links the unnamed file under a fresh hidden name in its folder.
    int linkHidden();
    // Gives the hidden file the free name `path`, each way in turn.
    int nameHidden(const QByteArray& path);
    int renameOverReservation(const QByteArray& path);

    QByteArray folder_;
    QByteArray tag_;
    QByteArray hiddenPath_; // the hidden name while the file has one
    int descriptor_ = -1;
    bool unnamed_ = false;
};
