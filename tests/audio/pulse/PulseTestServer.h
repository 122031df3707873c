#pragma once

// A PulseAudio server of the test process's own, for the end-to-end audio
// tests: one null sink ("Null Output", the default) and a native socket in a
// temporary folder of this process. Registered as a GoogleTest environment, it
// starts before the first test (and so before anything reaches Qt Multimedia,
// whose connection to the server is made once per process), points
// PULSE_SERVER at itself, and stops after the last test. Test processes running
// side by side, from one build folder or several, each have their own server;
// one that dies takes its server with it.
//
// A test may start a further server of its own (not the process's: it leaves
// PULSE_SERVER alone), reach it at `address()`, stop it mid-test, or kill it
// and start it again at the same address, as a server that crashed and was
// started again would be.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/prctl.h>

class PulseTestServer : public ::testing::Environment {
public:
    explicit PulseTestServer(bool processServer = true)
        : processServer_(processServer)
    {
    }
    ~PulseTestServer() override { TearDown(); }

    // The server's native socket, as a PulseAudio server address.
    QByteArray address() const { return address_; }
    // The server process, to stop and continue it as a stalled server would.
    qint64 processId() const { return server_.processId(); }

    void SetUp() override
    {
        // Under the temporary folder, not the build folder: a socket path has
        // room for about 100 characters.
        folder_.emplace(QDir::tempPath() + QStringLiteral("/tidewhelk-pulse-XXXXXX"));
        ASSERT_TRUE(folder_->isValid()) << folder_->errorString().toStdString();
        const QDir folder(folder_->path());
        ASSERT_TRUE(folder.mkpath(QStringLiteral("home")) && folder.mkpath(QStringLiteral("runtime")));
        ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        address_ = (QStringLiteral("unix:") + socket()).toLocal8Bit();
        if (processServer_)
            qputenv("PULSE_SERVER", address_);
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    // Ends the server at once, as a crash would (its socket file stays).
    void kill()
    {
        server_.kill();
        server_.waitForFinished(10000);
    }

    // Starts the server again, at the same address, once it has ended.
    void startAgain()
    {
        ASSERT_EQ(server_.state(), QProcess::NotRunning);
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    void TearDown() override
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished(10000);
            }
        }
        folder_.reset();
    }

private:
    QString socket() const { return QDir(folder_->path()).filePath(QStringLiteral("native")); }

    void startServer()
    {
        const QDir folder(folder_->path());
        const QString socket = this->socket();

        // Private HOME and XDG folders: the server reads no user's configuration
        // and writes nothing outside the folder. -n loads no default script;
        // --system=no lets it run as root (CI), with a warning.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("home/.config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("home/.state")));
        server_.setProcessEnvironment(environment);
        server_.setStandardInputFile(QProcess::nullDevice());
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(folder.filePath(QStringLiteral("server.log")));
        // The server ends with this process, also when a test crashes it.
        server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server_.start(QStringLiteral(TIDEWHELK_PULSEAUDIO),
            { QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"), QStringLiteral("-n"),
                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                QStringLiteral("--log-target=stderr"),
                QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                QStringLiteral("--load=module-null-sink sink_name=tidewhelk_null") });
        ASSERT_TRUE(server_.waitForStarted(10000)) << server_.errorString().toStdString();

        // Ready once it answers; a server that exits early ends the wait too.
        const bool answered = QTest::qWaitFor(
            [&] {
                if (server_.state() != QProcess::Running)
                    return true;
                return QFileInfo::exists(socket) && answers(address_);
            },
            60000);
        ASSERT_TRUE(answered && server_.state() == QProcess::Running) << "the PulseAudio server did not start:\n"
                                                                      << log().toStdString();
    }

    static bool answers(const QByteArray& address)
    {
        QProcess pactl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromLocal8Bit(address));
        pactl.setProcessEnvironment(environment);
        pactl.start(QStringLiteral(TIDEWHELK_PACTL), { QStringLiteral("info") });
        return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    QString log() const
    {
        if (!folder_)
            return {};
        QFile file(QDir(folder_->path()).filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    const bool processServer_;
    QByteArray address_;
    std::optional<QTemporaryDir> folder_;
    QProcess server_;
};
