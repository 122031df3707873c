#include "app/services/SingleInstance.h"

#include "support/WriterChild.h"

#include <gtest/gtest.h>

#include <QDir>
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
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <future>
#include <grp.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// The environment variable set to `value` (unset when empty) while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , previous_(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray previous_;
};

mode_t modeOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Another local user: an unprivileged uid and gid that no test file belongs to.
constexpr uid_t otherUser = 65534;
constexpr gid_t otherGroup = 65534;

bool becomeOtherUser()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(otherGroup) == 0 && ::setuid(otherUser) == 0;
}

// The socket lives in a folder that is the user's alone, whatever the session
// gives: the runtime folder when it is private, else a folder of its own in the
// user's cache, never a bare name in the shared temporary folder. A folder with
// the wrong owner or mode is never used; one of the user's own is narrowed.
TEST_F(SingleInstanceTest, TheSocketLivesOnlyInAFolderOfTheUsersAlone)
{
    const QString runtime = folder.filePath("runtime");
    const QString cache = folder.filePath("cache");
    const QString fallback = cache + "/kelpworks/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));

    struct Case {
        const char* what;
        QByteArray runtimeVariable;
        mode_t runtimeMode;
        QString expected;
    };
    const Case cases[] {
        { "a private runtime folder", QFile::encodeName(runtime), 0700, runtime + "/tidewhelk-instance" },
        { "no runtime folder", {}, 0700, fallback + "/tidewhelk-instance" },
        { "a runtime folder others may enter", QFile::encodeName(runtime), 0755, fallback + "/tidewhelk-instance" },
        { "a relative runtime folder", "runtime", 0700, fallback + "/tidewhelk-instance" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), c.runtimeMode), 0);
        ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", c.runtimeVariable);
        const QString path = SingleInstance::defaultSocketPath();
        EXPECT_EQ(path, c.expected);
        EXPECT_TRUE(QFileInfo(path).isAbsolute());
        EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
    }

    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", {});
    // Ours but open to others: narrowed and used.
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);
    EXPECT_EQ(SingleInstance::defaultSocketPath(), fallback + "/tidewhelk-instance");
    EXPECT_EQ(modeOf(fallback), 0700u);

    // A link in its place, even to a private folder of ours, is refused.
    ASSERT_TRUE(QDir(fallback).removeRecursively());
    ASSERT_TRUE(QFile::link(runtime, fallback));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QString());
    ASSERT_TRUE(QFile::remove(fallback));

    // Another user's folder is refused and left as it is (root only can make one).
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(fallback));
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), otherUser, otherGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0700), 0);
        EXPECT_EQ(SingleInstance::defaultSocketPath(), QString());
        EXPECT_EQ(QFileInfo(fallback).ownerId(), otherUser);
    }

    // Without a socket path a launch neither hands over nor listens.
    SingleInstance nowhere { QString() };
    EXPECT_FALSE(nowhere.handOver({ "/home/ada/Song.evosys" }, 200ms));
    EXPECT_FALSE(nowhere.listen());
}

// Another local user listening where the launch looks is not answered: the
// launch gets no "ok" (it opens its own window) and the other user receives
// nothing, not even the paths.
TEST_F(SingleInstanceTest, ALaunchHandsNothingToAnotherUsersListener)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user's process needs root to start";
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    int ready[2];
    int received[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(received, O_CLOEXEC), 0);
    const QByteArray path = QFile::encodeName(socketPath());
    WriterChild other([&] {
        if (!becomeOtherUser())
            return false;
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            return false;
        ::chmod(path.constData(), 0777);
        (void)!::write(ready[1], "r", 1);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                return false;
            char bytes[256];
            const ssize_t got = ::read(connection, bytes, sizeof bytes);
            if (got > 0)
                (void)!::write(received[1], bytes, static_cast<size_t>(got));
            (void)!::write(connection, "ok\n", 3);
            ::close(connection);
        }
    });
    ASSERT_TRUE(other.started());
    ::close(ready[1]);
    ::close(received[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the other user could not listen";

    EXPECT_FALSE(SingleInstance(socketPath()).handOver({ "/home/ada/Song.evosys" }, 2s));

    ::kill(other.pid(), SIGKILL);
    other.wait();
    char bytes[256];
    EXPECT_EQ(::read(received[0], bytes, sizeof bytes), 0) << "the other user received a hand-over";
    ::close(ready[0]);
    ::close(received[0]);
}

// The running instance ignores a connection from another local user that
// reaches its socket: no documents, no answer.
TEST_F(SingleInstanceTest, TheRunningOneIgnoresAnotherUsersHandOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user's process needs root to start";
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::documentsReceived);
    // Opened up by hand, as if the socket were reachable by anyone.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0777), 0);

    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const QByteArray path = QFile::encodeName(socketPath());
    WriterChild other([&] {
        if (!becomeOtherUser())
            return false;
        const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        const char message[] = "[\"/home/ada/Song.evosys\"]\n";
        (void)!::write(connection, message, sizeof message - 1);
        // One read: the answer, or the end of a dropped connection.
        char bytes[64];
        const ssize_t got = ::read(connection, bytes, sizeof bytes);
        if (got > 0)
            (void)!::write(answer[1], bytes, static_cast<size_t>(got));
        return true;
    });
    ASSERT_TRUE(other.started());
    ::close(answer[1]);
    // Served until the other side has read its answer or the end.
    QSocketNotifier done(answer[0], QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&done, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(other.succeeded()) << "the other user could not connect";
    char bytes[64];
    EXPECT_EQ(::read(answer[0], bytes, sizeof bytes), 0) << "the other user got an answer";
    ::close(answer[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 0);

    // This user's own launches are still served.
    ASSERT_TRUE(handOverFromAnotherLaunch({ "/home/ada/Kick.wav" }));
    ASSERT_TRUE(received.size() == 1 || received.wait(5000));
}

} // namespace
