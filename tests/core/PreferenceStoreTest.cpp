#include "core/PreferenceStore.h"
#include "core/ProcessUmask.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PreferenceStore, SavesTypedValuesAndReadsThemBackInANewStore)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kelpworks/Tidewhelk.json"));
    {
        PreferenceStore store(path);
        EXPECT_TRUE(store.setValue("maxFileSeconds", 30));
        EXPECT_TRUE(store.setValue("trimSilenceSeconds", 0.5));
        EXPECT_TRUE(store.setValue("exportFormat", "wav"));
        EXPECT_TRUE(store.setValue("normalizeRenders", false));
        EXPECT_TRUE(store.setValue("id", 18446744073709551557ULL));
        EXPECT_TRUE(store.remove("exportFormat"));
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.value("maxFileSeconds"), nlohmann::json(30));
    EXPECT_TRUE(reopened.value("maxFileSeconds")->is_number_integer());
    EXPECT_EQ(reopened.value("trimSilenceSeconds"), nlohmann::json(0.5));
    EXPECT_EQ(reopened.value("normalizeRenders"), nlohmann::json(false));
    EXPECT_EQ(reopened.value("id")->get<unsigned long long>(), 18446744073709551557ULL);
    EXPECT_FALSE(reopened.contains("exportFormat"));
    EXPECT_FALSE(reopened.value("missing").has_value());
}

TEST(PreferenceStore, BadFilesAreKeptAsideAndTheStoreStartsEmpty)
{
    const QByteArray badContents[] = {
        "{\"maxFileSeconds\": 3", // truncated
        "[1, 2, 3]", // not an object
        "\x00\xff garbage",
        "",
        // Legal JSON nested far deeper than preferences go; copying such a tree
        // at the first write overflowed the stack.
        "{\"deep\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
    };
    for (const QByteArray& contents : badContents) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Tidewhelk.json"));
        ASSERT_NO_FATAL_FAILURE(writeFile(path, contents));

        PreferenceStore store(path);
        EXPECT_FALSE(store.contains("maxFileSeconds"));

        const QStringList backups = QDir(folder.path()).entryList({ QStringLiteral("Tidewhelk.json.bad-*") });
        ASSERT_EQ(backups.size(), 1) << contents.left(40).constData();
        EXPECT_EQ(readAll(folder.filePath(backups.first())), contents);
        const std::optional<PreferenceStore::LoadProblem> problem = store.takeLoadProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->keptAs, folder.filePath(backups.first()));
        EXPECT_FALSE(store.takeLoadProblem().has_value()) << "told once";

        // Writing afterwards makes a fresh file and leaves the backup alone.
        EXPECT_TRUE(store.setValue("autoExport", true));
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(readAll(folder.filePath(backups.first())), contents);
        EXPECT_EQ(PreferenceStore(path).value("autoExport"), nlohmann::json(true));
    }
}

// A text that is not UTF-8 (a file name from an old disk, a plug-in's name) is
// kept with U+FFFD in place of each bad byte, and saving goes on working.
TEST(PreferenceStore, TextThatIsNotUTF8NeverStopsSaving)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tidewhelk.json"));
    const std::string replaced = "Caf\xEF\xBF\xBD";
    {
        PreferenceStore store(path);
        EXPECT_TRUE(store.setValue("lastSample", std::string("Caf\xE9")));
        EXPECT_EQ(store.value("lastSample"), nlohmann::json(replaced));
        EXPECT_TRUE(store.setValue(
            "configurations", nlohmann::json::object({ { "id\xFF", nlohmann::json::array({ "ok", "\xC3" }) } })));
        EXPECT_TRUE(store.setValue("maxFileSeconds", 30));
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.value("lastSample"), nlohmann::json(replaced));
    EXPECT_EQ(reopened.value("configurations"),
        nlohmann::json::object({ { "id\xEF\xBF\xBD", nlohmann::json::array({ "ok", "\xEF\xBF\xBD" }) } }));
    EXPECT_EQ(reopened.value("maxFileSeconds"), nlohmann::json(30));
}

