/*
 * Checks that a later launch passes its documents to the running instance over a local socket,
 * that a launch which finds nobody can listen itself, and that malformed messages are dropped. The
 * sending instance works on a second thread while the test's own thread turns the event loop,
 * because the running instance is served there. Each test keeps its socket in a temporary folder
 * of its own, so the tests don't meet on one path.
 */
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString socketPath() const { return folder.filePath("instance"); }

    // Hands `paths` over from another thread while this one serves the socket.
    bool handOverFromAnotherLaunch(const QStringList& paths) const
    {
        std::future<bool> handed = std::async(std::launch::async, [this, paths] {
            return SingleInstance(socketPath()).handOver(paths, 5s);
        });
        // Calling get() straight away would stop this thread's event loop, and the running
        // instance could not answer. qWait processes events between the polls.
        while (handed.wait_for(0s) != std::future_status::ready)
            QTest::qWait(1);
        return handed.get();
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsDocumentsToTheRunningOne)
{
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::documentsReceived);

    ASSERT_TRUE(handOverFromAnotherLaunch({ "/home/ada/Song.evosys", "/home/ada/Kick.wav" }));
    // The signal may already have come while the helper turned the event loop. wait() only notices
    // signals emitted after it starts, so the count is checked first.
    ASSERT_TRUE(received.size() == 1 || received.wait(5000));
    EXPECT_EQ(received.front().front().toStringList(), (QStringList { "/home/ada/Song.evosys", "/home/ada/Kick.wav" }));

    // A launch without documents still finds the running one (it only brings the window).
    ASSERT_TRUE(handOverFromAnotherLaunch({}));
    ASSERT_TRUE(received.size() == 2 || received.wait(5000));
    EXPECT_TRUE(received.at(1).front().toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, WithoutARunningOneTheLaunchListensItself)
{
    EXPECT_FALSE(SingleInstance(socketPath()).handOver({ "/home/ada/Song.evosys" }, 200ms));

    // Something left at the socket's place by an instance that ended without removing it.
    QFile leftOver(socketPath());
    // An ordinary empty file takes the socket's place; listen() has to succeed in spite of it.
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    SingleInstance next(socketPath());
    EXPECT_TRUE(next.listen());
    EXPECT_TRUE(next.isListening());
}

TEST_F(SingleInstanceTest, MessagesThatAreNotAListOfAbsolutePathsAreDropped)
{
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::documentsReceived);

    // The last message has no newline and is ten bytes over the limit, so its size alone must get
    // it dropped.
    for (const QByteArray& message : { QByteArray("{\"paths\":[]}\n"), QByteArray("[\"relative.evosys\"]\n"),
             QByteArray("[1, 2]\n"), QByteArray("not json\n"), QByteArray(SingleInstance::maxMessageBytes + 10, '[') }) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        socket.flush();
        // The running instance drops the connection without an answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000))
            << message.left(20).toStdString();
        EXPECT_TRUE(socket.readAll().isEmpty());
    }
    EXPECT_EQ(received.size(), 0);
}

} // namespace
