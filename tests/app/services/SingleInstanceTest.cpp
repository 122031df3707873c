#include "app/services/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <future>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    SingleInstance next(socketPath());
    EXPECT_TRUE(next.listen());
    EXPECT_TRUE(next.isListening());
}

// A process that is leaving stops listening: a connection it holds is dropped
// unanswered, and a later launch finds nobody (so it starts its own window)
// and becomes the running one.
TEST_F(SingleInstanceTest, OnceItStopsListeningLaterLaunchesStartOnTheirOwn)
{
    SingleInstance leaving(socketPath());
    ASSERT_TRUE(leaving.listen());
    QSignalSpy received(&leaving, &SingleInstance::documentsReceived);
    QLocalSocket midway;
    QSignalSpy dropped(&midway, &QLocalSocket::disconnected);
    midway.connectToServer(socketPath());
    ASSERT_TRUE(midway.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return leaving.isListening(); }));
    QCoreApplication::processEvents();

    leaving.stopListening();
    EXPECT_FALSE(leaving.isListening());
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_TRUE(dropped.size() == 1 || dropped.wait(5000));
    EXPECT_FALSE(handOverFromAnotherLaunch({ "/home/ada/Song.evosys" }));

    SingleInstance next(socketPath());
    ASSERT_TRUE(next.listen());
    QSignalSpy nextReceived(&next, &SingleInstance::documentsReceived);
    ASSERT_TRUE(handOverFromAnotherLaunch({ "/home/ada/Kick.evosys" }));
    ASSERT_TRUE(nextReceived.size() == 1 || nextReceived.wait(5000));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(SingleInstanceTest, MessagesThatAreNotAListOfAbsolutePathsAreDropped)
{
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::documentsReceived);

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

// Another process opens `count` connections to the socket and keeps them open,
// saying nothing, until it is told to end. Only system calls run in it.
class IdleClients {
public:
    IdleClients(const QString& socketPath, int count)
    {
        int toParent[2];
        int fromParent[2];
        if (::pipe(toParent) != 0 || ::pipe(fromParent) != 0)
            return;
        const QByteArray path = QFile::encodeName(socketPath);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(toParent[0]);
            ::close(fromParent[1]);
            rlimit files {};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), std::min(sizeof address.sun_path - 1, size_t(path.size())));
            // Bounds a connect the listener never takes, so the flood always ends.
            const timeval patience { 5, 0 };
            for (int index = 0; index < count; ++index) {
                const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (client < 0)
                    break;
                ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
                if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                    ::close(client);
            }
            char done = 1;
            [[maybe_unused]] const ssize_t told = ::write(toParent[1], &done, 1);
            [[maybe_unused]] const ssize_t ended = ::read(fromParent[0], &done, 1);
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(fromParent[0]);
        flooded_ = toParent[0];
        release_ = fromParent[1];
    }
    ~IdleClients()
    {
        if (release_ >= 0)
            ::close(release_);
        if (flooded_ >= 0)
            ::close(flooded_);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }

    // Serves the event loop until every connection was tried.
    bool waitUntilFlooded()
    {
        if (child_ <= 0)
            return false;
        QSocketNotifier notifier(flooded_, QSocketNotifier::Read);
        QEventLoop loop;
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        // A bound only, should the child never report.
        QTimer::singleShot(120s, &loop, &QEventLoop::quit);
        loop.exec();
        char done = 0;
        return ::read(flooded_, &done, 1) == 1;
    }

private:
    pid_t child_ = -1;
    int flooded_ = -1;
    int release_ = -1;
};

// While it lives, this process may have only `spare` more files open than now.
class FewFileDescriptors {
public:
    explicit FewFileDescriptors(rlim_t spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        rlim_t open = 0;
        for (int descriptor = 0; descriptor < static_cast<int>(previous_.rlim_cur) && descriptor < 65536; ++descriptor)
            open = ::fcntl(descriptor, F_GETFD) != -1 ? rlim_t(descriptor + 1) : open;
        rlimit limited = previous_;
        limited.rlim_cur = open + spare;
        ::setrlimit(RLIMIT_NOFILE, &limited);
    }
    ~FewFileDescriptors() { ::setrlimit(RLIMIT_NOFILE, &previous_); }
    FewFileDescriptors(const FewFileDescriptors&) = delete;
    FewFileDescriptors& operator=(const FewFileDescriptors&) = delete;

private:
    rlimit previous_ {};
};

// Two thousand clients that connect and say nothing used to take every file
// descriptor of the process: the listener then closed and removed its socket,
// and the next launch started a second instance. Now the oldest idle
// connections give way, and a launch after the flood still hands over.
TEST_F(SingleInstanceTest, AFloodOfIdleConnectionsLeavesTheListenerServing)
{
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::documentsReceived);
    {
        FewFileDescriptors limited(200);
        IdleClients flood(socketPath(), 2000);
        ASSERT_TRUE(flood.waitUntilFlooded());
        EXPECT_TRUE(running.isListening());
        EXPECT_TRUE(QFileInfo::exists(socketPath()));
        ASSERT_TRUE(handOverFromAnotherLaunch({ "/home/ada/Song.evosys" }));
    }
    ASSERT_TRUE(received.size() == 1 || received.wait(5000));
    EXPECT_EQ(received.front().front().toStringList(), QStringList { "/home/ada/Song.evosys" });
}

// A client that connects and never sends its message is let go after the deadline.
TEST_F(SingleInstanceTest, AnIdleConnectionIsDroppedAfterItsDeadline)
{
    SingleInstance running(socketPath(), 50ms);
    ASSERT_TRUE(running.listen());
    QLocalSocket idle;
    QSignalSpy dropped(&idle, &QLocalSocket::disconnected);
    idle.connectToServer(socketPath());
    ASSERT_TRUE(idle.waitForConnected(5000));
    EXPECT_TRUE(dropped.wait(10000));
}

} // namespace