// A pipe at the path (or anything else that is not a regular file) is never
// opened for reading, which would wait for a writer for ever: it is moved aside
// like a damaged file and the store starts empty.
TEST(PreferenceStore, APipeAtThePathNeitherBlocksNorStays)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tidewhelk.json"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    PreferenceStore store(path);
    EXPECT_FALSE(store.contains("maxFileSeconds"));
    const std::optional<PreferenceStore::LoadProblem> problem = store.takeLoadProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->reason, QStringLiteral("is not a regular file"));
    ASSERT_TRUE(problem->keptAs.has_value());
    EXPECT_FALSE(QFileInfo(*problem->keptAs).isFile()) << "the pipe itself was moved";

    EXPECT_TRUE(store.setValue("autoExport", true));
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(PreferenceStore(path).value("autoExport"), nlohmann::json(true));
}

// A write that does not fit (a full disk, here a file-size limit) leaves the
// file as it was, whole, instead of empty or cut.
TEST(PreferenceStore, AWriteThatDoesNotFitKeepsTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tidewhelk.json"));
    PreferenceStore store(path);
    ASSERT_TRUE(store.setValue("recentDocuments", nlohmann::json::array({ "/home/a/Take.evosys" })));
    ASSERT_TRUE(store.flush());
    const QByteArray before = readAll(path);

    for (const size_t size : { size_t { 100 }, size_t { 100000 } }) {
        SCOPED_TRACE(size);
        {
            FileSizeLimit full(static_cast<rlim_t>(before.size()) + 10);
            store.setValue("pluginRegistry", std::string(size, 'x'));
            EXPECT_FALSE(store.flush());
        }
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Tidewhelk.json") })
            << "no half-written file is left behind";
    }
    // The value still holds in memory, and the next write that fits saves it.
    EXPECT_TRUE(store.setValue("autoExport", true));
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(PreferenceStore(path).value("pluginRegistry"), nlohmann::json(std::string(100000, 'x')));
}

// A save that fails says so, and the value still holds for this session. The
// reason is given once, at the first failure since the last good write.
TEST(PreferenceStore, AFailedSaveIsReportedOnceUntilAWriteWorks)
{
    QTemporaryDir folder;
    const QString blocker = folder.filePath(QStringLiteral("file"));
    ASSERT_NO_FATAL_FAILURE(writeFile(blocker, "not a folder"));
    PreferenceStore store(blocker + QStringLiteral("/Tidewhelk.json"));
    QSignalSpy arose(&store, &PreferenceStore::saveProblemArose);
    store.setValue("maxFileSeconds", 30);
    EXPECT_FALSE(store.flush());
    store.setValue("maxFileSeconds", 31);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.value("maxFileSeconds"), nlohmann::json(31));
    EXPECT_EQ(arose.count(), 1);
    EXPECT_EQ(store.takeSaveProblem(), QStringLiteral("Not a directory"));
    EXPECT_EQ(store.takeSaveProblem(), std::nullopt);

    // Once a write works, the next failure is told again.
    ASSERT_TRUE(QFile::remove(blocker));
    store.setValue("maxFileSeconds", 32);
    EXPECT_TRUE(store.flush());
    ASSERT_TRUE(QDir(folder.path()).rename(QStringLiteral("file"), QStringLiteral("moved")));
    ASSERT_NO_FATAL_FAILURE(writeFile(blocker, "not a folder"));
    store.setValue("maxFileSeconds", 33);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(arose.count(), 2);
    EXPECT_EQ(store.takeSaveProblem(), QStringLiteral("Not a directory"));
}

