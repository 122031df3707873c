/*
 * Checks how a sample's place is stored relative to a document and how a stored reference is
 * turned back into a file URL. The first test works on path strings alone, while the others create
 * real files in a temporary folder because resolving depends on what is on disk. A reference is
 * tried at its relative place beside the document first, then at its absolute path, and gives no
 * URL when neither leads to a usable file.
 */
#include "app/document/SampleRef.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

namespace {

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A fatal assertion only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end
// the test as well.
void writeFile(const QString& path)
{
    // QFile does not create folders, so the parents have to exist before the file is opened.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same bytes go into every file whatever its extension, so the results below depend on
    // name and file kind, not on content.
    file.write("RIFF");
}

} // namespace

TEST(SampleRef, RelativePathFromTheDocumentsFolder)
{
    struct Case {
        const char* what;
        QString sample;
        QString document;
        std::optional<std::string> relative;
    };
    // For "another branch" the document's folder is /data/songs/a and the shared part is /data:
    // two steps up, then samples/drums/kick.wav. When nothing but the root is shared the result is
    // empty, although a path made of ".." steps could be written.
    const std::vector<Case> cases {
        { "beside the document", "/data/songs/kick.wav", "/data/songs/song.evosys", "kick.wav" },
        { "in its Source folder", "/data/songs/Source/kick.wav", "/data/songs/song.evosys", "Source/kick.wav" },
        { "one level up", "/data/kick.wav", "/data/songs/song.evosys", "../kick.wav" },
        { "another branch", "/data/samples/drums/kick.wav", "/data/songs/a/song.evosys", "../../samples/drums/kick.wav" },
        { "dots resolved first", "/data/songs/x/../kick.wav", "/data/songs/./song.evosys", "kick.wav" },
        { "only the root shared", "/volumeA/kick.wav", "/volumeB/song.evosys", std::nullopt },
        { "a document at the root", "/data/kick.wav", "/song.evosys", std::nullopt },
        // Composed and decomposed spellings of the same folder name are one folder.
        { "canonically equal names", QString::fromUtf8("/data/Caf\xc3\xa9/kick.wav"),
            QString::fromUtf8("/data/Cafe\xcc\x81/song.evosys"), "kick.wav" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(makeRelativePath(fileURL(testCase.sample), fileURL(testCase.document)), testCase.relative);
    }
    // A URL that is not a local file has no relative path.
    EXPECT_EQ(makeRelativePath(QUrl("https://example.com/kick.wav"), fileURL("/data/song.evosys")), std::nullopt);
}

TEST(SampleRef, MovedFolderIsFoundThroughTheRelativePath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString sample = root.filePath("project/Source/kick.wav");
    const QString document = root.filePath("project/song.evosys");
    ASSERT_NO_FATAL_FAILURE(writeFile(sample));

    // Only the sample exists on disk. The document is never written, as its URL merely supplies
    // the folder that the relative path starts from.
    SampleRef reference { sample.toStdString(), makeRelativePath(fileURL(sample), fileURL(document)), "kick.wav", 1 };
    EXPECT_EQ(reference.relativePath, "Source/kick.wav");
    EXPECT_EQ(reference.resolvedURL(fileURL(document)), fileURL(sample));

    // After the rename the stored absolute path leads nowhere, but "Source/kick.wav" still fits
    // below the new folder.
    ASSERT_TRUE(QDir(root.path()).rename("project", "moved"));
    const QString moved = root.filePath("moved/Source/kick.wav");
    EXPECT_EQ(reference.resolvedURL(fileURL(root.filePath("moved/song.evosys"))), fileURL(moved));
    // Without the document's location only the stale absolute path is left.
    EXPECT_EQ(reference.resolvedURL(std::nullopt), std::nullopt);
    // With a current absolute path the reference resolves without a document, so the empty result
    // above came from the stale path.
    reference.path = moved.toStdString();
    EXPECT_EQ(reference.resolvedURL(std::nullopt), fileURL(moved));
}

TEST(SampleRef, RelativeLocationWinsOverTheAbsolutePath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("old/kick.wav")));
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("copy/kick.wav")));
    // Both files exist, so the result shows which place is tried first and not merely which one is
    // there.
    const SampleRef reference { root.filePath("old/kick.wav").toStdString(), "kick.wav", "kick.wav", 1 };
    EXPECT_EQ(reference.resolvedURL(fileURL(root.filePath("copy/song.evosys"))), fileURL(root.filePath("copy/kick.wav")));
    // Nothing at the relative place: the absolute path.
    EXPECT_EQ(reference.resolvedURL(fileURL(root.filePath("elsewhere/song.evosys"))), fileURL(root.filePath("old/kick.wav")));
}

TEST(SampleRef, OnlyRegularAudioFilesAreResolved)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("upper.AIFF")));
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("short.aif")));
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("mixed.Wav")));
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("notes.txt")));
    ASSERT_NO_FATAL_FAILURE(writeFile(root.filePath("wav")));
    QDir(root.path()).mkdir("folder.wav");
    // A named pipe has a fitting extension but is no regular file, and opening one for reading can
    // block until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath("pipe.wav")).constData(), 0600), 0);
    // The link's own name passes too; it has to be refused for the kind of file it leads to.
    ASSERT_TRUE(QFile::link(root.filePath("pipe.wav"), root.filePath("link.aiff")));

    const QUrl document = fileURL(root.filePath("song.evosys"));
    for (const char* name : { "upper.AIFF", "short.aif", "mixed.Wav" }) {
        SCOPED_TRACE(name);
        // The relative and the absolute route are checked separately, each with the other left
        // empty. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        EXPECT_EQ((SampleRef { "", name, name, 1 }.resolvedURL(document)), fileURL(root.filePath(name)));
        EXPECT_EQ((SampleRef { root.filePath(name).toStdString(), std::nullopt, name, 1 }.resolvedURL(std::nullopt)),
            fileURL(root.filePath(name)));
    }
    // Both routes lead to the same unsuitable entry here, so neither may accept it. The file named
    // "wav" has no extension at all, and "missing.wav" was never created.
    for (const char* name : { "notes.txt", "wav", "folder.wav", "pipe.wav", "link.aiff", "missing.wav" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ((SampleRef { root.filePath(name).toStdString(), name, name, 1 }.resolvedURL(document)), std::nullopt);
    }
    EXPECT_EQ(SampleRef {}.resolvedURL(document), std::nullopt);
}
