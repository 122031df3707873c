/*
 * Checks how file paths handed to the application become an opened document. argumentURLs turns
 * command-line arguments into absolute file URLs, firstDocument picks the one to open, and
 * openURLs passes it to the project controller. The controller keeps it pending until its hooks
 * are installed, and then reads and applies it.
 */
#include "app/project/AppDelegate.h"
#include "app/project/ProjectController.h"
#include "core/PreferenceStore.h"
#include "support/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QList<QUrl> files(std::initializer_list<const char*> paths)
{
    QList<QUrl> urls;
    for (const char* path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromUtf8(path)));
    return urls;
}

TEST(AppDelegate, OnlyTheFirstDocumentOfAHandOverOpens)
{
    // Only a final .evosys counts, in capitals or not, and the URL comes back with its spelling
    // unchanged. /a/evosys has no dot before the word, so it is no document.
    const struct {
        const char* name;
        QList<QUrl> urls;
        std::optional<QUrl> opened;
    } rows[] = {
        { "two documents", files({ "/a/One.evosys", "/a/Two.evosys" }), QUrl::fromLocalFile("/a/One.evosys") },
        { "a sound file first", files({ "/a/Kick.wav", "/a/Two.evosys" }), QUrl::fromLocalFile("/a/Two.evosys") },
        { "a sound file only", files({ "/a/Kick.wav" }), std::nullopt },
        { "capitals", files({ "/a/A.EVOSYS" }), QUrl::fromLocalFile("/a/A.EVOSYS") },
        { "the extension inside the name", files({ "/a/x.evosys.wav", "/a/evosys" }), std::nullopt },
        { "nothing", {}, std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AppDelegate::firstDocument(row.urls), row.opened);
    }
}

TEST(AppDelegate, ArgumentsBecomeAbsoluteFileURLs)
{
    // The program's own name, options and empty arguments are dropped. The sound file stays in,
    // since choosing a document is left to firstDocument.
    const QStringList arguments { "/usr/bin/tidewhelk", "Song.evosys", "../Other/A.EVOSYS", "--verbose", "/tmp/Kick.wav", "" };
    EXPECT_EQ(AppDelegate::argumentURLs(arguments, "/home/ada/Music"),
        files({ "/home/ada/Music/Song.evosys", "/home/ada/Other/A.EVOSYS", "/tmp/Kick.wav" }));
    EXPECT_TRUE(AppDelegate::argumentURLs({ "tidewhelk" }, "/").isEmpty());
}

TEST(AppDelegate, ADocumentHandedOverAtStartOpensOnceTheHooksExist)
{
    ScopedPreferenceStore preferences;
    RecordingAlertPresenter alerts;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ProjectFile stored;
    // A tempo to recognise the file by when the restore hook receives it.
    stored.evolve.bpm = 93;
    QFile file(folder.filePath("A.EVOSYS"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored.encoded());
    // Closing writes out what QFile still buffers, so the controller later reads a complete file.
    file.close();

    ProjectController controller;
    AppDelegate::openURLs(controller, { QUrl::fromLocalFile(folder.filePath("Kick.wav")), QUrl::fromLocalFile(file.fileName()) });
    EXPECT_FALSE(controller.pendingURL()) << "after the current event";
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.pendingURL(), QUrl::fromLocalFile(file.fileName()));

    std::vector<double> restored;
    ProjectFile current;
    // Installing the hooks sets off the opening of the pending URL. The second hook notes the
    // tempo it is given and returns an empty list, so there is nothing to alert about.
    controller.installHooks({
        [&current](bool, const std::optional<QUrl>&) { return current; },
        [&restored, &current](ProjectFile document, std::optional<QUrl>) -> QCoro::Task<QStringList> {
            restored.push_back(document.evolve.bpm);
            current = document;
            co_return QStringList {};
        },
        [] { return false; },
        [] {},
    });
    // The file is read on a thread of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !restored.empty() && !controller.isApplying(); }));
    // One entry shows that the document was applied exactly once.
    EXPECT_EQ(restored, std::vector<double> { 93 });
    EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(file.fileName()));
    EXPECT_TRUE(alerts.alerts.empty());
}

} // namespace
