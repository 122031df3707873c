// The records of plug-in work: what a process that dies during plug-in work
// leaves on disk, what a normal end leaves (nothing), and the files while work
// goes on.

#include "core/PluginWork.h"
#include "hosting/DeathTestSupport.h"
#include "support/DeathTestFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Found by argument lookup: Crash belongs to the global namespace.
inline void PrintTo(const PluginWork::Crash& crash, std::ostream* out)
{
    *out << crash.works.size() << " works, the first in " << (crash.works.empty() ? "" : crash.works[0].plugin.name)
         << ", document " << crash.documentPath.value_or(QStringLiteral("none")).toStdString();
}

namespace PluginWorkTest {

using Kind = PluginWork::Kind;

const PluginWork::Plugin echo { "/plugins/Echo.vst3", "0123456789ABCDEF0123456789ABCDEF", "Echo" };
const PluginWork::Plugin tape { "/plugins/Tape.vst3", "", "Tape \"Deck\"\n2" };

std::vector<PluginWork::Record> sorted(std::vector<PluginWork::Record> records)
{
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.plugin.name < b.plugin.name; });
    return records;
}

QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

// Starts recording, opens a document, and holds Tape's editor call on another
// thread while `end` ends the process, from inside a render of Echo on this
// thread or from outside any plug-in work.
template <typename End>
[[noreturn]] void endDuringWork(const QString& folder, bool insideWork, End end)
{
    PluginWork::startRecording(folder);
    PluginWork::setDocument(QStringLiteral("/songs/Late Night.evosys"));
    { const PluginWork::Scope finished(Kind::making, echo); }
    std::mutex lock;
    std::condition_variable changed;
    bool editorOpen = false;
    std::thread editor([&] {
        const PluginWork::Scope view(Kind::editorView, tape);
        {
            const std::lock_guard guard(lock);
            editorOpen = true;
        }
        changed.notify_all();
        for (;;)
            pause();
    });
    editor.detach();
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return editorOpen; });
    std::optional<PluginWork::Scope> rendering;
    if (insideWork)
        rendering.emplace(Kind::rendering, echo);
    end();
    std::_Exit(7);
}

struct ProcessEnd {
    const char* name;
    bool insideWork;
    void (*end)();
    bool (*died)(int status);
    bool leavesWorks;
};

// A crash (by its signal) and an exit called inside a plug-in's call both leave
// every work going on, and the document; the ones that ended are gone. An exit
// from outside any plug-in work (a library ending the process, as Qt does on a
// lost display) is an orderly end, whatever other threads are doing: nothing
// is left. Taking what was left removes it.
TEST(PluginWorkTest, ACrashOrAnExitInsidePluginWorkLeavesItsWorksAndDocumentAndOtherExitsLeaveNothing)
{
    useFreshProcessForDeathTests();
    const ProcessEnd ends[] {
        { "Crash", true, [] { std::raise(SIGSEGV); }, [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV; },
            true },
        { "ExitInside", true, [] { std::exit(0); }, [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; },
            true },
        { "ExitOutside", false, [] { std::exit(1); },
            [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 1; }, false },
    };
    const PluginWork::Crash expected { { { Kind::rendering, echo }, { Kind::editorView, tape } },
        QStringLiteral("/songs/Late Night.evosys") };
    std::vector<std::unique_ptr<DeathTestFolder>> folders;
    // Every death test first: a death test's child runs the test from its start.
    for (const ProcessEnd& ending : ends) {
        folders.push_back(std::make_unique<DeathTestFolder>(std::string("PluginWork") + ending.name));
        EXPECT_EXIT(endDuringWork(folders.back()->path(), ending.insideWork, ending.end), ending.died, "") << ending.name;
    }
    for (size_t index = 0; index < std::size(ends); ++index) {
        SCOPED_TRACE(ends[index].name);
        const QString& folder = folders[index]->path();
        PluginWork::LeftBehind left = PluginWork::takeLeftBehind(folder);
        if (ends[index].leavesWorks) {
            ASSERT_EQ(left.crashes.size(), 1u);
            EXPECT_EQ(sorted(left.crashes[0].works), sorted(expected.works));
            EXPECT_EQ(left.crashes[0].documentPath, expected.documentPath);
        } else {
            EXPECT_TRUE(left.crashes.empty());
        }
        EXPECT_EQ(left.earlierCrashes, 0);
        EXPECT_EQ(filesIn(folder), QStringList {});
        EXPECT_TRUE(PluginWork::takeLeftBehind(folder).crashes.empty());
    }
}