// A preferences file kept as a symbolic link (as dotfile managers keep them)
// is written where the link leads; the link stays.
TEST(PreferenceStore, ALinkedFileIsWrittenWhereItLeads)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("dotfiles")) && QDir(folder.path()).mkpath(QStringLiteral("kelpworks")));
    const QString target = folder.filePath(QStringLiteral("dotfiles/Tidewhelk.json"));
    ASSERT_NO_FATAL_FAILURE(writeFile(target, "{\"autoExport\": false}\n"));
    const QString path = folder.filePath(QStringLiteral("kelpworks/Tidewhelk.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/Tidewhelk.json"), path));

    PreferenceStore store(path);
    EXPECT_EQ(store.value("autoExport"), nlohmann::json(false));
    ASSERT_TRUE(store.setValue("autoExport", true));
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(PreferenceStore(target).value("autoExport"), nlohmann::json(true));
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("kelpworks"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        QStringList { QStringLiteral("Tidewhelk.json") });
}

// A new preferences file and its new folder get 0644 and 0755 under a start
// umask of 022, however a library has left the mask since.
TEST(PreferenceStore, ANewFileAndFolderFollowTheStartUmask)
{
    const mode_t previous = ::umask(022);
    ProcessUmask::rememberAtStart();
    ::umask(077);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("config/kelpworks/Tidewhelk.json"));
    PreferenceStore store(path);
    EXPECT_TRUE(store.setValue("autoExport", true));
    EXPECT_TRUE(store.flush());
    const auto modeOf = [](const QString& file) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        return status.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(modeOf(folder.filePath(QStringLiteral("config/kelpworks"))), 0755u);
    EXPECT_EQ(modeOf(folder.filePath(QStringLiteral("config"))), 0755u);
    ::umask(previous);
    ProcessUmask::rememberAtStart();
}

// The file is written beside the caller: while a save is held, writes return
// at once, read back and are announced; once it goes on, the file ends with
// the last of them, and nothing of a burst is lost.
TEST(PreferenceStore, SavesRunBesideTheCallerAndLandInOrder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tidewhelk.json"));
    PreferenceStore store(path);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first { true };
    store.setBeforeSaveHook([&] {
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    });
    QSignalSpy announced(&store, &PreferenceStore::valueChanged);
    const std::string large(10000000, 'x');
    EXPECT_TRUE(store.setValue("lastSample", large));
    entered.get_future().wait();

    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(store.setValue("maxFileSeconds", i));
    EXPECT_EQ(store.value("maxFileSeconds"), nlohmann::json(99));
    EXPECT_EQ(announced.count(), 101);
    EXPECT_FALSE(QFileInfo::exists(path)) << "saved while the save was held";

    release.set_value();
    EXPECT_TRUE(store.flush());
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.value("maxFileSeconds"), nlohmann::json(99));
    EXPECT_TRUE(reopened.value("lastSample") == nlohmann::json(large));

    // A store that goes away first writes what it holds.
    {
        PreferenceStore leaving(path);
        leaving.setValue("autoExport", true);
    }
    EXPECT_EQ(PreferenceStore(path).value("autoExport"), nlohmann::json(true));
}

TEST(PreferenceStore, AnnouncesOnlyRealChanges)
{
    PreferenceStore store;
    QSignalSpy spy(&store, &PreferenceStore::valueChanged);
    store.setValue("waveformOpacity", 0.5);
    store.setValue("waveformOpacity", 0.5);
    store.remove("waveformOpacity");
    store.remove("waveformOpacity");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("waveformOpacity"));
}

TEST(PreferenceStore, ReadersOnOtherThreadsSeeWholeValues)
{
    PreferenceStore store;
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto value = store.value("list");
                if (value && (!value->is_array() || value->size() != 3))
                    ++badReads;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        store.setValue("list", nlohmann::json::array({ i, i + 1, i + 2 }));
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(badReads.load(), 0);
}

TEST(PreferenceStore, ScopedStoreReplacesTheSharedOneWhileItLives)
{
    PreferenceStore& user = PreferenceStore::shared();
    {
        ScopedPreferenceStore scoped;
        EXPECT_EQ(&PreferenceStore::shared(), &scoped.store());
    }
    EXPECT_EQ(&PreferenceStore::shared(), &user);
    EXPECT_TRUE(user.filePath().endsWith(QStringLiteral("/kelpworks/Tidewhelk.json")));
    EXPECT_TRUE(user.filePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

} // namespace
