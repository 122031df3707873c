#include "core/AtomicFileWriter.h"
#include "core/ProcessUmask.h"
#include "core/TemporaryFile.h"
#include "support/FileSizeLimit.h"
#include "support/WriterChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <optional>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 07777;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// What a symbolic link holds; empty when the path is no link.
QString linkText(const QString& path)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(text, length));
}

bool isSavingTemporary(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\.tw-save-[0-9a-f]{16}\\.[A-Za-z0-9_-]{12}$"));
    return form.match(name).hasMatch();
}

// A save as a document makes it: the bytes handed over in pieces.
bool saveInPieces(const QString& path, const QByteArray& bytes)
{
    constexpr qsizetype piece = 64 * 1024;
    AtomicFileWriter file(path);
    if (!file.open())
        return false;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!file.write(bytes.mid(at, piece)))
            return false;
    }
    return file.commit();
}

// A save of a file in another process that stops after its first bytes and
// holds its temporary file until it is killed or let go on.
class SaveAtWork {
public:
    explicit SaveAtWork(const QString& path)
    {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0)
            return;
        child_.emplace([this, path] {
            AtomicFileWriter file(path);
            const bool written = file.open() && file.write(QByteArray("at work"));
            char byte = 0;
            return ::write(ready_[1], "r", 1) == 1 && ::read(release_[0], &byte, 1) == 1 && written && file.commit();
        });
        char byte = 0;
        waiting_ = ::read(ready_[0], &byte, 1) == 1;
    }
    ~SaveAtWork()
    {
        child_.reset();
        for (const int descriptor : { ready_[0], ready_[1], release_[0], release_[1] })
            ::close(descriptor);
    }
    bool isWaiting() const { return waiting_; }
    void kill() { child_.reset(); }
    bool finish() { return ::write(release_[1], "g", 1) == 1 && child_->succeeded(); }

private:
    int ready_[2] { -1, -1 };
    int release_[2] { -1, -1 };
    bool waiting_ = false;
    std::optional<WriterChild> child_;
};

// Unnamed files, or the hidden files of a file system without them, while it lives.
class UnnamedFiles {
public:
    explicit UnnamedFiles(bool allowed) { TemporaryFile::setUnnamedFilesAllowed(allowed); }
    ~UnnamedFiles() { TemporaryFile::setUnnamedFilesAllowed(true); }
    UnnamedFiles(const UnnamedFiles&) = delete;
    UnnamedFiles& operator=(const UnnamedFiles&) = delete;
};

