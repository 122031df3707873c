// The run loop a Linux plug-in editor gets from the host, served by Qt's event
// loop.

#include "hosting/VST3RunLoop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Linux;

namespace {

// Counts its calls and the references the host holds; `onCall` runs inside each call.
template <typename Interface>
class CountingHandler : public Interface {
public:
    // Offers no other interface. The out pointer is set to null as well, because COM-style callers
    // may look at it after a refusal.
    tresult PLUGIN_API queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Only counts and does not delete at zero: the handlers are local variables of the tests, so
    // the scope ends their lives, not the last release.
    uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++references); }
    uint32 PLUGIN_API release() override { return static_cast<uint32>(--references); }

    // Starts at 0, not at the usual 1 for the creator, so the number is exactly what the run loop
    // holds: 1 while registered once, 0 after it lets go.
    int references = 0;
    int calls = 0;
    std::function<void()> onCall;

protected:
    void called()
    {
        // Counts before running onCall, so a callback already sees its own call included.
        ++calls;
        if (onCall)
            onCall();
    }
};

class Timer final : public CountingHandler<ITimerHandler> {
public:
    void PLUGIN_API onTimer() override { called(); }
};

class Reader final : public CountingHandler<IEventHandler> {
public:
    void PLUGIN_API onFDIsSet(FileDescriptor fd) override
    {
        lastFD = fd;
        char byte = 0;
        // Takes the one byte that the test wrote. Left in the pipe, it would keep the descriptor
        // readable and the handler would be called again and again, breaking the checks for
        // exactly one call.
        if (::read(fd, &byte, 1) != 1)
            ++failedReads;
        called();
    }
    FileDescriptor lastFD = -1;
    int failedReads = 0;
};

// Lets the event loop run through a few rounds of 1 ms timers, so that anything
// still registered would have been called.
void runSomeTimerRounds()
{
    // Runs at 1 ms, the same interval as the handlers under test. Five timeouts of its own mean
    // that a timer still registered had its chances to fire too.
    QTimer sentinel;
    int rounds = 0;
    QObject::connect(&sentinel, &QTimer::timeout, [&rounds] { ++rounds; });
    sentinel.start(1);
    EXPECT_TRUE(QTest::qWaitFor([&rounds] { return rounds >= 5; }, 5000));
}

TEST(VST3RunLoop, TimersRunOnTheEventLoopUntilTheyAreUnregisteredEvenFromTheirOwnCall)
{
    VST3RunLoop loop;
    Timer repeating;
    Timer once;
    // Unregisters itself while the loop is in the middle of calling it, so the loop must cope with
    // the entry and its reference going away during the call.
    once.onCall = [&] { EXPECT_EQ(loop.unregisterTimer(&once), kResultOk); };
    ASSERT_EQ(loop.registerTimer(&repeating, 1), kResultOk);
    ASSERT_EQ(loop.registerTimer(&once, 1), kResultOk);
    EXPECT_EQ(loop.timerCount(), 2);
    EXPECT_EQ(repeating.references, 1) << "held while registered";

    // Three calls of the repeating timer give the other one, with the same interval, time to fire
    // again if its removal had not worked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return repeating.calls >= 3; }, 5000));
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(once.references, 0);
    EXPECT_EQ(loop.timerCount(), 1);

    EXPECT_EQ(loop.unregisterTimer(&repeating), kResultOk);
    EXPECT_EQ(loop.unregisterTimer(&repeating), kResultFalse) << "not registered any more";
    // The wait above ends at three calls or more, so the number is noted here and compared after
    // further rounds.
    const int calls = repeating.calls;
    runSomeTimerRounds();
    EXPECT_EQ(repeating.calls, calls);
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
}

TEST(VST3RunLoop, ADescriptorsHandlerHearsWhenItIsReadable)
{
    // pipe() fills in the read end at index 0 and the write end at index 1.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    VST3RunLoop loop;
    Reader reader;
    ASSERT_EQ(loop.registerEventHandler(&reader, ends[0]), kResultOk);
    EXPECT_EQ(loop.watchCount(), 1);
    // Silence proves something only if the event loop has run, so a few rounds pass before the
    // count is checked.
    runSomeTimerRounds();
    EXPECT_EQ(reader.calls, 0) << "nothing to read yet";

    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.calls == 1; }, 5000));
    EXPECT_EQ(reader.lastFD, ends[0]);
    EXPECT_EQ(reader.failedReads, 0);

    EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultOk);
    EXPECT_EQ(reader.references, 0);
    // A negative descriptor is refused at registration, with a different code from the
    // kResultFalse given for a handler that is not registered.
    EXPECT_EQ(loop.registerEventHandler(&reader, -1), kInvalidArgument);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(VST3RunLoop, ClearingDropsWhatAnEditorLeftBehind)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    VST3RunLoop loop;
    Timer timer;
    Reader reader;
    loop.registerTimer(&timer, 1);
    loop.registerEventHandler(&reader, ends[0]);
    loop.clear();
    EXPECT_EQ(loop.timerCount(), 0);
    EXPECT_EQ(loop.watchCount(), 0);
    EXPECT_EQ(timer.references, 0);
    EXPECT_EQ(reader.references, 0);
    // Written after clear(), so the descriptor is readable and a watch left behind would be bound
    // to call the reader.
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    runSomeTimerRounds();
    EXPECT_EQ(timer.calls, 0);
    EXPECT_EQ(reader.calls, 0);
    ::close(ends[0]);
    ::close(ends[1]);
}

// Each call into an editor's handlers is recorded as its view's work while it
// runs, and only then: between calls the window stands open with nothing on
// record.
TEST(VST3RunLoop, EachCallIntoTheEditorIsRecordedWhileItRuns)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PluginWork::startRecording(folder.path());
    const PluginWork::Plugin echo { "/plugins/Echo.vst3", "0123456789ABCDEF0123456789ABCDEF", "Echo" };
    // The record is named after the process and the thread, such as 4321-4321.work on a Linux main
    // thread. The handlers run on the thread that turns the event loop, which is this one, so its
    // thread ID is the right one.
    const QString record = folder.filePath(QStringLiteral("%1-%2.work").arg(::getpid()).arg(::gettid()));
    // A file that cannot be opened reads as empty, so a record that was removed and one that was
    // emptied count the same.
    const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    VST3RunLoop loop;
    loop.setWorkPlugin(echo);
    Timer timer;
    Reader reader;
    QByteArray duringTimer;
    QByteArray duringRead;
    // The record has to be read from inside the call, since it is gone again once the handler
    // returns.
    timer.onCall = [&] {
        duringTimer = recorded();
        // The wait below asks for exactly one call, and a 1 ms timer left registered would soon
        // pass that number. The reader needs no such step because it uses up its single byte.
        loop.unregisterTimer(&timer);
    };
    reader.onCall = [&] { duringRead = recorded(); };
    ASSERT_EQ(loop.registerTimer(&timer, 1), kResultOk);
    ASSERT_EQ(loop.registerEventHandler(&reader, ends[0]), kResultOk);
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer.calls == 1 && reader.calls == 1; }, 5000));
    for (const QByteArray& during : { duringTimer, duringRead }) {
        EXPECT_TRUE(during.contains("\"kind\":\"editorView\"") && during.contains("Echo.vst3")) << during.toStdString();
    }
    // Both calls are over, but the loop and its plug-in are still set up: an idle editor must
    // leave nothing on record.
    EXPECT_EQ(recorded(), QByteArray());
    loop.clear();
    // Recording stops while the folder still exists; the QTemporaryDir deletes it when the test
    // ends.
    PluginWork::stopRecording();
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
