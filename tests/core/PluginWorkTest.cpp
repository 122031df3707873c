// The records of plug-in work: what a process that dies during plug-in work
// leaves on disk, what a normal end leaves (nothing), and the files while work
// goes on.

#include "core/PluginWork.h"
#include "hosting/DeathTestSupport.h"
#include "support/DeathTestFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// Starts recording, opens a document, and holds a render of Echo on this thread
// and Tape's editor on another while `end` ends the process.
template <typename End>
[[noreturn]] void dieDuringWork(const QString& folder, End end)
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
    const PluginWork::Scope rendering(Kind::rendering, echo);
    end();
    std::_Exit(7);
}


// A crash (by its signal) and an exit called inside the plug-in both leave every
// work going on, and the document; the ones that ended are gone. Taking them
// removes them.
TEST(PluginWorkTest, AProcessThatDiesDuringPluginWorkLeavesItsWorksAndDocumentBehind)
{
    useFreshProcessForDeathTests();
    const DeathTestFolder crashed("PluginWorkCrash");
    const DeathTestFolder exited("PluginWorkExit");
    EXPECT_EXIT(dieDuringWork(crashed.path(), [] { std::raise(SIGSEGV); }), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(dieDuringWork(exited.path(), [] { std::exit(0); }), ::testing::ExitedWithCode(0), "");

    const std::vector<PluginWork::Record> expected { { Kind::rendering, echo }, { Kind::editorView, tape } };
    for (const DeathTestFolder* folder : { &crashed, &exited }) {
        SCOPED_TRACE(folder->path().toStdString());
        const PluginWork::LeftBehind left = PluginWork::takeLeftBehind(folder->path());
        EXPECT_EQ(sorted(left.works), sorted(expected));
        EXPECT_EQ(left.documentPath, QStringLiteral("/songs/Late Night.evosys"));
        EXPECT_EQ(filesIn(folder->path()), QStringList {});
        EXPECT_TRUE(PluginWork::takeLeftBehind(folder->path()).works.empty());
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
    EXPECT_TRUE(PluginWork::takeLeftBehind(folder.path()).works.empty());

    const PluginWork::Scope stillGoing(Kind::editorAudio, echo);
    PluginWork::stopRecording();
    EXPECT_FALSE(PluginWork::isRecording());
    EXPECT_EQ(filesIn(folder.path()), QStringList {});
}

} // namespace PluginWorkTest