// From here on every fsync and fdatasync of this process fails with `error`,
// as on a file system that reports a full disk only when data is flushed.
bool failSyncsWith(int error)
{
    const auto statement = [](int code, size_t value) {
        return sock_filter { static_cast<__u16>(code), 0, 0, static_cast<__u32>(value) };
    };
    const auto jumpIfEqual = [](size_t value, int ifEqual) {
        return sock_filter { static_cast<__u16>(BPF_JMP | BPF_JEQ | BPF_K), static_cast<__u8>(ifEqual), 0,
            static_cast<__u32>(value) };
    };
    sock_filter filter[] = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        jumpIfEqual(SYS_fsync, 2),
        jumpIfEqual(SYS_fdatasync, 1),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
    };
    sock_fprog program { static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The replaced file keeps its permissions; a new one gets a document's usual
// ones. Nothing but the file itself is left in the folder, whichever kind of
// temporary file the file system allows.
TEST(AtomicFileWriter, ReplacesTheFileKeepingItsPermissions)
{
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
        UnnamedFiles kind(unnamed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Song.evosys"));
        const mode_t mask = ::umask(022);
        ::umask(mask);
        ASSERT_TRUE(AtomicFileWriter::writeWhole(path, "first"));
        EXPECT_EQ(modeOf(path), 0666 & ~mask);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_TRUE(AtomicFileWriter::writeWhole(path, "second"));
        EXPECT_EQ(contents(path), "second");
        EXPECT_EQ(modeOf(path), mode_t { 0640 });
        EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Song.evosys") });
    }
}

// Every way a write can fail leaves the old file and no trace, and says why.
TEST(AtomicFileWriter, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Song.evosys"));
    ASSERT_TRUE(AtomicFileWriter::writeWhole(path, "old"));
    {
        AtomicFileWriter cancelled(path);
        ASSERT_TRUE(cancelled.open());
        ASSERT_TRUE(cancelled.write(QByteArray("half")));
    }
    QString error;
    {
        FileSizeLimit full(10);
        EXPECT_FALSE(AtomicFileWriter::writeWhole(path, QByteArray(100, 'n'), &error));
    }
    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_FALSE(AtomicFileWriter::writeWhole(folder.filePath(QStringLiteral("missing/Song.evosys")), "x", &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Song.evosys") });
}

// The data is synced, and the sync checked, before the new file takes the old
// one's place: where a full disk shows only at the sync (here every sync
// fails so, in a child process), the old file stays and the reason is told.
TEST(AtomicFileWriter, ASyncThatFailsKeepsTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Song.evosys"));
    ASSERT_TRUE(AtomicFileWriter::writeWhole(path, "old"));
    WriterChild child([&] {
        QString error;
        return failSyncsWith(ENOSPC) && !AtomicFileWriter::writeWhole(path, "new", &error)
            && error == QStringLiteral("No space left on device");
    });
    EXPECT_TRUE(child.succeeded());
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Song.evosys") });
}

// A document reached through a symbolic link is saved into the file the link
// leads to, through relative and absolute links and chains of them; the link
// stays a link, and a link to a file not there yet makes that file.
TEST(AtomicFileWriter, ALinkedFileIsSavedIntoItsTarget)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("real")) && QDir(root.path()).mkpath(QStringLiteral("links")));
    const QString real = root.filePath(QStringLiteral("real"));
    const QString links = root.filePath(QStringLiteral("links"));
    struct Case {
        const char* what;
        QStringList chain; // each link's text, from the link the user opened on; the last leads to the target
        bool targetExists;
    };
    const Case cases[] {
        { "relative", { QStringLiteral("../real/target.evosys") }, true },
        { "absolute", { real + QStringLiteral("/target.evosys") }, true },
        { "chain", { QStringLiteral("step.evosys"), QStringLiteral("../real/target.evosys") }, true },
        { "missing target", { QStringLiteral("../real/target.evosys") }, false },
    };
    for (const bool unnamed : { true, false }) {
        UnnamedFiles kind(unnamed);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed" : ", hidden"));
            for (const QString& folder : { real, links }) {
                for (const QString& name : entries(folder))
                    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
            }
            const QString target = real + QStringLiteral("/target.evosys");
            if (c.targetExists) {
                ASSERT_TRUE(AtomicFileWriter::writeWhole(target, "old"));
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
            }
            const QString opened = links + QStringLiteral("/link.evosys");
            ASSERT_EQ(::symlink(QFile::encodeName(c.chain[0]).constData(), QFile::encodeName(opened).constData()), 0);
            if (c.chain.size() > 1) {
                ASSERT_EQ(::symlink(QFile::encodeName(c.chain[1]).constData(),
                              QFile::encodeName(links + QStringLiteral("/step.evosys")).constData()),
                    0);
            }

            QString error;
            ASSERT_TRUE(AtomicFileWriter::writeWhole(opened, "new", &error)) << error.toStdString();
            EXPECT_EQ(linkText(opened), c.chain[0]);
            EXPECT_EQ(contents(target), "new");
            EXPECT_EQ(modeOf(target), c.targetExists ? mode_t { 0640 } : ProcessUmask::newFileMode());
            EXPECT_EQ(entries(real), QStringList { QStringLiteral("target.evosys") });
            EXPECT_EQ(entries(links).size(), c.chain.size());
        }
    }
}

// Any name that can be opened can be saved: the temporary file's name does
// not grow with the document's (255 bytes is the usual limit of one name).
TEST(AtomicFileWriter, ALongNameSaves)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QString(243, QLatin1Char('n')) + QStringLiteral(".evosys"));
    ASSERT_EQ(QFile::encodeName(QFileInfo(path).fileName()).size(), 250);
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
        UnnamedFiles kind(unnamed);
        QString error;
        EXPECT_TRUE(AtomicFileWriter::writeWhole(path, unnamed ? "first" : "second", &error)) << error.toStdString();
        EXPECT_EQ(contents(path), unnamed ? "first" : "second");
        EXPECT_EQ(entries(folder.path()).size(), 1);
    }
}

