#pragma once

#include "core/TemporaryFile.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// Replaces a file in one step: the bytes go to a new file beside it (a
// TemporaryFile), every write is checked, the new file is synced, and only
// then put in place of the old one. Readers see the old file or the whole new
// one; a failure anywhere (a full disk, a file-size limit, a read-only
// folder) drops the new file and leaves the old one as it was, and a process
// killed meanwhile leaves nothing the next save of the file does not remove.
//
// A symbolic link is followed to its final target, which is replaced (the
// link stays a link; a link to a missing file makes that file). A file that
// is there and may not be written is refused, as the system would refuse
// writing it in place. The new file keeps the old one's permissions; a new
// one gets 0666 less the umask the process started with.
//
// QSaveFile is not used: it commits a file whose buffered tail could not be
// written. One writer per file; any one thread at a time.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString path);
    ~AtomicFileWriter(); // cancels an uncommitted write
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Makes the new file. False, with the reason in errorString, when it cannot.
    bool open();
    // Appends the bytes; false once any write has failed (the rest is ignored).
    bool write(std::string_view bytes);
    bool write(const QByteArray& bytes) { return write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))); }
    // Puts the new file in place. False when any step failed; the old file is then untouched.
    bool commit();
    // Drops the new file; the old one stays.
    void cancel();

    // Why the last step failed, as the system says it ("No space left on device").
    const QString& errorString() const { return errorString_; }
    // Bytes written so far.
    qint64 size() const { return size_; }

    // The whole file in one go; the reason of a failure in `error` when given.
    static bool writeWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // The file a path names once its symbolic links are followed; the path
    // itself when it is no link. A link to a missing file gives that file.
    static QByteArray finalTarget(const QByteArray& path);

private:
    bool fail(int error);

    QString path_;
    QByteArray target_; // the file replaced: path_ with its links followed
    TemporaryFile file_;
    bool opened_ = false;
    bool failed_ = false;
    qint64 size_ = 0;
    QString errorString_;
};
