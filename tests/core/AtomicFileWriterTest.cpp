#include "core/AtomicFileWriter.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 07777;
}

// The replaced file keeps its permissions; a new one gets a document's usual
// ones. Nothing but the file itself is left in the folder.
TEST(AtomicFileWriter, ReplacesTheFileKeepingItsPermissions)
{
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
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Song.evosys") });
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
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Song.evosys") });
}

} // namespace
