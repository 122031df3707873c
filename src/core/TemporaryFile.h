#pragma once

#include <QByteArray>

#include <sys/types.h>

// A new file written in its folder before it has a name, so that a process
// killed while writing leaves nothing under that name: an unnamed file
// (O_TMPFILE) where the file system makes one, else a hidden file whose name
// has a fixed length however long the final name is ("." + tag + "." + 12
// random characters). It gets its final name in one step once it is complete:
// linked under a name that must be free, or put in place of a file.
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
    int linkAs(const QByteArray& path);
    // Puts the file in place of `path`, a file or nothing. 0, or the errno.
    int replace(const QByteArray& path);
    // Closes the file; one without its final name is gone. 0, or the errno of
    // the close.
    int close();

    // Removes the hidden files in `folder` whose names begin with `prefix` and
    // that nobody holds open.
    static void removeStale(const QByteArray& folder, const QByteArray& prefix);
    // The beginning of every hidden name of `tag`.
    static QByteArray hiddenPrefix(const QByteArray& tag);

    // Whether an unnamed file is tried first (on by default); tests turn it
    // off to take the hidden file's way on any file system.
    static void setUnnamedFilesAllowed(bool allowed);

private:
    int openUnnamed(const QByteArray& folder, mode_t mode);
    int openHidden(const QByteArray& folder, const QByteArray& tag, mode_t mode);
    // Links the unnamed file under a fresh hidden name in its folder.
    int linkHidden();

    QByteArray folder_;
    QByteArray tag_;
    QByteArray hiddenPath_; // the hidden name while the file has one
    int descriptor_ = -1;
    bool unnamed_ = false;
};