// While recording, a thread's file holds its works going on and is empty
// without; a thread that ends idle removes its file; the running process's files
// are not taken; a normal end removes them all.
TEST(PluginWorkTest, FilesFollowTheWorkAndANormalEndLeavesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    { const PluginWork::Scope unrecorded(Kind::rendering, echo); }
    EXPECT_EQ(filesIn(folder.path()), QStringList {});

    PluginWork::startRecording(folder.path());
    PluginWork::setDocument(std::nullopt);
    const QString mainFile = QString::number(::getpid()) + "-" + QString::number(::gettid()) + ".work";
    const auto mainText = [&] {
        QFile file(folder.filePath(mainFile));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    {
        const PluginWork::Scope rendering(Kind::rendering, tape);
        const QByteArray during = mainText();
        EXPECT_TRUE(during.contains("\"kind\":\"rendering\"")) << during.toStdString();
        EXPECT_EQ(during.count('\n'), 1) << "one line per work, the name's own line break escaped";
        {
            const PluginWork::Scope loading(Kind::loadingState, echo);
            EXPECT_EQ(mainText().count('\n'), 2);
        }
        EXPECT_EQ(mainText(), during);
    }
    EXPECT_EQ(mainText(), QByteArray());
    std::thread([] { const PluginWork::Scope making(Kind::making, echo); }).join();
    QStringList expected { QString::number(::getpid()) + ".document", mainFile };
    expected.sort();
    EXPECT_EQ(filesIn(folder.path()), expected);
    EXPECT_TRUE(PluginWork::takeLeftBehind(folder.path()).crashes.empty());

    const PluginWork::Scope stillGoing(Kind::editorAudio, echo);
    PluginWork::stopRecording();
    EXPECT_FALSE(PluginWork::isRecording());
    EXPECT_EQ(filesIn(folder.path()), QStringList {});
}

// Process numbers above any the kernel gives out: processes that are gone.
constexpr pid_t deadProcess = 2'100'000'000;

QString nameOf(pid_t process, const char* rest)
{
    return QString::number(process) + QString::fromLatin1(rest);
}

QByteArray lineOf(Kind kind, const PluginWork::Plugin& plugin)
{
    const nlohmann::json line { { "kind", PluginWork::rawValue(kind) }, { "name", plugin.name },
        { "bundle", plugin.bundlePath }, { "class", plugin.classID } };
    return QByteArray::fromStdString(line.dump()) + "\n";
}

::testing::AssertionResult write(const QString& path, const QByteArray& bytes,
    std::optional<QDateTime> modified = std::nullopt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    if (modified && !file.setFileTime(*modified, QFileDevice::FileModificationTime))
        return ::testing::AssertionFailure() << "cannot date " << path.toStdString();
    return ::testing::AssertionSuccess();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Entries under the names of dead processes that are no records of ours: a link
// to a FIFO (whose open for reading would wait for a writer for ever), a link
// to /dev/zero (endless), a FIFO itself, a link where a document belongs, a
// folder, and a sparse record of 1 GiB whose second line lies at its end. The
// read follows no link, never blocks and stops after a record's first
// kilobytes; the true records among them are read. Every entry but the folder
// is removed, and nothing a link points at is touched.
TEST(PluginWorkTest, TheFolderIsReadWithoutFollowingLinksWithoutBlockingAndOnlyAFewKilobytesARecord)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const QString pipe = elsewhere.filePath("pipe");
    const QString kept = elsewhere.filePath("kept.txt");
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(write(kept, "/songs/Not A Record.evosys"));
    const auto link = [&](const QString& target, const QString& name) {
        return QFile::link(target, folder.filePath(name));
    };
    ASSERT_TRUE(link(pipe, nameOf(deadProcess + 1, "-1.work")));
    ASSERT_TRUE(link(QStringLiteral("/dev/zero"), nameOf(deadProcess + 2, "-1.work")));
    ASSERT_EQ(::mkfifo(folder.filePath(nameOf(deadProcess + 3, "-1.work")).toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(link(kept, nameOf(deadProcess + 4, ".document")));
    ASSERT_TRUE(write(folder.filePath(nameOf(deadProcess + 4, "-1.work")), lineOf(Kind::loadingState, tape)));
    ASSERT_TRUE(QDir(folder.path()).mkdir(nameOf(deadProcess + 5, "-1.work")));
    {
        const QString sparse = folder.filePath(nameOf(deadProcess + 6, "-1.work"));
        ASSERT_TRUE(write(sparse, lineOf(Kind::rendering, echo)));
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(qint64 { 1 } << 30));
        ASSERT_TRUE(file.seek((qint64 { 1 } << 30) - 200));
        ASSERT_GT(file.write("\n" + lineOf(Kind::rendering, tape)), 0);
    }

    PluginWork::LeftBehind left = PluginWork::takeLeftBehind(folder.path());
    std::sort(left.crashes.begin(), left.crashes.end(),
        [](const auto& a, const auto& b) { return a.works.front().plugin.name < b.works.front().plugin.name; });
    const std::vector<PluginWork::Crash> expected { { { { Kind::rendering, echo } }, std::nullopt },
        { { { Kind::loadingState, tape } }, std::nullopt } };
    EXPECT_EQ(left.crashes, expected);
    EXPECT_EQ(filesIn(folder.path()), QStringList {});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList { nameOf(deadProcess + 5, "-1.work") });
    EXPECT_EQ(contentOf(kept), "/songs/Not A Record.evosys");
    EXPECT_TRUE(QFileInfo(pipe).exists());
}

// Links planted where this process's own files go (its number is the one a
// next start is likely to get) are replaced, never written through: the files
// they point at keep their content, and the records are files of our own.
TEST(PluginWorkTest, OwnRecordsAreMadeAnewWhereLinksWerePlanted)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const QString documentTarget = elsewhere.filePath("Thesis.txt");
    const QString workTarget = elsewhere.filePath("Mail.txt");
    ASSERT_TRUE(write(documentTarget, "chapter one"));
    ASSERT_TRUE(write(workTarget, "dear all"));
    const QString documentFile = folder.filePath(nameOf(::getpid(), ".document"));
    const QString workFile = folder.filePath(nameOf(::getpid(), ("-" + std::to_string(::gettid()) + ".work").c_str()));
    ASSERT_TRUE(QFile::link(documentTarget, documentFile));
    ASSERT_TRUE(QFile::link(workTarget, workFile));

    PluginWork::startRecording(folder.path());
    PluginWork::setDocument(QStringLiteral("/songs/Dawn.evosys"));
    {
        const PluginWork::Scope rendering(Kind::rendering, echo);
        EXPECT_FALSE(QFileInfo(documentFile).isSymLink());
        EXPECT_FALSE(QFileInfo(workFile).isSymLink());
        EXPECT_EQ(contentOf(documentFile), "/songs/Dawn.evosys");
        EXPECT_EQ(contentOf(workFile), lineOf(Kind::rendering, echo));
    }
    PluginWork::stopRecording();
    EXPECT_EQ(filesIn(folder.path()), QStringList {});
    EXPECT_EQ(contentOf(documentTarget), "chapter one");
    EXPECT_EQ(contentOf(workTarget), "dear all");
}