// A save killed at twenty moments, from its first bytes to after its last
// (during the sync and the rename): the document is the old one or the new
// one, whole, every time. While the bytes are written nothing has a name yet
// when unnamed files are there; without them a hidden file may stay, and the
// next save of the document removes it.
TEST(AtomicFileWriter, ASaveKilledAtAnyMomentLeavesTheDocumentWholeAndNothingAfterTheNextSave)
{
    constexpr int moments = 20;
    const QByteArray oldBytes = QByteArray(1536 * 1024, 'o') + "old end";
    const QByteArray newBytes = QByteArray(2 * 1024 * 1024 + 4097, 'n') + "new end";
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
        UnnamedFiles kind(unnamed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Song.evosys"));
        ASSERT_TRUE(AtomicFileWriter::writeWhole(path, oldBytes));
        int leftBehind = 0;
        for (int moment = 1; moment <= moments; ++moment) {
            SCOPED_TRACE(moment);
            {
                WriterChild child([&] { return saveInPieces(path, newBytes); });
                ASSERT_TRUE(child.started());
                child.killAfterWriting(static_cast<uint64_t>(newBytes.size()) * static_cast<uint64_t>(moment) / moments);
            }
            const QByteArray saved = contents(path);
            EXPECT_TRUE(saved == oldBytes || saved == newBytes) << "a cut document of " << saved.size() << " bytes";
            QStringList others = entries(folder.path());
            others.removeOne(QStringLiteral("Song.evosys"));
            for (const QString& name : others)
                EXPECT_TRUE(isSavingTemporary(name)) << name.toStdString();
            if (unnamed && moment < moments) {
                EXPECT_TRUE(others.isEmpty()) << "named while it was being written";
            }
            leftBehind += others.isEmpty() ? 0 : 1;

            ASSERT_TRUE(AtomicFileWriter::writeWhole(path, oldBytes));
            EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Song.evosys") });
        }
        if (!unnamed) {
            EXPECT_GT(leftBehind, 0) << "no kill fell while the hidden file was written";
        }
    }
}

// The next save removes what killed saves of the same file left (hidden files
// and the names older versions gave them), never the hidden file of a save
// still at work in another process, nor another document's.
TEST(AtomicFileWriter, TheNextSaveRemovesOnlyItsOwnFilesStaleTemporaries)
{
    UnnamedFiles kind(false);
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("Song.evosys"));
    const QString other = folder.filePath(QStringLiteral("Other.evosys"));
    ASSERT_TRUE(AtomicFileWriter::writeWhole(song, "song"));
    ASSERT_TRUE(AtomicFileWriter::writeWhole(other, "other"));
    // A save of Song at work in another process, two killed ones, and what an
    // older version left.
    SaveAtWork working(song);
    ASSERT_TRUE(working.isWaiting());
    for (const QString& path : { song, other }) {
        SaveAtWork killed(path);
        ASSERT_TRUE(killed.isWaiting());
    }
    QFile legacy(folder.filePath(QStringLiteral(".Song.evosys.saving-1x2y3z")));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.close();
    ASSERT_EQ(entries(folder.path()).size(), 6) << entries(folder.path()).join(' ').toStdString();

    ASSERT_TRUE(AtomicFileWriter::writeWhole(song, "saved"));
    QStringList after = entries(folder.path());
    EXPECT_FALSE(after.contains(QStringLiteral(".Song.evosys.saving-1x2y3z")));
    EXPECT_EQ(after.size(), 4) << after.join(' ').toStdString(); // both documents, Other's stale one, the working one

    EXPECT_TRUE(working.finish());
    EXPECT_EQ(contents(song), "at work");
    ASSERT_TRUE(AtomicFileWriter::writeWhole(other, "other again"));
    EXPECT_EQ(entries(folder.path()), (QStringList { QStringLiteral("Other.evosys"), QStringLiteral("Song.evosys") }));
}

// New documents get 0666 less the umask the process started with, however a
// library has left the mask since.
TEST(AtomicFileWriter, NewFilesFollowTheStartUmaskNotTheCurrentOne)
{
    const mode_t previous = ::umask(022);
    ProcessUmask::rememberAtStart();
    ::umask(077);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Song.evosys"));
    for (const bool unnamed : { true, false }) {
        UnnamedFiles kind(unnamed);
        ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
        ASSERT_TRUE(AtomicFileWriter::writeWhole(path, "new"));
        EXPECT_EQ(modeOf(path), mode_t { 0644 }) << (unnamed ? "unnamed" : "hidden");
    }
    ProcessUmask::restoreIfChanged();
    EXPECT_EQ(ProcessUmask::now(), mode_t { 022 });
    ::umask(previous);
    ProcessUmask::rememberAtStart();
}

} // namespace