// Each dead process that was at work is a crash of its own, with its own
// document; the latest (by its records' time) come first, and those past the
// ones kept are only counted. A process that died outside plug-in work (its
// records empty) is no crash.
TEST(PluginWorkTest, EachDeadProcessAtWorkIsOneCrashTheLatestFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    const int processes = static_cast<int>(PluginWork::maxCrashesKept) + 3;
    const auto pluginOf = [](int index) {
        return PluginWork::Plugin { "/plugins/P" + std::to_string(index) + ".vst3", "", "P" + std::to_string(index) };
    };
    const auto documentOf = [](int index) { return QStringLiteral("/songs/%1.evosys").arg(index); };
    for (int index = 0; index < processes; ++index) {
        const pid_t process = deadProcess + index;
        // The process numbers run against the times, so the order is the times'.
        const QDateTime written = start.addSecs(processes - index);
        ASSERT_TRUE(write(folder.filePath(nameOf(process, ".document")), documentOf(index).toUtf8(), written));
        ASSERT_TRUE(write(folder.filePath(nameOf(process, "-1.work")), lineOf(Kind::rendering, pluginOf(index)), written));
        ASSERT_TRUE(write(folder.filePath(nameOf(process, "-2.work")), QByteArray(), written));
    }
    ASSERT_TRUE(write(folder.filePath(nameOf(deadProcess + processes, ".document")), "/songs/Idle.evosys"));
    ASSERT_TRUE(write(folder.filePath(nameOf(deadProcess + processes, "-1.work")), QByteArray()));

    const PluginWork::LeftBehind left = PluginWork::takeLeftBehind(folder.path());
    ASSERT_EQ(left.crashes.size(), PluginWork::maxCrashesKept);
    for (size_t index = 0; index < left.crashes.size(); ++index) {
        const int process = static_cast<int>(index);
        EXPECT_EQ(left.crashes[index], (PluginWork::Crash { { { Kind::rendering, pluginOf(process) } }, documentOf(process) }));
    }
    EXPECT_EQ(left.earlierCrashes, 3);
    EXPECT_EQ(filesIn(folder.path()), QStringList {});
}

// A plug-in may name itself with a word of thousands of letters: its line is
// written short enough for the next start's read, which would lose a longer one.
TEST(PluginWorkTest, AnEndlessNameIsRecordedShortEnoughToBeReadBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const PluginWork::Plugin endless { "/plugins/Endless.vst3", "", "\u00E9" + std::string(30'000, 'w') };
    PluginWork::startRecording(folder.path());
    {
        const PluginWork::Scope rendering(Kind::rendering, endless);
        const QString own = folder.filePath(nameOf(::getpid(), ("-" + std::to_string(::gettid()) + ".work").c_str()));
        ASSERT_TRUE(QFile::copy(own, folder.filePath(nameOf(deadProcess, "-1.work"))));
    }
    PluginWork::stopRecording();
    const PluginWork::LeftBehind left = PluginWork::takeLeftBehind(folder.path());
    ASSERT_EQ(left.crashes.size(), 1u);
    ASSERT_EQ(left.crashes[0].works.size(), 1u);
    const std::string& name = left.crashes[0].works[0].plugin.name;
    EXPECT_TRUE(name.starts_with("\u00E9www"));
    EXPECT_LT(name.size(), PluginWork::maxRecordBytes / 2);
}

} // namespace PluginWorkTest
